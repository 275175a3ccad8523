// Resolution of a host name: ask the recorded address, then the subnet, then
// name service, then the usual subnet broadcasts.
#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

#include "transport/tcp/host_lookup.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/vnrp.h"
#include "transport/tcp/vnrp_wire.h"

using namespace linkserv;

namespace {

// UDP may lose datagrams, so each query goes out several times; all copies carry the same
// sequence, and an answer to any one of them will do.
constexpr int kSendsPerQuery = 3;
// Masks tried around the recorded address when the record has none.
constexpr uint32_t kGuessedMasks[] = {0xFFFFFF00, 0xFFFFFF80, 0xFFFFFFC0, 0xFFFFFFE0, 0xFFFFFFF0};

// Shared by all resolutions in the process, so two queries in a row differ in their sequence. It
// wraps from 255 to 0.
std::atomic<uint8_t> gSequence{0};

// Replaces the recorded address and mask with those from the answer. NameService sets only the
// address, so a mask text already in the record stays as it was.
void WriteAnswer(HostInfoType* host, uint32_t addressNet, uint32_t maskNet) {
  net::SetFieldText(host->address, sizeof host->address, net::DottedText(addressNet));
  net::SetFieldText(host->subnetMask, sizeof host->subnetMask, net::DottedText(maskNet));
}

// One query, sent three times; waits for the answer to this very query.
bool Query(int fd, uint32_t destinationNet, uint32_t recordedNet, uint32_t maskNet,
           const std::string& name, HostInfoType* host) {
  uint8_t sequence = ++gSequence;
  std::vector<uint8_t> query = vnrp::EncodeQuery(sequence, recordedNet, maskNet, name);
  // EncodeQuery cuts the name in the same way, so an answer can only echo the cut name; comparing
  // with the full one would never match a longer name.
  std::string asked = name.substr(0, vnrp::kMaxName);
  sockaddr_in to = net::MakeAddress(destinationNet, vnrp::QueryPort());
  for (int i = 0; i < kSendsPerQuery; ++i) {
    sendto(fd, query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  }
  // One deadline covers the whole wait, so unrelated datagrams cannot prolong it.
  uint64_t deadline = net::NowMs() + net::SecondsMs(net::kVnrpAnswerSeconds);
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    if (net::BlockingPoll(&pfd, 1, deadline) <= 0) return false;
    uint8_t datagram[vnrp::kMaxDatagram];
    ssize_t n = recv(fd, datagram, sizeof datagram, MSG_DONTWAIT);
    if (n < 0) {
      // Poll can report a socket on which recv then finds nothing; the loop waits again until the
      // same deadline.
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    std::optional<vnrp::Datagram> answer = vnrp::Decode(datagram, static_cast<size_t>(n));
    // Only the answer to this query counts: any host can send datagrams here.
    if (!answer || answer->type != vnrp::kAnswer || answer->sequence != sequence ||
        strcasecmp(answer->name.c_str(), asked.c_str()) != 0) {
      continue;
    }
    WriteAnswer(host, answer->addressNet, answer->maskNet);
    return true;
  }
}

bool NameService(const std::string& name, HostInfoType* host) {
  std::optional<host::HostEntry> entry = host::Lookup().ByName(name);
  if (!entry || entry->addresses.empty()) return false;
  net::SetFieldText(host->address, sizeof host->address, net::DottedText(entry->addresses[0]));
  return true;
}

bool QueryAll(int fd, uint32_t recordedNet, std::optional<uint32_t> maskNet,
              const std::string& name, HostInfoType* host) {
  if (Query(fd, recordedNet, recordedNet, maskNet.value_or(0), name, host)) return true;
  if (maskNet && Query(fd, recordedNet | ~*maskNet, recordedNet, *maskNet, name, host)) {
    return true;
  }
  if (NameService(name, host)) return true;
  // With a known mask the subnet's broadcast address has been asked already, so there is nothing
  // to guess.
  if (maskNet) return false;
  // For a recorded address ending in .5 the broadcasts tried end in .255, .127, .63, .31 and .15.
  // Each one that stays silent costs a full answer wait.
  for (uint32_t mask : kGuessedMasks) {
    uint32_t maskNetGuess = htonl(mask);
    if (Query(fd, recordedNet | ~maskNetGuess, recordedNet, maskNetGuess, name, host)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ResolveHost(HostInfoType* host) {
  if (host == nullptr) return false;
  std::string name = net::FieldText(host->hostName, sizeof host->hostName);
  if (name.empty()) return false;
  std::string addressText = net::FieldText(host->address, sizeof host->address);
  uint32_t recordedNet = 0;
  if (addressText.empty() || !net::ParseDotted(addressText.c_str(), &recordedNet)) {
    // Without a usable recorded address there is no destination for a query, so only name service
    // is left.
    return NameService(name, host);
  }
  std::optional<uint32_t> maskNet;
  std::string maskText = net::FieldText(host->subnetMask, sizeof host->subnetMask);
  uint32_t parsed = 0;
  if (!maskText.empty() && net::ParseDotted(maskText.c_str(), &parsed)) maskNet = parsed;

  // From here on there must be no early return: each path has to reach ReopenResponderSocket, or
  // this PC would stop answering queries.
  vnrp::CloseResponderSocket();
  bool found = false;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    int on = 1;
    // Without this option the system refuses to send to the broadcast addresses that QueryAll
    // uses.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    found = QueryAll(fd, recordedNet, maskNet, name, host);
    net::CloseSocket(fd);
  } else {
    // No query can go out; name service is still worth asking.
    found = NameService(name, host);
  }
  vnrp::ReopenResponderSocket();
  return found;
}
