/*
 * Turns the fixed-size fields of a NetSyncBlock into a short name to display, a host text to
 * connect with, and a HostInfoType record.
 */
#include "manager/app/primary_pc.h"

#include <algorithm>
#include <cstring>

namespace app {
namespace {

// The handheld's fields need not end in a zero.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
void CopyField(char (&to)[N], const std::string& text, size_t most) {
  // N - 1 keeps room for the closing zero, whatever the caller allows: a 25-character address is
  // cut to 20, or shorter if the field is smaller.
  const size_t length = std::min({text.size(), most, N - 1});
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

}  // namespace

std::string PrimaryDisplayName(const NetSyncBlock& info) {
  const std::string name = FieldText(info.hostName);
  // "pc7.office" gives "pc7"; without a full stop find returns npos and the whole name stays.
  return name.substr(0, name.find('.'));
}

std::string PrimaryHostText(const NetSyncBlock& info) {
  const std::string name = FieldText(info.hostName);
  return name.empty() || name == "!!" ? FieldText(info.hostAddress) : name;
}

HostInfoType PrimaryHostRecord(const NetSyncBlock& info) {
  HostInfoType host{};
  CopyField(host.hostName, FieldText(info.hostName), 255);
  CopyField(host.address, FieldText(info.hostAddress), 20);
  CopyField(host.subnetMask, FieldText(info.subnetMask), 20);
  return host;
}

}  // namespace app
