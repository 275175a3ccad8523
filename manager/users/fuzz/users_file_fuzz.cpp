// Arbitrary users.dat contents: the decoder never reads out of bounds, and
// whatever it accepts is written and read back to the same accounts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "manager/users/user_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  users::Accounts accounts;
  std::string error;
  bool ok = users::DecodeUsers(bytes, accounts, error);
  if (ok != error.empty()) std::abort();  // a fault always says why, success never

  std::string written;
  if (!users::EncodeUsers(accounts, written)) std::abort();
  users::Accounts again;
  if (!users::DecodeUsers(written, again, error)) std::abort();
  if (again.size() != accounts.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i) {
    if (!(*again[i] == *accounts[i])) std::abort();
  }
  return 0;
}
