// The database, block and FindDB commands.
#include <algorithm>

#include "tests/handheld/commands/handlers.h"

namespace handheld {
namespace {

// OpenDB and CreateDB refuse once this many handles are in use. At most 15 are open when either
// looks for a free one, so the lowest free handle is 16 or less and the search can't wrap its
// uint8_t.
constexpr size_t kMaxOpen = 16;

// Packs one database as an entry of the ReadDBList reply. The caller passes the index because it
// already knows the position in its filtered list.
Bytes ListEntry(const Database& db, uint16_t index) {
  FieldWriter out;
  // The leading byte is the length of the whole entry, itself included: 18 bytes up to the
  // modification number, three 8-byte dates and the 2-byte index make 44, then the name and its
  // terminator. A ten-letter name gives 55.
  out.U8(static_cast<uint8_t>(44 + db.name.size() + 1)).U8(db.miscFlags).U16(db.attributes);
  out.U32(db.type).U32(db.creator).U16(db.version).U32(db.modificationNumber);
  out.Put(DateBytes(db.created)).Put(DateBytes(db.modified)).Put(DateBytes(db.backedUp));
  out.U16(index).Put(db.name, true);
  return out.Done();
}

// Builds the answer shared by the three search forms of FindDB. The size argument 0x21 is added
// when option 0x40 is set.
Reply FindReply(Model& m, const Database& db, uint8_t options) {
  FieldWriter info;
  info.U8(db.card).U8(0).U32(db.localId).U32(db.uniqueId).U8(0).U8(db.miscFlags);
  info.U16(db.attributes).U32(db.type).U32(db.creator).U16(db.version).U32(db.modificationNumber);
  info.Put(DateBytes(db.created)).Put(DateBytes(db.modified)).Put(DateBytes(db.backedUp));
  // ListIndex recognises the database by its address, so db must be the element inside
  // m.databases. A copy would never match and would get the count of its whole group as its index.
  info.U16(m.ListIndex(db)).Put(db.name, true);
  Reply reply = With(0x20, info.Done());
  if ((options & 0x40) != 0) {
    uint32_t total = 0;
    // Sums the data bytes alone, without ids or attributes. Records of 10 and 20 bytes with a
    // 5-byte app block and no sort block report 2, 35, 30, 5 and 0, followed by the model's
    // maximum record size.
    for (const Record& r : db.records) total += static_cast<uint32_t>(r.data.size());
    const uint32_t app = db.appBlock ? static_cast<uint32_t>(db.appBlock->size()) : 0;
    const uint32_t sort = db.sortBlock ? static_cast<uint32_t>(db.sortBlock->size()) : 0;
    reply.arguments.push_back(Argument{0x21, false,
                                       FieldWriter()
                                           .U32(static_cast<uint32_t>(db.records.size()))
                                           .U32(total + app + sort)
                                           .U32(total)
                                           .U32(app)
                                           .U32(sort)
                                           .U32(m.maxRecordSize)
                                           .Done()});
  }
  return reply;
}

}  // namespace

// 0x16 <- 0x20 {flags 1 (0x80 RAM, 0x40 ROM, 0x20 several), card 1, start 2}
// -> 0x20 {last index 2, flags 1 (0x80 more), count 1, entries}.
Reply ReadDBList(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t flags = in.U8();
  const uint8_t card = in.U8();
  const uint16_t start = in.U16();
  if (!in.ok()) return Bad();
  // A request must ask for RAM or ROM databases; with neither bit there is nothing to list.
  if ((flags & 0xC0) == 0) return Reply::Error(kErrBadArgument);
  // If both bits are set, RAM wins and ROM databases are left out.
  const bool ram = (flags & 0x80) != 0;
  std::vector<const Database*> listed;
  for (const Database& db : m.databases) {
    // The card and memory filter is the one ListIndex uses, so a position in this list equals the
    // index FindDB reports for the same database.
    if (db.card == card && db.inRom != ram) listed.push_back(&db);
  }
  const size_t wanted = (flags & 0x20) != 0 ? m.listEntriesPerReply : 1;
  size_t from = start;
  // With this quirk a start past the end is pulled back to the last entry, so a client that keeps
  // asking gets that entry again and again instead of an end.
  if (from >= listed.size() && m.listQuirk == Model::ListQuirk::kRepeatLast && !listed.empty()) {
    from = listed.size() - 1;
  }
  // A start past the end leaves from greater than to, which is why the lines below compare the two
  // before subtracting.
  const size_t to = std::min(listed.size(), from + wanted);
  // Running off the end is an error on a normally behaving handheld. Under a quirk the request
  // gets a regular reply, possibly with no entries.
  if (from >= to && m.listQuirk == Model::ListQuirk::kNone) return Reply::Error(kErrNotFound);
  bool more = to < listed.size() || m.listQuirk != Model::ListQuirk::kNone;
  FieldWriter out;
  // With six databases and four entries per reply, start 0 answers last index 3, more, count 4,
  // and start 4 answers last index 5, no more, count 2. An empty reply repeats the requested start
  // as its last index.
  out.U16(static_cast<uint16_t>(to > from ? to - 1 : start)).U8(more ? 0x80 : 0);
  out.U8(static_cast<uint8_t>(to > from ? to - from : 0));
  for (size_t i = from; i < to; ++i) out.Put(ListEntry(*listed[i], static_cast<uint16_t>(i)));
  return With(0x20, out.Done());
}

// 0x17 <- 0x20 {card 1, mode 1, name} -> 0x20 {handle 1}.
Reply OpenDB(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t card = in.U8();
  const uint8_t mode = in.U8();
  const std::string name = in.CString();
  if (!in.ok()) return Bad();
  // The name is checked before the handle limit, so an unknown database is reported as not found
  // even when the table is full.
  if (m.FindDatabase(name, card) == nullptr) return Reply::Error(kErrNotFound);
  if (m.open.size() >= kMaxOpen) return Reply::Error(kErrTooManyOpen);
  // Takes the lowest free handle from 1 up: with 1 and 3 open, the next is 2. A closed handle's
  // number is therefore soon reused.
  uint8_t handle = 1;
  while (m.open.count(handle) != 0) ++handle;
  // The entry keeps name and card rather than a pointer, because growing or erasing from the
  // databases vector moves its elements. OfHandle looks the database up afresh on each use.
  m.open[handle] = OpenDatabase{name, card, mode, 0};
  return With(0x20, Bytes{handle});
}

// 0x18 <- 0x20 {creator 4, type 4, card 1, 0 1, flags 2, version 2, name} ->
// 0x20 {handle 1}.
Reply CreateDB(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Database db;
  // The creator comes before the type here, the reverse of the order in list entries and FindDB
  // replies.
  db.creator = in.U32();
  db.type = in.U32();
  db.card = in.U8();
  in.Skip(1);
  db.attributes = in.U16();
  db.version = in.U16();
  db.name = in.CString();
  if (!in.ok() || db.name.empty()) return Bad();
  // Name and card together identify a database; the same name on another card is allowed.
  if (m.FindDatabase(db.name, db.card) != nullptr) return Reply::Error(kErrExists);
  // Checked before the database is added, so a refused request leaves nothing behind in the model.
  if (m.open.size() >= kMaxOpen) return Reply::Error(kErrTooManyOpen);
  // The backup date keeps its default year 0, meaning no date.
  db.created = db.modified = m.clock;
  // Name and card are copied out first because db is moved from below, and the handle entry still
  // needs both.
  const std::string name = db.name;
  const uint8_t card = db.card;
  m.AddDatabase(std::move(db));
  uint8_t handle = 1;
  while (m.open.count(handle) != 0) ++handle;
  m.open[handle] = OpenDatabase{name, card, 0xE0, 0};
  return With(0x20, Bytes{handle});
}

// 0x19 <- 0x20 {handle 1} or 0x22 {handle 1, option 1}.
Reply CloseDB(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  // The short form without an option is preferred when both arguments are present.
  if (a == nullptr) a = r.Find(0x22);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t handle = in.U8();
  // The short form counts as option 0.
  const uint8_t option = a->id == 0x22 ? in.U8() : 0;
  if (!in.ok()) return Bad();
  if (m.open.erase(handle) == 0) return Reply::Error(kErrNoneOpen);
  // Recorded after the erase has succeeded, so the list holds one option per successful close, in
  // order, for tests to inspect.
  m.closeOptions.push_back(option);
  return Reply{};
}

// 0x1A <- 0x20 {card 1, 0 1, name}.
Reply DeleteDB(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t card = in.U8();
  in.Skip(1);
  const std::string name = in.CString();
  if (!in.ok()) return Bad();
  // Searches by hand instead of through FindDatabase because erase needs an iterator.
  auto found = std::find_if(m.databases.begin(), m.databases.end(),
                            [&](const Database& db) { return db.name == name && db.card == card; });
  if (found == m.databases.end()) return Reply::Error(kErrNotFound);
  if (found->inRom) return Reply::Error(kErrReadOnly);
  // Drops every handle on this database, not just one. A leftover handle would use up a slot and
  // would come to life again if a database with the same name and card were created later.
  std::erase_if(m.open, [&](const auto& entry) {
    return entry.second.name == name && entry.second.card == card;
  });
  m.databases.erase(found);
  return Reply{};
}

// 0x1B, 0x1D <- 0x20 {handle 1, 0 1, offset 2, bytes wanted 2} -> 0x20 {size
// of the whole block 2, data}.
Reply ReadBlock(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t handle = in.U8();
  in.Skip(1);
  const uint16_t offset = in.U16();
  const uint16_t wanted = in.U16();
  if (!in.ok()) return Bad();
  Database* db = m.OfHandle(handle);
  if (db == nullptr) return Reply::Error(kErrNoneOpen);
  // Command 0x1B reads the app block; the other id routed here, 0x1D, reads the sort block.
  // WriteBlock splits 0x1C and 0x1E the same way.
  const std::optional<Bytes>& block = r.command == 0x1B ? db->appBlock : db->sortBlock;
  if (!block) return Reply::Error(kErrNotFound);
  // Both limits are clamped, so the range stays inside the block. For 10 bytes, offset 8 and 20
  // wanted, from is 8 and n is 2; an offset of 12 gives no data but still reports size 10.
  const size_t from = std::min<size_t>(offset, block->size());
  const size_t n = std::min<size_t>(wanted, block->size() - from);
  return With(0x20, FieldWriter()
                        .U16(static_cast<uint16_t>(block->size()))
                        .Put(Bytes(block->begin() + static_cast<long>(from),
                                   block->begin() + static_cast<long>(from + n)))
                        .Done());
}

// 0x1C, 0x1E <- 0x20 {handle 1, 0 1, size 2, data}.
Reply WriteBlock(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t handle = in.U8();
  in.Skip(1);
  const uint16_t size = in.U16();
  // The data length comes from the size field, and ok() is checked after the take, before anything
  // in the model changes.
  Bytes data = in.Take(size);
  if (!in.ok()) return Bad();
  Database* db = m.OfHandle(handle);
  if (db == nullptr) return Reply::Error(kErrNoneOpen);
  if (db->inRom) return Reply::Error(kErrReadOnly);
  std::optional<Bytes>& block = r.command == 0x1C ? db->appBlock : db->sortBlock;
  // Size 0 removes the block instead of storing an empty one, so a later ReadBlock answers not
  // found.
  if (size == 0) {
    block.reset();
  } else {
    block = std::move(data);
  }
  return Reply{};
}

// 0x2B <- 0x20 {handle 1} -> 0x20 {record count 2}.
Reply ReadOpenDBInfo(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t handle = in.U8();
  if (!in.ok()) return Bad();
  Database* db = m.OfHandle(handle);
  if (db == nullptr) return Reply::Error(kErrNoneOpen);
  // Records flagged as deleted are counted too, until CleanUpDatabase removes them.
  return With(0x20, FieldWriter().U16(static_cast<uint16_t>(db->records.size())).Done());
}

// 0x39 <- 0x20 {options 1, card 1, name}, 0x21 {options 1, handle 1} or 0x22
// {options 1, search flags 1 (0x80 new search), type 4, creator 4} -> 0x20
// {card 1, 0 1, local id 4, unique id 4, 0 1, misc flags 1, attributes 2, type
// 4, creator 4, version 2, modification number 4, three dates, index 2, name},
// and with option 0x40 0x21 {record count, total bytes, record bytes, app block
// size, sort block size, maximum record size; 4 each}.
Reply FindDB(Model& m, const Request& r) {
  // The three forms are tried in the order name, handle, type and creator; the first argument
  // present decides and the others are ignored.
  if (const Argument* a = r.Find(0x20)) {
    FieldReader in(a->data);
    const uint8_t options = in.U8();
    const uint8_t card = in.U8();
    const std::string name = in.CString();
    if (!in.ok()) return Bad();
    Database* db = m.FindDatabase(name, card);
    return db == nullptr ? Reply::Error(kErrNotFound) : FindReply(m, *db, options);
  }
  if (const Argument* a = r.Find(0x21)) {
    FieldReader in(a->data);
    const uint8_t options = in.U8();
    const uint8_t handle = in.U8();
    if (!in.ok()) return Bad();
    Database* db = m.OfHandle(handle);
    return db == nullptr ? Reply::Error(kErrNoneOpen) : FindReply(m, *db, options);
  }
  const Argument* a = r.Find(0x22);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t options = in.U8();
  const uint8_t search = in.U8();
  const uint32_t type = in.U32();
  const uint32_t creator = in.U32();
  if (!in.ok()) return Bad();
  // The cursor lives in the model, not in a handle, so there is one search position for the
  // session. Without this bit the scan goes on after the previous match, even if type or creator
  // has changed.
  if ((search & 0x80) != 0) m.findCursor = 0;
  for (size_t i = m.findCursor; i < m.databases.size(); ++i) {
    const Database& db = m.databases[i];
    // Zero in type or creator matches anything, so with both zero repeated calls walk through all
    // databases.
    if ((type == 0 || db.type == type) && (creator == 0 || db.creator == creator)) {
      m.findCursor = i + 1;
      return FindReply(m, db, options);
    }
  }
  // Parks the cursor at the end, so continuing a finished search answers not found again rather
  // than starting over.
  m.findCursor = m.databases.size();
  return Reply::Error(kErrNotFound);
}

}  // namespace handheld
