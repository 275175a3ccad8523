// This PC's identity: TransGetHostInfo, TransIsSameHost and the probe of the
// local address.
#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/settings/settings_store.h"
#include "transport/linkserv.h"
#include "transport/tcp/host_lookup.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace linkserv::host {
namespace {

constexpr size_t kMaxExamined = 8;

// Answers from the system's resolver and routing. It is the default behind the HostLookup
// interface, which lets a test supply its own names and addresses.
class SystemLookup : public HostLookup {
 public:
  std::optional<std::string> LocalName() override {
    // The buffer starts as zeros and gethostname is told of one byte less, so the name is
    // terminated even if it was cut short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
  }

  std::optional<HostEntry> ByName(const std::string& name) override {
    hostent entry{};
    hostent* found = nullptr;
    int herr = 0;
    std::vector<char> work(8192);
    // ERANGE means the work buffer was too small for the answer, so it is doubled, from 8192 to
    // 16384 and so on, and the query repeated.
    while (gethostbyname_r(name.c_str(), &entry, work.data(), work.size(), &found, &herr) ==
           ERANGE) {
      work.resize(work.size() * 2);
    }
    // Only IPv4 entries pass. The copying of four bytes per address below depends on this check.
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4) {
      return std::nullopt;
    }
    // The entry's pointers lead into the work buffer, which ends with this method, so names and
    // addresses are copied out.
    HostEntry out;
    out.officialName = found->h_name != nullptr ? found->h_name : "";
    for (char** a = found->h_aliases; a != nullptr && *a != nullptr; ++a) {
      out.aliases.emplace_back(*a);
    }
    for (char** a = found->h_addr_list; a != nullptr && *a != nullptr; ++a) {
      uint32_t address;
      // The bytes are copied as they are, so the addresses stay in network order throughout.
      std::memcpy(&address, *a, 4);
      out.addresses.push_back(address);
    }
    return out;
  }

  uint32_t ProbeAddress() override { return ProbeLocalAddress(); }
};

SystemLookup gSystemLookup;
HostLookup* gLookup = &gSystemLookup;

// A missing setting comes back as empty text, which the callers take as "not set".
std::string ManagerText(const char* name) {
  return platform::SettingsStore::ForCurrentUser().GetText(ManagerSettingsKey(), name, "");
}

}  // namespace

HostLookup& Lookup() {
  return *gLookup;
}

// Null brings back the system lookup, so gLookup is never null. The object is not owned and must
// outlive its use here.
void SetLookupForTest(HostLookup* lookup) {
  gLookup = lookup != nullptr ? lookup : &gSystemLookup;
}

std::optional<uint32_t> ChooseLocalAddress(const std::vector<uint32_t>& addresses,
                                           std::optional<uint32_t> preferred) {
  std::optional<uint32_t> chosen;
  int64_t best = 0;
  for (size_t i = 0; i < addresses.size() && i < kMaxExamined; ++i) {
    uint32_t a = addresses[i];
    if (net::IsLoopback(a)) continue;
    if (!preferred) return a;
    // Both sides go to host order first, since a difference of network-order values would not
    // reflect how near two addresses are.
    int64_t distance = std::llabs(static_cast<int32_t>(ntohl(a) - ntohl(*preferred)));
    if (!chosen || distance < best) {
      chosen = a;
      best = distance;
    }
  }
  return chosen;
}

}  // namespace linkserv::host

using namespace linkserv;

// The static string keeps the returned pointer valid for later calls.
const char* ManagerSettingsKey() {
  static const std::string key = std::string(platform::kSuiteKey) + "\\Tandry Manager";
  return key.c_str();
}

