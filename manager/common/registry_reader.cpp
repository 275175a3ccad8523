/*
 * Answers registry-style reads from a settings store. Single queries and enumerations both go
 * through OpenKey, so its platform and root checks cover them all. Between calls an enumeration
 * keeps only a path and an index: each step opens the key again, lists its names afresh and
 * continues at the index, so values added or removed in between can shift what comes next.
 * FirstStringValue has to come before NextStringValue.
 */
#include "manager/common/registry_reader.h"

#include <optional>
#include <vector>

#include "platform/settings/settings_store.h"
#include "platform/ui/os_version.h"

namespace tandry {

namespace {
// The terminator counts: 259 characters fill the 260 bytes exactly, 260 do not fit.
bool Fits(const std::string& text) {
  return text.size() + 1 <= kRegistryBufferBytes;
}

platform::SettingsStore& StoreOf(platform::SettingsStore* store) {
  return store ? *store : platform::SettingsStore::ForCurrentUser();
}
}  // namespace

CRegistryReader::CRegistryReader(HKEY root)
    : platformId_(platform::ui::HostOsVersion().platformId), root_(root), store_(nullptr) {}

CRegistryReader::CRegistryReader(HKEY root, platform::SettingsStore& store)
    : CRegistryReader(root) {
  store_ = &store;
}

HKEY CRegistryReader::OpenKey(const std::string& subkey) {
  if (platformId_ < 0 || root_ != HKEY_CURRENT_USER) return 0;
  if (!StoreOf(store_).KeyExists(subkey)) return 0;
  // Handles count up from 1, far below the roots' values.
  const HKEY key = ++lastKey_;
  open_.emplace(key, subkey);
  return key;
}

bool CRegistryReader::CloseKey(HKEY key) {
  // erase finds a key only once, so closing it again, or closing a root, gives false.
  return platformId_ >= 0 && key != 0 && open_.erase(key) == 1;
}

bool CRegistryReader::QueryString(const std::string& subkey, const std::string& valueName,
                                  std::string& out) {
  const HKEY key = OpenKey(subkey);
  if (key == 0) return false;
  const std::optional<std::string> text = StoreOf(store_).GetText(open_[key], valueName);
  CloseKey(key);
  if (!text || !Fits(*text)) return false;
  out = *text;
  return true;
}

bool CRegistryReader::FirstStringValue(const std::string& subkey, std::string& name,
                                       std::string& data) {
  index_ = 0;
  return ScanFrom(subkey, name, data);
}

bool CRegistryReader::NextStringValue(std::string& name, std::string& data) {
  if (index_ < 0) return false;
  return ScanFrom(path_, name, data);
}

// NextStringValue passes path_ itself as path, and EndEnumeration clears it, so path must not be
// used after that call.
bool CRegistryReader::ScanFrom(const std::string& path, std::string& name, std::string& data) {
  const HKEY key = OpenKey(path);
  if (key == 0) {
    EndEnumeration();
    return false;
  }
  platform::SettingsStore& store = StoreOf(store_);
  const std::vector<std::string> names = store.ValueNames(path);
  while (index_ >= 0 && static_cast<size_t>(index_) < names.size()) {
    const std::string& valueName = names[static_cast<size_t>(index_)];
    // The index moves on before the value is judged, so a number is passed over and the next call
    // starts behind the value returned.
    ++index_;
    const std::optional<std::string> text = store.GetText(path, valueName);
    // The name is measured before the type is looked at, so a number with too long a name also
    // ends the enumeration.
    if (!Fits(valueName) || (text && !Fits(*text))) break;
    if (!text) continue;  // a number
    name = valueName;
    data = *text;
    path_ = path;
    CloseKey(key);
    return true;
  }
  EndEnumeration();
  CloseKey(key);
  return false;
}

void CRegistryReader::EndEnumeration() {
  index_ = -1;
  path_.clear();
}

}  // namespace tandry
