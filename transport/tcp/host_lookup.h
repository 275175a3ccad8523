// What the host-identity code asks of the system: this PC's name, name
// service, and the probe of the local address. Tests put their own in place,
// so that no test depends on the machine's names or sends a name query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linkserv::host {

struct HostEntry {
  std::string officialName;
  std::vector<std::string> aliases;
  std::vector<uint32_t> addresses;  // network order
};

class HostLookup {
 public:
  virtual ~HostLookup() = default;
  virtual std::optional<std::string> LocalName() = 0;
  virtual std::optional<HostEntry> ByName(const std::string& name) = 0;
  virtual uint32_t ProbeAddress() = 0;
};

HostLookup& Lookup();
void SetLookupForTest(HostLookup* lookup);  // null = the system's

// This PC's address among the first 8 of a lookup, loopback skipped: the first,
// or the nearest to the preferred one (signed 32-bit distance in host order,
// the first of equals).
std::optional<uint32_t> ChooseLocalAddress(const std::vector<uint32_t>& addresses,
                                           std::optional<uint32_t> preferred);

}  // namespace linkserv::host
