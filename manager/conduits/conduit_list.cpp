// The lists' order and the sync list read from the conduit registry.
#include "manager/conduits/conduit_list.h"

#include <algorithm>

#include "suite/condreg/condreg.h"

namespace {

// InsertByPriority accepts this range with both ends included, and a smaller number places an
// entry earlier in the list.
constexpr int32_t kLowestPriority = 0;
constexpr int32_t kHighestPriority = 4;
constexpr int32_t kUnreadPriority = 2;
constexpr size_t kCreatorBuffer = 8;
constexpr size_t kTextBuffer = 512;

using RegistryText = int32_t (*)(const char* creator, char* buffer, int32_t* size);

// The registry's text, or empty when it gives none.
std::string ReadText(RegistryText query, const char* creator) {
  // The buffer starts zeroed, so a query that succeeds without writing gives empty text. The last
  // byte is set to zero below in case a filled buffer has no terminator.
  char buffer[kTextBuffer] = {};
  int32_t size = sizeof buffer;
  if (query(creator, buffer, &size) < 0) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace

CConduitList::CConduitList(ConduitHost host) : host_(std::move(host)) {}

CConduitList::~CConduitList() = default;

CConduitDLL* CConduitList::GetAt(int32_t index) const {
  if (index < 0 || index >= GetSize()) return nullptr;
  return entries_[index].get();
}

CConduitDLL* CConduitList::FindByCreator(uint32_t creator, int32_t* index) const {
  for (int32_t i = 0; i < GetSize(); ++i) {
    if (entries_[i]->creator() == creator) {
      if (index) *index = i;
      return entries_[i].get();
    }
  }
  if (index) *index = GetSize();
  return nullptr;
}

int32_t CConduitList::RemoveByCreator(uint32_t creator) {
  int32_t index = 0;
  // With no match the result is the unchanged count; after removing the last entry it equals the
  // new count. InsertByPriority treats both cases alike and uses the normal place.
  if (FindByCreator(creator, &index) == nullptr) return index;
  entries_.erase(entries_.begin() + index);
  return index;
}

bool CConduitList::InsertByPriority(std::unique_ptr<CConduitDLL>& entry) {
  if (!entry) return false;
  const int32_t priority = entry->priority();
  // The range is checked before RemoveByCreator runs, so a refused entry does not displace the one
  // already listed for its creator.
  if (priority < kLowestPriority || priority > kHighestPriority) return false;
  const int32_t removed = RemoveByCreator(entry->creator());
  // Strictly higher, so an entry goes behind its equals: priority 1 put into 1, 1, 3 lands at
  // index 2.
  auto higher = std::find_if(entries_.begin(), entries_.end(),
                             [&](const auto& e) { return e->priority() > priority; });
  auto place = higher;
  // A replaced entry keeps its place among its equals; a place that would
  // break the order is not kept.
  if (higher == entries_.end() && removed < GetSize() &&
      std::all_of(entries_.begin() + removed, entries_.end(),
                  [&](const auto& e) { return e->priority() == priority; })) {
    place = entries_.begin() + removed;
  }
  entries_.insert(place, std::move(entry));
  return true;
}

// The queries run between LoadModule and UnloadModule. Their answers are not used here; only a
// failed load rejects the entry.
int32_t CConduitList::ValidateConduitEntry(CConduitDLL& entry) {
  if (!entry.LoadModule()) return -1;
  entry.QueryMfcVersion();
  entry.QueryDisplayName(nullptr);
  int32_t type = 0;
  entry.GetDefaultSyncType(type);
  entry.UnloadModule();
  return 0;
}

void CConduitList::LoadConduitEntries(int32_t kind) {
  const int32_t n = CountRegisteredConduits();
  for (int32_t i = 0; i < n; ++i) {
    char creator[kCreatorBuffer] = {};
    int32_t size = sizeof creator;
    if (GetRegisteredCreatorByIndex(i, creator, &size) < 0) continue;
    creator[sizeof creator - 1] = '\0';
    if (GetConduitKind(creator) != kind) continue;
    uint32_t number = 0;
    if (GetConduitCreatorNumber(creator, &number) < 0) continue;

    auto entry = std::make_unique<CConduitDLL>(this, GetSize());
    entry->SetName(ReadText(GetConduitExtraName, creator));
    entry->SetFileName(ReadText(GetConduitFileName, creator));
    entry->SetDirectory(ReadText(GetConduitDirectory, creator));
    entry->SetCreator(number);
    entry->SetTitle(ReadText(GetConduitTitle, creator));
    int32_t priority = 0;
    // An unreadable priority becomes the middle value, which keeps the conduit in the list. The
    // mask turns -1 into 65535, which InsertByPriority then refuses.
    entry->SetPriority(GetConduitPriority(creator, &priority) < 0 ? kUnreadPriority
                                                                  : (priority & 0xFFFF));
    entry->SetSettingsKey(ReadText(GetConduitSettingsKey, creator));
    if (std::string file = ReadText(GetConduitLocalFile, creator); !file.empty())
      entry->AddLocalFile(std::move(file));
    if (std::string db = ReadText(GetConduitRemoteDatabase, creator); !db.empty())
      entry->AddRemoteDatabase(std::move(db));

    if (ValidateConduitEntry(*entry) != 0) continue;
    InsertByPriority(entry);
  }
}

bool CConduitList::LoadSyncConduits() {
  // Applications go in first, so at equal priority they precede system conduits. A system conduit
  // with the same creator replaces the application's entry.
  LoadConduitEntries(CONDREG_KIND_APPLICATION);
  LoadConduitEntries(CONDREG_KIND_SYSTEM);
  return true;
}
