/*
 * Maps a mail library's name to a file, loads it and looks up its functions. A fake table set by a
 * test is asked first at each load; a library found there gets a marker handle and answers lookups
 * from the table instead of the loader.
 */
#include "conduits/mail/adapters/mail_library.h"

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstdio>

#include "platform/files/paths.h"

namespace {

std::atomic<const MailLibrary::FakeTable*> fakeTable{nullptr};

// Any non-null handle marks a fake library as loaded.
void* const kFakeHandle = reinterpret_cast<void*>(&fakeTable);

}  // namespace

std::string MailLibrary::PathOf(std::string_view name) {
  std::string file = platform::NormalizeSeparators(name);
  // The ending is compared without regard to case: "Kernel32.Dll" gives "Kernel32.so", and a name
  // without it just gains ".so".
  if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0) {
    file.resize(file.size() - 4);
  }
  file += ".so";
  if (file.find('/') != std::string::npos) return file;
  return platform::JoinPath(platform::PluginDir(), file);
}

bool MailLibrary::Load(std::string_view name) {
  // An earlier library goes first, so a failed load leaves nothing loaded.
  Free();
  const std::string path = PathOf(name);
  if (const FakeTable* table = fakeTable.load()) {
    auto it = table->find(platform::BaseName(path));
    if (it != table->end()) {
      // This points into the test's table, which must outlive the loaded library.
      fake_ = &it->second;
      handle_ = kFakeHandle;
      return true;
    }
  }
  // A path with a '/' is never searched for: dlopen takes it as it stands.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) std::fprintf(stderr, "tandry mail: %s\n", dlerror());
  return handle_ != nullptr;
}

void MailLibrary::Free() {
  // The marker handle did not come from dlopen and must not reach dlclose.
  if (handle_ != nullptr && fake_ == nullptr) dlclose(handle_);
  handle_ = nullptr;
  fake_ = nullptr;
}

void* MailLibrary::Find(const char* symbol) const {
  if (handle_ == nullptr || symbol == nullptr) return nullptr;
  if (fake_ != nullptr) {
    auto it = fake_->find(symbol);
    return it == fake_->end() ? nullptr : it->second;
  }
  return dlsym(handle_, symbol);
}

void MailLibrary::SetFakeTableForTest(const FakeTable* table) {
  fakeTable.store(table);
}
