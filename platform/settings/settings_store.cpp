/*
 * Holds a parsed copy of one settings file in memory and answers lookups from it under a mutex.
 * Edits go through Change, which parses the file afresh under the file lock, alters that copy and
 * writes it back, so an edit does not start from what memory held. Lookups and edits share FindKey
 * and FindValue, which compare folded spellings, while the spelling first stored is what callers
 * get back. Once the file has been read, the outcome of a change replaces the model in memory,
 * whether or not the save succeeded.
 */
#include "platform/settings/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>

#include "platform/files/atomic_file.h"
#include "platform/files/locked_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "platform/settings/settings_format.h"

namespace platform {

using settings::CanonicalPath;
using settings::Entry;
using settings::Fold;
using settings::Key;
using settings::Model;

// Held through a shared_ptr, so copies of a store share one model and one mutex, and a store stays
// assignable although a mutex is not. The lock guards model; path_ lies outside it.
struct SettingsStore::Data {
  std::mutex lock;
  Model model;
};

namespace {

// A missing file is an empty store; a file that cannot be read is a failure,
// so that a save never replaces what could not be seen.
bool LoadModel(const std::string& path, Model& model) {
  std::string bytes;
  if (!ReadFile(path, kMaxSettingsFileBytes, bytes)) {
    if (errno != ENOENT) return false;
    bytes.clear();
  }
  model = settings::Parse(bytes);
  return true;
}

template <class M>  // Model or const Model
auto* FindKey(M& model, const std::string& key) {
  std::string folded = Fold(CanonicalPath(key));
  // The result is a pointer to const exactly when M is const.
  decltype(&model.keys.front()) found = nullptr;
  for (auto& k : model.keys) {
    if (k.folded == folded) {
      found = &k;
      break;
    }
  }
  return found;
}

// The reference points into model.keys, so adding another key may invalidate it; use it up before
// the next add.
Key& FindOrAddKey(Model& model, const std::string& key) {
  if (Key* found = FindKey(model, key)) return *found;
  std::string path = CanonicalPath(key);
  model.keys.push_back(Key{path, Fold(path), {}});
  return model.keys.back();
}

template <class K>  // Key or const Key
auto FindValue(K* key, const std::string& name) {
  // The operand of decltype is not evaluated, so a null key does no harm here, and the test below
  // lets callers pass on FindKey's result unchecked.
  decltype(&key->entries.front()) found = nullptr;
  if (key == nullptr) return found;
  std::string folded = Fold(name);
  for (auto& e : key->entries) {
    // A kOther entry does not match even under its own name, so setting that name appends a new
    // entry instead of overwriting it.
    if (e.kind != Entry::kOther && Fold(e.name) == folded) {
      found = &e;
      break;
    }
  }
  return found;
}

void SetValue(Model& model, const std::string& key, const std::string& name, Entry value) {
  Key& k = FindOrAddKey(model, key);
  if (Entry* found = FindValue(&k, name)) {
    value.name = found->name;  // the stored spelling stays
    *found = std::move(value);
  } else {
    value.name = name;
    k.entries.push_back(std::move(value));
  }
}

// Whether folded names a key strictly below parent (both folded); "" is the root.
bool IsBelow(const std::string& folded, const std::string& parent) {
  if (parent.empty()) return !folded.empty();
  // The separator test keeps siblings apart: with parent "12", "12\3" is below it, but "123" is
  // not, since index 2 holds '3'. The size test comes first so that this index exists.
  return folded.size() > parent.size() && folded.compare(0, parent.size(), parent) == 0 &&
         folded[parent.size()] == '\\';
}

}  // namespace

SettingsStore& SettingsStore::ForCurrentUser() {
  static std::mutex lock;
  static SettingsStore* store = nullptr;  // never destroyed: used from static destructors
  std::lock_guard guard(lock);
  // Worked out on every call, which is how a changed ConfigDir() is noticed.
  std::string path = JoinPath(ConfigDir(), "settings.ini");
  if (store == nullptr) {
    store = new SettingsStore(path);
  } else if (store->path_ != path) {
    *store = SettingsStore(path);  // the same object, so references stay good
  }
  return *store;
}

SettingsStore::SettingsStore(std::string filePath)
    : path_(std::move(filePath)), data_(std::make_shared<Data>()) {
  SweepTemporaryFiles(path_);
  // The result is dropped: a store over an unreadable file still opens, with a default model.
  Reload();
}

std::optional<std::string> SettingsStore::GetText(const std::string& key,
                                                  const std::string& name) const {
  std::lock_guard guard(data_->lock);
  const Entry* e = FindValue(FindKey(data_->model, key), name);
  if (e == nullptr || e->kind != Entry::kText) return std::nullopt;
  // The text is copied into the result before the guard lets go, so no reference into the model
  // leaves the lock.
  return e->text;
}

std::optional<uint32_t> SettingsStore::GetNumber(const std::string& key,
                                                 const std::string& name) const {
  std::lock_guard guard(data_->lock);
  const Entry* e = FindValue(FindKey(data_->model, key), name);
  if (e == nullptr || e->kind != Entry::kNumber) return std::nullopt;
  return e->number;
}

std::string SettingsStore::GetText(const std::string& key, const std::string& name,
                                   const std::string& def) const {
  // Takes no lock here, because the two-argument form does and std::mutex is not recursive. A
  // stored empty text is present, so it wins over def.
  return GetText(key, name).value_or(def);
}

uint32_t SettingsStore::GetNumber(const std::string& key, const std::string& name,
                                  uint32_t def) const {
  return GetNumber(key, name).value_or(def);
}

bool SettingsStore::Change(const std::function<bool(settings::Model&)>& change) {
  // Taken before the file lock and held through the save, so readers of this store wait for it.
  // The change callback must not call the store's own methods, which would lock again.
  std::lock_guard guard(data_->lock);
  if (!MakeDirs(DirName(path_))) return false;
  std::optional<Model> current;  // what the file held, once it was read
  Model changed;
  bool saved = UpdateFileLocked(
      path_,
      [&](std::string& bytes) {
        current = settings::Parse(bytes);
        // The edit works on a second copy, so that current still shows the file's contents if the
        // edit or the save fails.
        changed = *current;
        if (!change(changed)) {
          errno = ENOENT;
          return false;
        }
        bytes = settings::Serialize(changed);
        return true;
      },
      LockedFileOptions{.maxBytes = kMaxSettingsFileBytes});
  // If the file was never read, as when the lock is not had, neither branch runs and memory stays
  // as it was.
  if (saved) {
    data_->model = std::move(changed);
  } else if (current) {
    data_->model = std::move(*current);
  }
  return saved;
}

bool SettingsStore::SetText(const std::string& key, const std::string& name,
                            const std::string& value) {
  return Change([&](Model& m) {
    // The name is left empty because SetValue fills it in, with the stored spelling or the
    // caller's.
    SetValue(m, key, name, Entry{Entry::kText, {}, value, 0});
    return true;
  });
}

bool SettingsStore::SetNumber(const std::string& key, const std::string& name, uint32_t value) {
  return Change([&](Model& m) {
    SetValue(m, key, name, Entry{Entry::kNumber, {}, {}, value});
    return true;
  });
}

bool SettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  return Change([&](Model& m) {
    Key* k = FindKey(m, key);
    Entry* e = FindValue(k, name);
    if (e == nullptr) return false;
    // A found entry implies that k is not null. The pointer's distance from data() is its index;
    // the key stays even when its last entry goes.
    k->entries.erase(k->entries.begin() + (e - k->entries.data()));
    return true;
  });
}