// Returns the local address the system would use to reach the configured remote one, in network
// order. 0 stands for every failure: a setting that is no dotted address, no socket, or no route.
uint32_t ProbeLocalAddress() {
  std::string text = platform::SettingsStore::ForCurrentUser().GetText(
      ManagerSettingsKey(), kProbeAddressValue, kProbeAddressDefault);
  uint32_t remote = 0;
  if (!net::ParseDotted(text.c_str(), &remote)) return 0;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Connecting a datagram socket only picks the route; nothing is sent.
  sockaddr_in to = net::MakeAddress(remote, kProbePort);
  sockaddr_in local{};
  socklen_t size = sizeof local;
  uint32_t result = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    result = local.sin_addr.s_addr;
  }
  ::close(fd);
  return result;
}

// Fills the record in steps. The host name may already be written when the call ends with
// TRANS_ERR_SEQUENCE for want of an address, while the address and mask are written only on
// success. The mask field is left as the caller had it when no mask is set.
extern "C" int32_t TransGetHostInfo(HostInfoType* info) {
  if (info == nullptr) return TRANS_ERR_BAD_STATE;
  CTransportTCP network;
  if (int32_t result = network.Reset(); result != 0) return result;

  std::optional<uint32_t> preferred;
  uint32_t parsed = 0;
  std::string preferredText = host::ManagerText("IPAddress");
  // Text that is no dotted address counts as no preference and does not fail the call.
  if (!preferredText.empty() && net::ParseDotted(preferredText.c_str(), &parsed)) {
    preferred = parsed;
  }

  std::optional<uint32_t> chosen;
  if (std::optional<std::string> name = host::Lookup().LocalName()) {
    net::SetFieldText(info->hostName, sizeof info->hostName, *name);
    if (!name->empty()) {
      if (std::optional<host::HostEntry> entry = host::Lookup().ByName(*name)) {
        // The resolver's official name replaces the plain host name written above, which remains
        // if the lookup finds nothing.
        net::SetFieldText(info->hostName, sizeof info->hostName, entry->officialName);
        chosen = host::ChooseLocalAddress(entry->addresses, preferred);
      }
    }
  }
  if (!chosen) {
    // Any usable probed address will do; only none and loopback are refused.
    uint32_t probed = host::Lookup().ProbeAddress();
    if (probed != 0 && !net::IsLoopback(probed)) chosen = probed;
  }
  if (!chosen) return TRANS_ERR_SEQUENCE;

  net::SetFieldText(info->address, sizeof info->address, net::DottedText(*chosen));
  std::string mask = host::ManagerText("SubnetMask");
  if (!mask.empty()) net::SetFieldText(info->subnetMask, sizeof info->subnetMask, mask);
  return 0;
}

// Compares in order of cost: the local name first, then what the resolver knows of it. Dotted text
// is compared with addresses, other text with names, ignoring case.
extern "C" bool TransIsSameHost(char* nameOrAddress) {
  if (nameOrAddress == nullptr || nameOrAddress[0] == '\0') return false;
  CTransportTCP network;
  if (network.Reset() != 0) return false;
  uint32_t address = 0;
  bool dotted = net::ParseDotted(nameOrAddress, &address);

  std::optional<std::string> name = host::Lookup().LocalName();
  if (!name || name->empty()) {
    if (!dotted) return false;
    uint32_t probed = host::Lookup().ProbeAddress();
    return probed != 0 && probed == address;
  }
  // Stands before the lookup so that the PC's own name matches even when it cannot be resolved.
  if (strcasecmp(nameOrAddress, name->c_str()) == 0) return true;

  std::optional<host::HostEntry> entry = host::Lookup().ByName(*name);
  if (!entry) return false;
  if (dotted) {
    // Looks at no more than the first eight addresses. Unlike the choice of a local address, this
    // does not skip loopback entries.
    for (size_t i = 0; i < entry->addresses.size() && i < 8; ++i) {
      if (entry->addresses[i] == address) return true;
    }
    return false;
  }
  if (strcasecmp(nameOrAddress, entry->officialName.c_str()) == 0) return true;
  // Aliases are tried last, again only the first eight.
  for (size_t i = 0; i < entry->aliases.size() && i < 8; ++i) {
    if (strcasecmp(nameOrAddress, entry->aliases[i].c_str()) == 0) return true;
  }
  return false;
}
