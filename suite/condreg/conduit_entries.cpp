/*
 * Answers questions about the registered conduits from the settings store. Counting reloads the
 * store and fixes a process-wide list of creators in priority order. The lookup by index walks
 * that list under the same mutex and builds it itself only when none was taken from the current
 * store file. The queries by creator do not use the list: they check the creator text, find the
 * entry's key, require a valid stored kind and read the value as the store holds it then. So an
 * index can still yield a creator whose queries already answer not found.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "suite/condreg/condreg.h"
#include "suite/condreg/conduit_store.h"
#include "suite/condreg/conduits.h"
#include "suite/condreg/registry_store.h"

namespace {

struct Enumeration {
  std::mutex lock;
  std::string storePath;           // of the store it was taken from; empty until taken
  std::vector<uint32_t> creators;  // in priority order
};

// One list serves the whole process, so a count on one thread replaces the list another thread is
// walking.
Enumeration& Current() {
  static Enumeration enumeration;
  return enumeration;
}

// A missing kind and one above CONDREG_KIND_SYSTEM give the same answer, none, and callers then
// treat the entry as not registered.
std::optional<int32_t> StoredKind(const std::string& key) {
  std::optional<uint32_t> kind = condreg::Store().GetNumber(key, condreg::kKindValue);
  if (!kind || *kind > CONDREG_KIND_SYSTEM) return std::nullopt;
  return static_cast<int32_t>(*kind);
}

std::vector<uint32_t> RegisteredInPriorityOrder() {
  platform::SettingsStore& store = condreg::Store();
  struct Found {
    uint32_t priority;
    uint32_t creator;
  };
  // Filled in store order, which the stable sort keeps among equals: A, B and C with priorities 2,
  // 1 and 2 come out as B, A, C.
  std::vector<Found> found;
  for (const std::string& name : store.SubKeys(condreg::ConduitsKey())) {
    std::optional<uint32_t> creator = condreg::CreatorOfKeyName(name);
    if (!creator) continue;
    std::string key = condreg::EntryKey(*creator);
    if (!StoredKind(key)) continue;  // not registered, or a registration under way
    // An entry without a stored priority is sorted as 0, among the first.
    found.push_back({store.GetNumber(key, condreg::kPriorityValue, 0), *creator});
  }
  // The store keeps keys in the order they were first written.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.priority < b.priority; });
  std::vector<uint32_t> creators;
  for (const Found& f : found) creators.push_back(f.creator);
  return creators;
}

bool BufferUsable(const char* buffer, const int32_t* size) {
  return buffer != nullptr && size != nullptr && *size >= 1;
}

// The entry's key when creator names a registered conduit.
std::optional<std::string> RegisteredKey(const char* creator) {
  std::optional<uint32_t> number = condreg::CreatorNumber(creator);
  if (!number) return std::nullopt;
  std::string key = condreg::EntryKey(*number);
  if (!StoredKind(key)) return std::nullopt;
  return key;
}

int32_t QueryText(const char* creator, const char* value, char* buffer, int32_t* size) {
  if (!BufferUsable(buffer, size)) return CONDREG_BAD_ARGUMENT;
  // Emptied before the creator is checked, so every failure from here on leaves an empty text.
  buffer[0] = '\0';
  // Tested separately because RegisteredKey gives none both for a malformed creator and for one
  // that is not registered, and the two have different result codes.
  if (!condreg::CreatorNumber(creator)) return CONDREG_BAD_ARGUMENT;
  std::optional<std::string> key = RegisteredKey(creator);
  if (!key) return CONDREG_NOT_FOUND;
  std::string text = condreg::Store().GetText(*key, value, "");
  if (text.empty()) return CONDREG_NOT_FOUND;
  return condreg::CopyOut(text, buffer, size);
}

}  // namespace

extern "C" int32_t CountRegisteredConduits() {
  // Another program may have registered or removed conduits since the last look.
  condreg::Store().Reload();
  Enumeration& e = Current();
  std::lock_guard guard(e.lock);
  // The list and the path it came from change together under the lock, since the lookup by index
  // trusts the list only while the path matches.
  e.creators = RegisteredInPriorityOrder();
  e.storePath = condreg::Store().filePath();
  return static_cast<int32_t>(e.creators.size());
}

extern "C" int32_t GetRegisteredCreatorByIndex(int32_t index, char* buffer, int32_t* size) {
  if (!BufferUsable(buffer, size)) return CONDREG_BAD_ARGUMENT;
  Enumeration& e = Current();
  std::lock_guard guard(e.lock);
  // Not counted yet, or counted in another user's store (TANDRY_HOME changed).
  if (e.storePath != condreg::Store().filePath()) {
    // A first call without a count also lands here, because storePath is then still empty. Unlike
    // the count, this path does not reload the store.
    e.creators = RegisteredInPriorityOrder();
    e.storePath = condreg::Store().filePath();
  }
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= e.creators.size()) {
    buffer[0] = '\0';
    return CONDREG_NOT_FOUND;
  }
  return condreg::CopyOut(condreg::CreatorText(e.creators[static_cast<size_t>(index)]), buffer,
                          size);
}

extern "C" int32_t GetConduitKind(const char* creator) {
  if (!condreg::CreatorNumber(creator)) return CONDREG_BAD_ARGUMENT;
  std::optional<std::string> key = RegisteredKey(creator);
  // Kinds are 0 or 1 and failures are below 0, so one return value can carry both.
  return key ? *StoredKind(*key) : CONDREG_NOT_FOUND;
}

extern "C" int32_t GetConduitCreatorNumber(const char* creator, uint32_t* number) {
  std::optional<uint32_t> parsed = condreg::CreatorNumber(creator);
  if (!parsed || number == nullptr) return CONDREG_BAD_ARGUMENT;
  // For a valid creator that is not registered, *number stays untouched. Once registered, "memo"
  // gives 0x6D656D6F.
  if (!RegisteredKey(creator)) return CONDREG_NOT_FOUND;
  *number = *parsed;
  return CONDREG_OK;
}

extern "C" int32_t GetConduitPriority(const char* creator, int32_t* priority) {
  if (!condreg::CreatorNumber(creator) || priority == nullptr) return CONDREG_BAD_ARGUMENT;
  std::optional<std::string> key = RegisteredKey(creator);
  if (!key) return CONDREG_NOT_FOUND;
  std::optional<uint32_t> stored = condreg::Store().GetNumber(*key, condreg::kPriorityValue);
  // RegisterConduit accepts no priority above 65535, so a larger stored number is answered as
  // none.
  if (!stored || *stored > static_cast<uint32_t>(condreg::kMaxPriority)) return CONDREG_NOT_FOUND;
  *priority = static_cast<int32_t>(*stored);
  return CONDREG_OK;
}

// This and the text queries below differ only in the value they name; QueryText does the checks
// and answers an empty stored text as not found.
extern "C" int32_t GetConduitExtraName(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kExtraNameValue, buffer, size);
}

extern "C" int32_t GetConduitFileName(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kFileValue, buffer, size);
}

extern "C" int32_t GetConduitDirectory(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kDirectoryValue, buffer, size);
}

extern "C" int32_t GetConduitTitle(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kTitleValue, buffer, size);
}

extern "C" int32_t GetConduitSettingsKey(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kSettingsKeyValue, buffer, size);
}

extern "C" int32_t GetConduitLocalFile(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kLocalFileValue, buffer, size);
}

extern "C" int32_t GetConduitRemoteDatabase(const char* creator, char* buffer, int32_t* size) {
  return QueryText(creator, condreg::kRemoteDatabaseValue, buffer, size);
}
