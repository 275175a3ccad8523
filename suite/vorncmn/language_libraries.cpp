// The open language libraries, one entry per file, counted by use.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/files/paths.h"
#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"

// One loaded library, whose address is the handle callers hold. The texts stay inside the loaded
// module, even when the entries are copied, so no text pointer may be used after dlclose.
struct LanguageLibrary {
  std::string file;
  void* module = nullptr;
  // Read and changed only under the registry's lock.
  int uses = 0;
  const LangString* entries = nullptr;  // sorted by id
  uint32_t count = 0;
  // When filled, entries points into this vector, so it must not be changed after Load.
  std::vector<LangString> sortedCopy;  // when the library's own table is not sorted

  // A binary search, so entries must be sorted. lower_bound gives the first id not below the one
  // wanted, which may be a larger id or the end; both count as missing, and the end is tested
  // first because it cannot be read.
  const char* Find(uint32_t id) const {
    const LangString* end = entries + count;
    const LangString* found = std::lower_bound(
        entries, end, id, [](const LangString& e, uint32_t v) { return e.id < v; });
    return found != end && found->id == id ? found->text : nullptr;
  }
};

namespace {

// The lock covers the map, the use counts and the reading of texts. Each library sits behind a
// unique_ptr, so its address stays valid as a handle while the map changes.
struct Registry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<LanguageLibrary>> byFile;

  // Compares addresses only: a handle that was closed must not be read.
  bool IsOpen(const LanguageLibrary* lib) const {
    for (const auto& [file, open] : byFile) {
      if (open.get() == lib) return true;
    }
    return false;
  }
};

// The registry is never deleted, so it outlives the destructors of static objects that may still
// close a library at exit.
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // used from other libraries' unload work
  return *registry;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // Without this test the subtraction below would wrap for a text shorter than the suffix.
  if (text.size() < suffix.size()) return false;
  return strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// "LSLANG", "LSLANG.DLL" and "LSLANG.so" all name LSLANG.so; a name that
// could reach outside the plug-in folder names nothing.
std::optional<std::string> FileNameFor(const char* name) {
  if (name == nullptr) return std::nullopt;
  std::string_view base = name;
  if (base.empty() || base.find_first_of("/\\") != base.npos || base.find("..") != base.npos) {
    return std::nullopt;
  }
  if (EndsWithNoCase(base, ".dll")) {
    base.remove_suffix(4);
  } else if (base.size() > 3 && base.substr(base.size() - 3) == ".so") {
    base.remove_suffix(3);
  }
  // Catches ".DLL", which has nothing left once the suffix is cut.
  if (base.empty()) return std::nullopt;
  return std::string(base) + ".so";
}

std::unique_ptr<LanguageLibrary> Load(const std::string& file, int& error) {
  std::string path = platform::JoinPath(platform::PluginDir(), file);
  if (!platform::FileExists(path)) {
    error = ENOENT;
    return nullptr;
  }
  // From here on each failure means the file exists but is not usable, so the code is set once and
  // cleared at the end.
  error = ENOEXEC;
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
  // function name that all language libraries share out of the global scope.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  auto tableFn = reinterpret_cast<LanguageStringTableFn>(dlsym(module, "LanguageStringTable"));
  uint32_t count = 0;
  const LangString* entries = tableFn ? tableFn(&count) : nullptr;
  if (tableFn == nullptr || (entries == nullptr && count != 0)) {
    dlclose(module);
    return nullptr;
  }
  auto lib = std::make_unique<LanguageLibrary>();
  lib->file = file;
  lib->module = module;
  lib->entries = entries;
  lib->count = count;
  auto byId = [](const LangString& a, const LangString& b) { return a.id < b.id; };
  if (!std::is_sorted(entries, entries + count, byId)) {
    lib->sortedCopy.assign(entries, entries + count);
    // A stable sort keeps entries with the same id in table order, so Find gives the first of
    // them.
    std::stable_sort(lib->sortedCopy.begin(), lib->sortedCopy.end(), byId);
    lib->entries = lib->sortedCopy.data();
  }
  error = 0;
  return lib;
}

}  // namespace

extern "C" {

HLANG OpenLanguageLibrary(const char* name, void* /*ownInstance*/, int* out) {
  int error = EINVAL;
  HLANG result = nullptr;
  if (std::optional<std::string> file = FileNameFor(name)) {
    Registry& r = TheRegistry();
    // Held through Load as well, so two threads opening the same name cannot load it twice.
    std::lock_guard guard(r.lock);
    auto found = r.byFile.find(*file);
    if (found != r.byFile.end()) {
      result = found->second.get();
      error = 0;
    } else if (std::unique_ptr<LanguageLibrary> lib = Load(*file, error)) {
      result = lib.get();
      r.byFile.emplace(*file, std::move(lib));
    }
    if (result != nullptr) ++result->uses;
  }
  if (out != nullptr) *out = error;
  return result;
}

int CloseLanguageLibrary(HLANG lib, void* /*ownInstance*/) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // IsOpen comes first, so the count of a closed handle is not touched. With two uses, the first
  // close leaves 1 and returns 0, and the second goes on to unload.
  if (!r.IsOpen(lib) || --lib->uses > 0) return 0;
  // Saved now because the erase destroys the object that holds it.
  void* module = lib->module;
  r.byFile.erase(lib->file);  // lib is gone from here on
  dlclose(module);
  return 1;
}

int LoadLanguageString(HLANG lib, uint32_t id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  Registry& r = TheRegistry();
  // Held until the copy is done, so another thread cannot unload the text meanwhile.
  std::lock_guard guard(r.lock);
  if (!r.IsOpen(lib)) return 0;
  const char* text = lib->Find(id);
  if (text == nullptr) return 0;
  // One byte is kept for the NUL: a 9-character text with size 4 gives min(9, 3) = 3.
  size_t length = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

}  // extern "C"

namespace vorncmn {

// Gives back a copy made under the lock, so the result stays valid after the library is closed.
std::string LoadString(HLANG lib, uint32_t id) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  if (!r.IsOpen(lib)) return {};
  const char* text = lib->Find(id);
  return text ? text : "";
}

}  // namespace vorncmn
