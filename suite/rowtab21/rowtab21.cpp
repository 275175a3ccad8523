/*
 * Maps table class names to factories, so that a table file can be opened as the class it names.
 * CreateTableFromFile reads that name from the file, builds an empty table through the registry
 * and lets the table load itself. A class must therefore be registered, for the library's own ones
 * by InitTables5DLL, before its files can be opened. One mutex guards the registry.
 */
#include "suite/rowtab21/rowtab21.h"

#include <map>
#include <mutex>

#include "suite/rowtab21/rowtab_store.h"

namespace {
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, TableFactory>& Registry() {
  static std::map<std::string, TableFactory> classes;
  return classes;
}
}  // namespace

extern "C" const char* Rowtab21Identify() {
  return "rowtab21 record tables";
}

void RegisterTableClass(const std::string& className, TableFactory factory) {
  std::lock_guard lock(RegistryMutex());
  Registry()[className] = factory;
}

std::unique_ptr<CBaseTable> CreateTableByName(const std::string& className) {
  // The factory is copied out and run after the lock is released, so it may call the registry
  // itself without deadlock.
  TableFactory factory = nullptr;
  {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(className);
    if (it != Registry().end()) factory = it->second;
  }
  return factory ? factory() : nullptr;
}

int32_t CreateTableFromFile(const std::string& path, std::unique_ptr<CBaseTable>& out) {
  out.reset();
  std::string name;
  if (int32_t rc = TableStore::ReadClassName(path, name)) return rc;
  auto table = CreateTableByName(name);
  if (!table) return kRowtabForeignFile;
  if (int32_t rc = table->OpenFrom(path, 0)) return rc;
  // Handed over only after a successful load; every earlier return leaves out null.
  out = std::move(table);
  return 0;
}

int32_t InitTables5DLL() {
  RegisterTableClass("CBaseTable", [] { return std::make_unique<CBaseTable>(0); });
  RegisterTableClass(
      "CToDoTable", []() -> std::unique_ptr<CBaseTable> { return std::make_unique<CToDoTable>(); });
  RegisterTableClass(CExpenseTable::kClassName,
                     [] { return std::unique_ptr<CBaseTable>(new CExpenseTable()); });
  return 0;
}
