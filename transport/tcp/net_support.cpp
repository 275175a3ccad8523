/*
 * Gathers the socket options, address conversions, clock and log calls that the network code
 * shares. Two process-wide atomics hold its state: a pointer to replacement timings and a count of
 * blocking waits. BlockingPoll raises the count through a BlockingCallScope for its whole wait and
 * takes its slice from the current timings, so code run by its message pump can learn from
 * BlockingCallInProgress that a wait is under way.
 */
#include "transport/tcp/net_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/msgloop/message_loop.h"
#include "suite/tdlog/tdlog.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/socket_errors.h"

namespace linkserv::net {
namespace {

// A count, not a flag: scopes may nest or overlap, and it stays above zero until the last one
// ends.
std::atomic<int> gBlockingCalls{0};
std::atomic<const NetTimings*> gTimings{nullptr};
const NetTimings kDefaultTimings;

}  // namespace

const NetTimings& Timings() {
  const NetTimings* t = gTimings.load();
  return t != nullptr ? *t : kDefaultTimings;
}

// Stores only the pointer, so the object must outlive its time in force. Passing the returned
// pointer back restores the earlier state.
const NetTimings* SetTimingsForTest(const NetTimings* timings) {
  return gTimings.exchange(timings);
}

uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CloseSocket(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetLingerZero(int fd) {
  // On with a zero timeout: close() then drops unsent data and resets the connection.
  linger l{1, 0};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

void SetNoDelay(int fd) {
  // Blocks go out as two writes; without this the second one can wait for a
  // delayed acknowledgement.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int LastSocketError() {
  return SocketErrorFromErrno(errno);
}

std::string DottedText(uint32_t addressNet) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{addressNet};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool ParseDotted(const char* text, uint32_t* addressNet) {
  in_addr a{};
  if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
  *addressNet = a.s_addr;
  return true;
}

bool IsLoopback(uint32_t addressNet) {
  return (ntohl(addressNet) >> 24) == 127;
}

std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

void SetFieldText(char* field, size_t size, const std::string& text) {
  // size includes the NUL and must be at least 1; with size 4, "abcdef" is stored as "abc".
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

sockaddr_in MakeAddress(uint32_t addressNet, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = addressNet;
  a.sin_port = htons(port);
  return a;
}

BlockingCallScope::BlockingCallScope() {
  ++gBlockingCalls;
}
BlockingCallScope::~BlockingCallScope() {
  --gBlockingCalls;
}
bool BlockingCallInProgress() {
  return gBlockingCalls.load() > 0;
}

int BlockingPoll(pollfd* fds, nfds_t count, uint64_t deadlineMs) {
  BlockingCallScope blocking;
  for (;;) {
    platform::MessageLoop::Current().Pump(1);
    uint64_t now = NowMs();
    if (now >= deadlineMs) return 0;
    // The minimum is taken in 64 bits before the cast, so even a deadline of UINT64_MAX gives one
    // ordinary slice.
    int slice = static_cast<int>(std::min<uint64_t>(deadlineMs - now, Timings().sliceMs));
    int ready = poll(fds, count, slice);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return ready;
  }
}

void NetLog(uint32_t textId, const std::vector<platform::FormatArg>& args) {
  if ((GetDebugLevel() & kDebugConnection) == 0) return;
  LogAddFormattedEntry(kLogPlain, 1, "%s", linkserv::FormatText(textId, args).c_str());
}

void NetLogText(const std::string& text) {
  if ((GetDebugLevel() & kDebugConnection) == 0) return;
  LogAddFormattedEntry(kLogPlain, 1, "%s", text.c_str());
}

}  // namespace linkserv::net
