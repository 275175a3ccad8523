/*
 * Fetches the card's database counts, sizes the list from them, and fills it with the ROM listing
 * followed directly by the RAM listing. Entries with unusable names are blanked in place after
 * each listing has been read and, in verbose mode, logged. Callers therefore get a list of fixed
 * length in which an all-zero entry means nothing usable, and must skip those.
 */
#include "manager/inventory/database_list.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <set>

#include "manager/strings/tdlang_ids.h"
#include "platform/text/format.h"
#include "synclib/sync_api.h"

namespace inventory {
namespace {

// All zeros stand for a time that could not be converted, which the log line prints as 00/00/0000.
struct DayOfYear {
  int month = 0, day = 0, year = 0;
};

DayOfYear LocalDay(SyncTime when) {
  const time_t t = when;
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return {};
  // struct tm counts months from 0 and years from 1900: tm_mon 0, tm_mday 5, tm_year 124 becomes
  // 01/05/2024.
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

// Reads one listing (ROM or RAM) into the list from `offset`, at most
// `wanted` entries; answers how many came in `read`.
SyncResult ReadListing(const InventoryHost& host, bool ram, std::vector<DatabaseListEntry>& list,
                       size_t offset, int32_t wanted, unsigned heading, int32_t& read) {
  read = 0;
  // Goes in as the room available and comes back as the number delivered.
  int32_t count = wanted;
  const SyncResult result = SyncReadDBList(0, 0, ram ? 1 : 0, list.data() + offset, &count);
  if (result != 0) return result;
  // The returned count is not taken on faith, since it bounds the loops below: with 10 wanted, 12
  // becomes 10 and -3 becomes 0.
  read = std::clamp(count, int32_t{0}, wanted);

  // Logged before the name checks, so the log shows entries as they were delivered, including
  // those blanked below.
  if (host.Verbose() && read > 0) {
    host.AddLogEntry(host.Text(heading), 0);
    for (int32_t i = 0; i < read; ++i) LogDatabaseEntry(host, list, offset + i);
  }

  // The conduits open databases by name: a name without its end cannot be
  // opened safely, and a name listed twice is the same database.
  std::set<std::string> seen;
  // The set belongs to one call, so a repeat is found within a listing, not between ROM and RAM.
  // The first occurrence stays; later ones are blanked without moving their neighbours.
  for (int32_t i = 0; i < read; ++i) {
    DatabaseListEntry& entry = list[offset + i];
    const std::string name = EntryName(entry);
    if (!NameIsTerminated(entry)) {
      host.AddLogEntry(host.Filled(IDS_LIST_NAME_UNTERMINATED, {name}), 0);
      entry = DatabaseListEntry{};
    } else if (!name.empty() && !seen.insert(name).second) {
      host.AddLogEntry(host.Filled(IDS_LIST_NAME_REPEATED, {name}), 0);
      entry = DatabaseListEntry{};
    }
  }
  return 0;
}

}  // namespace

std::string EntryName(const DatabaseListEntry& entry) {
  // The length is bounded by the field, so a name that lacks its NUL is still read without running
  // past it.
  return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

bool NameIsTerminated(const DatabaseListEntry& entry) {
  return std::memchr(entry.name, '\0', sizeof entry.name) != nullptr;
}

std::string DatabaseEntryLine(const DatabaseListEntry& entry) {
  const DayOfYear created = LocalDay(entry.creationDate);
  const DayOfYear modified = LocalDay(entry.modificationDate);
  return platform::FormatPrintf(
      "   %-32s %04X %08X %02d/%02d/%04d %02d/%02d/%04d %04X", EntryName(entry).c_str(),
      unsigned{entry.version}, unsigned{entry.creator}, created.month, created.day, created.year,
      modified.month, modified.day, modified.year, unsigned{entry.attributes});
}

void LogDatabaseEntry(const InventoryHost& host, const std::vector<DatabaseListEntry>& list,
                      size_t index) {
  if (index < list.size()) host.AddLogEntry(DatabaseEntryLine(list[index]), 0);
}

SyncResult ReadDatabaseList(const InventoryHost& host, std::vector<DatabaseListEntry>& list) {
  list.clear();
  StorageCardBlock card{};
  SyncResult result = SyncReadSingleCardInfo(&card);
  if (result != 0) return result;

  const bool flash = host.FlashRom();
  const int32_t rom = flash ? 0 : card.romDatabaseCount;
  const int32_t ram = card.ramDatabaseCount;
  try {
    list.assign(static_cast<size_t>(rom + ram), DatabaseListEntry{});
  } catch (const std::bad_alloc&) {
    return SR_NO_MEMORY;
  }

  int32_t romRead = 0;
  if (!flash) result = ReadListing(host, false, list, 0, rom, IDS_ROM_LISTING, romRead);
  int32_t ramRead = 0;
  if (result == 0) {
    // RAM entries start where the ROM entries really ended. With 10 ROM databases counted, 8
    // delivered and 20 in RAM, they fill 8 to 27 and leave 28 and 29 zero; as romRead is at most
    // rom, the 20 always fit.
    result =
        ReadListing(host, true, list, static_cast<size_t>(romRead), ram, IDS_RAM_LISTING, ramRead);
  }
  // Drops ROM entries already read when the RAM listing fails, so no caller sees half a list.
  if (result != 0) list.clear();
  return result;
}

}  // namespace inventory