bool SettingsStore::DeleteKey(const std::string& key) {
  std::string path = CanonicalPath(key);
  // Checked before Change, because with an empty parent IsBelow matches every key but the root,
  // and the erase would empty the store.
  if (path.empty()) {
    errno = EINVAL;
    return false;  // the root is not deleted
  }
  return Change([&](Model& m) {
    std::string folded = Fold(path);
    size_t before = m.keys.size();
    std::erase_if(m.keys,
                  [&](const Key& k) { return k.folded == folded || IsBelow(k.folded, folded); });
    if (m.keys.size() == before) return false;
    // The parent stays, as a registry key does when a sub-key goes.
    size_t cut = path.rfind('\\');
    // For "Top\Only\Child" cut is 8, and "Top\Only" gets an entry of its own if it existed only
    // through its child. A top-level key has no separator and adds nothing.
    if (cut != std::string::npos) FindOrAddKey(m, path.substr(0, cut));
    return true;
  });
}

bool SettingsStore::KeyExists(const std::string& key) const {
  std::string folded = Fold(CanonicalPath(key));
  // The root exists even in an empty store, so the model is not consulted.
  if (folded.empty()) return true;
  std::lock_guard guard(data_->lock);
  for (const Key& k : data_->model.keys) {
    if (k.folded == folded || IsBelow(k.folded, folded)) return true;
  }
  return false;
}

std::vector<std::string> SettingsStore::ValueNames(const std::string& key) const {
  std::lock_guard guard(data_->lock);
  std::vector<std::string> names;
  if (const Key* k = FindKey(data_->model, key)) {
    for (const Entry& e : k->entries) {
      if (e.kind != Entry::kOther) names.push_back(e.name);
    }
  }
  return names;
}

std::vector<std::string> SettingsStore::SubKeys(const std::string& key) const {
  std::string parent = CanonicalPath(key);
  std::string folded = Fold(parent);
  // For "Suite" skip is 5 + 1 = 6, so "Suite\Conduits\Expense" has its next separator at 14 and
  // gives 8 characters, "Conduits". The offset comes from the unfolded path but is used after a
  // folded match, so Fold must keep lengths.
  size_t skip = parent.empty() ? 0 : parent.size() + 1;
  std::lock_guard guard(data_->lock);
  std::vector<std::string> names, seen;
  for (const Key& k : data_->model.keys) {
    if (!IsBelow(k.folded, folded)) continue;
    std::string child = k.path.substr(skip, k.path.find('\\', skip) - skip);
    std::string childFolded = Fold(child);
    // Compared folded, so a child spelled in two ways is listed once, in the spelling met first.
    if (std::find(seen.begin(), seen.end(), childFolded) != seen.end()) continue;
    seen.push_back(childFolded);
    names.push_back(child);
  }
  return names;
}

bool SettingsStore::Reload() {
  Model model;
  // The file is read before the mutex is taken, so readers wait only for the move.
  if (!LoadModel(path_, model)) return false;  // what was read before stays
  std::lock_guard guard(data_->lock);
  data_->model = std::move(model);
  return true;
}

const std::string& SettingsStore::filePath() const {
  return path_;
}

}  // namespace platform
