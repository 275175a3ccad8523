// A mail system's library, loaded by the name the conduit knows it by
// ("Mapi32.dll", "vim32.dll", "Kernel32.Dll"): the same name with ".so" in
// place of ".dll", from the installation's plug-in folder and nowhere else
// (never the current folder, never the loader's search path). A name that
// holds a folder is taken as a path, with the same ending mapped. Free
// unloads it.
#pragma once

#include <map>
#include <string>
#include <string_view>

class MailLibrary {
 public:
  MailLibrary() = default;
  ~MailLibrary() { Free(); }
  MailLibrary(const MailLibrary&) = delete;
  MailLibrary& operator=(const MailLibrary&) = delete;

  // False when the file is missing or does not load.
  bool Load(std::string_view name);
  void Free();
  bool loaded() const { return handle_ != nullptr; }
  // Null when the library is not loaded or lacks the function.
  void* Find(const char* symbol) const;
  template <class Fn>
  Fn Function(const char* symbol) const {
    return reinterpret_cast<Fn>(Find(symbol));
  }

  // The file a name maps to.
  static std::string PathOf(std::string_view name);

  // Test seam: while set, every Load of a library named in the table (by
  // its mapped file name, e.g. "vim32.so") succeeds without a file and its
  // functions come from the table; other names load as usual. Null ends it.
  using FakeTable = std::map<std::string, std::map<std::string, void*>>;
  static void SetFakeTableForTest(const FakeTable* table);

 private:
  void* handle_ = nullptr;
  const std::map<std::string, void*>* fake_ = nullptr;
};
