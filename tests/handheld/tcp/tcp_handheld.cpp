/*
 * Plays the handheld's end of a TCP session on its own thread, with a UDP side socket for
 * keep-alives. After ConnectTo() and Start(), Run() sends the wakeup, then reads a six-byte header
 * and its data per block, passing them to the handshake until that completes and to the command
 * handler afterwards. Blocking waits mostly go through Wait(), which also sends and counts
 * keep-alives. End() records the reason and throws, so any depth of the session unwinds to Run().
 * The session thread fills the report without a lock, so it is read through Join().
 */
#include "tests/handheld/tcp/tcp_handheld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/handheld/tcp/tcp_link_bytes.h"

namespace handheld {
namespace {

using namespace tcplink;

// Announced by the oversized-header fault, with no data sent behind it.
constexpr uint32_t kOversizedLength = 0x7FFFFFF0;
constexpr uint32_t kLargestBlock = 16u << 20;

// The steady clock keeps deadlines unaffected by changes to the system time.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TcpHandheld::TcpHandheld(CommandHandler handler, TcpHandheldOptions options)
    : handler_(std::move(handler)), options_(options) {}

// The session thread uses both descriptors until it is joined, so they are closed last.
TcpHandheld::~TcpHandheld() {
  Stop();
  Join();
  if (tcp_ >= 0) close(tcp_);
  if (side_ >= 0) close(side_);
}

// On failure the sockets opened so far stay in the members, and the destructor closes them.
bool TcpHandheld::ConnectTo(const std::string& address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
  tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (tcp_ < 0 || connect(tcp_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
  int on = 1;
  setsockopt(tcp_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Milliseconds are split into seconds and microseconds: 2500 becomes 2 and 500000. This limit
  // applies to the blocking recv() in ReadExact().
  timeval patience{options_.ioTimeoutMs / 1000, (options_.ioTimeoutMs % 1000) * 1000};
  setsockopt(tcp_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  // The side socket sits on the connection's own local address.
  sockaddr_in local{};
  socklen_t size = sizeof local;
  getsockname(tcp_, reinterpret_cast<sockaddr*>(&local), &size);
  // Port 0 lets the kernel choose a free UDP port, which the preferences reply later reads back
  // and announces.
  local.sin_port = 0;
  side_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  return side_ >= 0 && bind(side_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

void TcpHandheld::Start() {
  thread_ = std::thread([this] { Run(); });
}

TcpHandheldReport TcpHandheld::Join() {
  if (thread_.joinable()) thread_.join();
  report_.alivesReceived = alives_.load();
  return report_;
}

void TcpHandheld::Stop() {
  // Shutting the connection down wakes the session wherever it waits.
  stopping_ = true;
  // The lock keeps CloseAbruptly() from closing the descriptor between the check and the shutdown,
  // when its number could already belong to another file.
  std::lock_guard lock(tcpLock_);
  if (tcp_ >= 0) shutdown(tcp_, SHUT_RDWR);
}

// Does not return. A stop takes precedence over the given reason, because the shutdown it causes
// would otherwise be reported as the desktop closing.
void TcpHandheld::End(const std::string& why) {
  report_.end = stopping_ ? "stopped" : why;
  throw Ended{};
}

void TcpHandheld::Run() {
  try {
    if (tcp_ < 0) End("not connected");
    if (stopping_) End("stopped");
    SendWakeup();
    for (;;) {
      uint8_t raw[6];
      ReadExact(raw, sizeof raw);
      Header h = ParseHeader(raw);
      switch (h.kind & 0x0F) {
        case kKindData:
          break;
        case kKindDisconnect:
          report_.disconnectBlockReceived = true;
          End("disconnect block");
        case kKindCancel:
        case kKindAbort:
          // Control blocks are only recorded; their length is not used, and the next six bytes are
          // read as a new header.
          report_.controlBlocks.push_back(h.kind);
          continue;
        default:
          continue;  // no data follows other kinds
      }
      // Checked before the resize, so a wild length cannot cause a huge allocation.
      if (h.length > kLargestBlock) End("oversized block from the desktop");
      // One buffer for every block: a long session allocates nothing per block.
      block_.resize(h.length);
      if (h.length > 0) ReadExact(block_.data(), block_.size());
      if (report_.handshakeDone) {
        OnCommand(h.id, block_);
      } else {
        OnHandshakeMessage(h.id, block_);
      }
    }
  } catch (const Ended&) {
  }
  // The descriptor stays open until destruction, so the shutdown is what tells the desktop that
  // the session is over. After an abrupt close tcp_ is -1 and this is skipped.
  if (tcp_ >= 0) shutdown(tcp_, SHUT_RDWR);
}

// The command number matters only at the command step: a fault set for command 3 gives null for
// commands 1 and 2.
const TcpFaultHook* TcpHandheld::FaultAt(TcpStep step, int command) const {
  const TcpFaultHook& f = options_.fault;
  if (f.fault == TcpFault::kNone || f.step != step) return nullptr;
  if (step == TcpStep::kCommand && f.command != command) return nullptr;
  return &f;
}

// True means the fault took the place of the normal answer, and the caller must send nothing more.
// False means the answer still goes out, possibly already altered by the caller.
bool TcpHandheld::ApplyCommonFault(TcpFault fault, uint8_t id) {
  switch (fault) {
    case TcpFault::kClose:
      CloseAbruptly();
      End("fault");
    case TcpFault::kStopAnswering:
      // Incoming bytes are read and dropped, so the desktop's writes do not stall; the loop ends
      // only through End().
      for (;;) {
        uint8_t sink[256];
        Wait(-1);
        ssize_t n = recv(tcp_, sink, sizeof sink, 0);
        if (n <= 0) End("desktop closed");
      }
    case TcpFault::kSendAbort:
      Send(HeaderBytes(kKindAbort | kControl, id, 0));
      return true;
    case TcpFault::kSendCancel:
      Send(HeaderBytes(kKindCancel | kControl, 0, 0));
      return false;
    case TcpFault::kShortHeader:
      // Three bytes of a six-byte header, then the connection is reset.
      Send(Bytes{kKindData, id, 0x00});
      CloseAbruptly();
      End("fault");
    case TcpFault::kOversizedHeader:
      Send(HeaderBytes(kKindData, id, kOversizedLength));
      ApplyCommonFault(TcpFault::kStopAnswering, id);
      return true;
    case TcpFault::kEmptyBlock:
      Send(HeaderBytes(kKindData, id, 0));
      return true;
    case TcpFault::kDelay:
      // With forData false, arriving TCP data does not cut the delay short, and due keep-alives
      // still go out.
      Wait(options_.fault.delayMs, false);
      return false;
    default:
      return false;
  }
}

void TcpHandheld::SendWakeup() {
  const TcpFaultHook* f = FaultAt(TcpStep::kWakeup);
  Bytes arg = WakeupArg(options_.wakeupVersion, options_.directCradle);
  uint8_t command = kWakeup | kReply;
  if (f != nullptr) {
    if (f->fault == TcpFault::kWrongCommand) command = kPreferences | kReply;
    if (f->fault == TcpFault::kBadArgument) arg.resize(6);
    if (ApplyCommonFault(f->fault, 0xFF)) return;
  }
  Send(DataBlock(0xFF, Message(command, 0, arg)));
}

void TcpHandheld::OnHandshakeMessage(uint8_t id, const Bytes& data) {
  std::optional<ParsedMessage> m = ParseMessage(data);
  // The reply bit is masked off, and a message that cannot be parsed counts as command 0.
  uint8_t command = m ? static_cast<uint8_t>(m->command & 0x7F) : 0;
  if (command == kAbort) {
    report_.abortMessageReceived = true;
    report_.abortArg = m->arg.value_or(Bytes{});
    Send(DataBlock(id, PlainReply(kAbort | kReply, m->arg && m->arg->size() == 6 ? 0 : 4)));
    return;
  }
  if (command == kPreferences) {
    report_.preferencesArg = m->arg.value_or(Bytes{});
    // Bytes 16 to 21 hold the desktop's side address and port in network order, copied as they
    // are. With any other argument size they stay unknown, which keeps keep-alives off and the
    // handshake from completing.
    if (report_.preferencesArg.size() == 36) {
      std::memcpy(deskSide_, &report_.preferencesArg[16], 6);
      deskSideKnown_ = true;
    }
    sockaddr_in own{};
    socklen_t size = sizeof own;
    getsockname(side_, reinterpret_cast<sockaddr*>(&own), &size);
    Bytes reply =
        Message(kPreferences | kReply, 0, PreferencesReply(own.sin_addr.s_addr, own.sin_port));
    uint8_t replyId = id;
    if (const TcpFaultHook* f = FaultAt(TcpStep::kPreferences)) {
      if (f->fault == TcpFault::kWrongCommand) reply[0] = kComplete | kReply;
      if (f->fault == TcpFault::kBadArgument) {
        reply = Message(kPreferences | kReply, 0, Bytes(20, 0));
      }
      if (f->fault == TcpFault::kErrorReply) reply = PlainReply(kPreferences | kReply, 4);
      if (f->fault == TcpFault::kWrongId) replyId = static_cast<uint8_t>(id + 1);
      if (ApplyCommonFault(f->fault, id)) return;
    }
    Send(DataBlock(replyId, reply));
    return;
  }
  if (command == kComplete) {
    report_.completeArg = m->arg.value_or(Bytes{});
    Bytes reply = PlainReply(kComplete | kReply, report_.completeArg.size() == 32 ? 0 : 4);
    uint8_t replyId = id;
    const TcpFaultHook* f = FaultAt(TcpStep::kComplete);
    if (f != nullptr) {
      if (f->fault == TcpFault::kWrongCommand) reply[0] = kPreferences | kReply;
      if (f->fault == TcpFault::kErrorReply || f->fault == TcpFault::kBadArgument) {
        reply = PlainReply(kComplete | kReply, 4);
      }
      if (f->fault == TcpFault::kWrongId) replyId = static_cast<uint8_t>(id + 1);
      if (ApplyCommonFault(f->fault, id)) return;
    }
    Send(DataBlock(replyId, reply));
    // A handheld that broke its own answer does not count on the connection.
    bool broken =
        f != nullptr && (f->fault == TcpFault::kWrongId || f->fault == TcpFault::kWrongCommand);
    // Later blocks become commands only after an accepted answer; otherwise they are still treated
    // as handshake messages.
    if (!broken && reply[2] == 0 && reply[3] == 0 && deskSideKnown_) {
      sockaddr_in desk{};
      desk.sin_family = AF_INET;
      std::memcpy(&desk.sin_addr.s_addr, deskSide_, 4);
      std::memcpy(&desk.sin_port, deskSide_ + 4, 2);
      // Connecting a UDP socket sends nothing. It limits reception to the desktop's side port and
      // lets the kernel report that port as unreachable.
      connect(side_, reinterpret_cast<sockaddr*>(&desk), sizeof desk);
      report_.handshakeDone = true;
    }
    return;
  }
  report_.otherMessages.push_back(data.empty() ? 0 : data[0]);
  Send(DataBlock(id, PlainReply(static_cast<uint8_t>((data.empty() ? 0 : data[0]) | kReply), 2)));
}

void TcpHandheld::OnCommand(uint8_t id, const Bytes& data) {
  // Counted before the fault lookup, so the first command is number 1.
  int number = ++report_.commandCount;
  if (options_.keepCommands) report_.commands.push_back(data);
  uint8_t replyId = id;
  if (const TcpFaultHook* f = FaultAt(TcpStep::kCommand, number)) {
    if (f->fault == TcpFault::kWrongId) replyId = static_cast<uint8_t>(id + 1);
    if (f->fault == TcpFault::kErrorReply) {
      Send(DataBlock(id, PlainReply(kReply, 4)));
      return;
    }
    if (ApplyCommonFault(f->fault, id)) return;
  }
  Bytes reply = handler_ ? handler_(data) : Bytes{};
  // An empty result from the handler, or no handler at all, leaves the command unanswered.
  if (!reply.empty()) SendBlock(replyId, reply);
}

void TcpHandheld::Send(const Bytes& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // kill the process.
    ssize_t n = send(tcp_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) End("desktop closed");
    sent += static_cast<size_t>(n);
  }
}

// Sends header and data together without copying the data, resuming after partial writes. With a
// 6-byte header and 100 bytes of data, a first write of 50 leaves dataSent at 44 and one part of
// 56 bytes.
void TcpHandheld::SendBlock(uint8_t id, const Bytes& data) {
  Bytes header = HeaderBytes(kKindData, id, static_cast<uint32_t>(data.size()));
  size_t total = header.size() + data.size();
  size_t sent = 0;
  while (sent < total) {
    iovec parts[2];
    size_t count = 0;
    if (sent < header.size()) parts[count++] = {header.data() + sent, header.size() - sent};
    size_t dataSent = sent > header.size() ? sent - header.size() : 0;
    if (dataSent < data.size()) {
      parts[count++] = {const_cast<uint8_t*>(data.data()) + dataSent, data.size() - dataSent};
    }
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = count;
    ssize_t n = sendmsg(tcp_, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) End("desktop closed");
    sent += static_cast<size_t>(n);
  }
}

// Takes buffered bytes first. If 20 bytes arrive for a 6-byte header, 14 remain for the data; a
// 100-byte body takes those and reads the other 86 straight into out.
void TcpHandheld::ReadExact(uint8_t* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    if (inboxAt_ < inboxEnd_) {
      size_t n = std::min(length - got, inboxEnd_ - inboxAt_);
      std::memcpy(out + got, inbox_.data() + inboxAt_, n);
      inboxAt_ += n;
      got += n;
      continue;
    }
    if (got > 0) {
      // The rest of a block that has begun: let the kernel gather it.
      ssize_t n = recv(tcp_, out + got, length - got, MSG_WAITALL);
      if (n < 0 && errno == EINTR) continue;
      // This recv() runs outside Wait(), so no keep-alives go out meanwhile; EAGAIN here means the
      // socket's receive timeout expired.
      if (n < 0 && errno == EAGAIN) End("timed out");
      if (n <= 0) End("desktop closed");
      got += static_cast<size_t>(n);
      continue;
    }
    // The next block is usually still on its way: wait, then read what came.
    inboxAt_ = inboxEnd_ = 0;
    if (!Wait(options_.ioTimeoutMs)) End("timed out");
    ssize_t n = recv(tcp_, inbox_.data(), inbox_.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) End("desktop closed");
    inboxEnd_ = static_cast<size_t>(n);
  }
}

// Returns true once tcp_ has an event and false at the deadline; a negative ms sets no deadline.
bool TcpHandheld::Wait(int ms, bool forData) {
  int64_t until = ms >= 0 ? NowMs() + ms : -1;
  for (;;) {
    SendAliveIfDue();
    int64_t now = NowMs();
    int timeout = -1;
    if (until >= 0) timeout = static_cast<int>(std::max<int64_t>(0, until - now));
    if (options_.aliveIntervalMs > 0 && deskSideKnown_) {
      int toAlive =
          static_cast<int>(std::max<int64_t>(0, lastAliveMs_ + options_.aliveIntervalMs - now));
      // Wake for whichever comes first: with 1000 ms left and a keep-alive due in 300, poll() gets
      // 300 and the next round sends it.
      timeout = timeout < 0 ? toAlive : std::min(timeout, toAlive);
    }
    // A stop shuts tcp_ down, which wakes this wait too.
    pollfd fds[2] = {{forData || stopping_ ? tcp_ : -1, POLLIN, 0}, {side_, POLLIN, 0}};
    int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) End("poll failed");
    if (stopping_) End("stopped");
    // An error queued on the side socket (the desktop's side port gone) is
    // reported by poll() until it is read: read it with the datagrams.
    if (fds[1].revents & (POLLIN | POLLERR)) {
      uint8_t d[8];
      // The error limit keeps a socket that goes on failing from trapping the loop.
      for (int errors = 0; errors < 4;) {
        // MSG_TRUNC returns the datagram's full length, so a longer one cut to the buffer cannot
        // pass for a 4-byte keep-alive.
        ssize_t n = recv(side_, d, sizeof d, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK) break;
          if (errno != EINTR) ++errors;
          continue;
        }
        if (n == 4 && d[0] == 0xFA && d[1] == 0xCE && (d[2] & 0x0F) == 2) ++alives_;
      }
    }
    // Hang-ups and errors count as well, so that the caller's recv() meets them.
    if (fds[0].revents) return true;
    if (until >= 0 && NowMs() >= until) return false;
  }
}

void TcpHandheld::SendAliveIfDue() {
  if (options_.aliveIntervalMs <= 0 || !deskSideKnown_) return;
  int64_t now = NowMs();
  if (now < lastAliveMs_ + options_.aliveIntervalMs) return;
  // The next interval runs from the actual sending time, so a late keep-alive is not followed by a
  // burst.
  lastAliveMs_ = now;
  sockaddr_in desk{};
  desk.sin_family = AF_INET;
  std::memcpy(&desk.sin_addr.s_addr, deskSide_, 4);
  std::memcpy(&desk.sin_port, deskSide_ + 4, 2);
  Bytes alive = Alive();
  sendto(side_, alive.data(), alive.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&desk),
         sizeof desk);
}

void TcpHandheld::CloseAbruptly() {
  std::lock_guard lock(tcpLock_);
  // A linger time of zero makes close() reset the connection instead of ending it in the orderly
  // way.
  linger l{1, 0};
  setsockopt(tcp_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(tcp_);
  tcp_ = -1;
}

}  // namespace handheld
