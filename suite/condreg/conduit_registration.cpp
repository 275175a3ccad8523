/*
 * Writes and removes conduit entries in the settings store. RegisterConduit checks the whole
 * record before it touches the store, then writes value by value in an order that hides the entry
 * until it is complete. UnregisterConduit deletes the entry's key.
 */
#include <cerrno>
#include <cstring>
#include <string_view>

#include "suite/condreg/condreg.h"
#include "suite/condreg/conduit_store.h"
#include "suite/condreg/conduits.h"
#include "suite/condreg/registry_store.h"

namespace {

std::string_view TextOf(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// A null text counts as empty, so among the texts only the creator and the file name must be
// given. The length limit is inclusive: 511 bytes pass, 512 do not.
bool Valid(const CondRegConduit& c) {
  if (!condreg::CreatorNumber(c.creator)) return false;
  if (c.kind != CONDREG_KIND_APPLICATION && c.kind != CONDREG_KIND_SYSTEM) return false;
  if (c.priority < 0 || c.priority > condreg::kMaxPriority) return false;
  for (const char* text : {c.fileName, c.extraName, c.title, c.directory, c.settingsKey,
                           c.localFile, c.remoteDatabase}) {
    if (TextOf(text).size() > condreg::kMaxConduitText) return false;
  }
  // Both are looked up inside a folder: a path in them would reach outside it.
  if (!condreg::IsPlainName(TextOf(c.fileName))) return false;
  std::string_view directory = TextOf(c.directory);
  // Empty means no folder, but IsPlainName refuses an empty name, so it is let through first.
  return directory.empty() || condreg::IsPlainName(directory);
}

// Deleting what is not there is no failure.
bool Remove(const std::string& key, const char* value) {
  return condreg::Store().DeleteValue(key, value) || errno == ENOENT;
}

// An absent text deletes the value, so registering a conduit again without a title does not leave
// the old title behind.
bool Put(const std::string& key, const char* value, const char* text) {
  if (TextOf(text).empty()) return Remove(key, value);
  return condreg::Store().SetText(key, value, text);
}

}  // namespace

extern "C" int32_t RegisterConduit(const CondRegConduit* conduit) {
  if (conduit == nullptr || !Valid(*conduit)) return CONDREG_BAD_ARGUMENT;
  const CondRegConduit& c = *conduit;
  // Valid has already parsed this creator, so the optional holds a number here.
  std::string key = condreg::EntryKey(*condreg::CreatorNumber(c.creator));
  // Without its kind the entry is not seen, so no reader meets a mix of the
  // old registration and this one; the kind goes in last.
  bool stored =
      Remove(key, condreg::kKindValue) &&
      condreg::Store().SetNumber(key, condreg::kPriorityValue, static_cast<uint32_t>(c.priority)) &&
      Put(key, condreg::kFileValue, c.fileName) &&
      Put(key, condreg::kExtraNameValue, c.extraName) && Put(key, condreg::kTitleValue, c.title) &&
      Put(key, condreg::kDirectoryValue, c.directory) &&
      Put(key, condreg::kSettingsKeyValue, c.settingsKey) &&
      Put(key, condreg::kLocalFileValue, c.localFile) &&
      Put(key, condreg::kRemoteDatabaseValue, c.remoteDatabase) &&
      condreg::Store().SetNumber(key, condreg::kKindValue, static_cast<uint32_t>(c.kind));
  // The chain stops at the first step that fails and nothing is rolled back. Once the kind is
  // gone, a failure before the last step leaves the entry unregistered.
  return stored ? CONDREG_OK : CONDREG_STORE_FAILED;
}

extern "C" int32_t UnregisterConduit(const char* creator) {
  std::optional<uint32_t> number = condreg::CreatorNumber(creator);
  if (!number) return CONDREG_BAD_ARGUMENT;
  if (condreg::Store().DeleteKey(condreg::EntryKey(*number))) return CONDREG_OK;
  // errno tells a missing key from a failed write, so it is read before another call can change
  // it.
  return errno == ENOENT ? CONDREG_NOT_FOUND : CONDREG_STORE_FAILED;
}
