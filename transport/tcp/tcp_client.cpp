// The client's side of the connection handshake, used by the relay to reach
// another PC's listener: wakeup out, then the listener's messages answered
// until it completes or aborts.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "lslang_ids.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/received_block.h"
#include "transport/tcp/socket_errors.h"
#include "transport/tcp/tcp_wire.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

using namespace linkserv;
using linkserv::tcp::ReceivedBlock;

// Finds the address, opens the data and side sockets, sends the wakeup and lets ClientHandshake
// answer the listener. Returns made before StopKeepAlive leave an existing connection's sockets
// alone, though the cancel and client flags are already set. From there on, each failure goes
// through the one cleanup block, which closes both sockets and marks the transport as not
// connected.
int32_t CTransportTCP::ConnectToHost(int directCradle, HostInfoType* host) {
  m_bCancelPending = 0;
  m_bClient = 1;
  if (host == nullptr) return TRANS_ERR_BAD_STATE;
  std::string name = net::FieldText(host->hostName, sizeof host->hostName);
  std::string address = net::FieldText(host->address, sizeof host->address);
  std::string mask = net::FieldText(host->subnetMask, sizeof host->subnetMask);
  net::NetLog(IDS_TCP_VERIFYING_HOST, {name, address, mask});

  // This name means that the address is used as given, without a lookup. An empty name also skips
  // the lookup, and then depends on the address parsing below.
  if (name == "!!") {
    if (address.empty()) return TRANS_ERR_BAD_STATE;
  } else if (!name.empty()) {
    if (!ResolveHost(host)) return TRANS_ERR_BAD_STATE;
    // Read again because the lookup works on the host entry itself; the copies made above would be
    // out of date.
    address = net::FieldText(host->address, sizeof host->address);
    mask = net::FieldText(host->subnetMask, sizeof host->subnetMask);
  }
  uint32_t addressNet = 0;
  if (!net::ParseDotted(address.c_str(), &addressNet)) return TRANS_ERR_BAD_STATE;

  net::NetLog(IDS_TCP_CONTACTING_HOST, {name, address, mask});
  StopKeepAlive();
  int32_t result = OpenClientSocket(addressNet);
  if (result == 0) result = MakeSideSocket();
  if (result == 0) {
    // Must be cleared before the handshake: RecvDataBlock returns a link error at once while it is
    // set.
    m_bNotConnected = 0;
    net::NetLog(IDS_TCP_CONNECTED_TO_HOST);
    net::NetLog(IDS_TCP_SENDING_WAKEUP);
    tcp::Bytes arg = tcp::WakeupArg(1, directCradle != 0);
    SendHandshake(tcp::kWakeupTransId, tcp::kNetWakeup | tcp::kNetReplyBit, tcp::kNetErrorNone,
                  arg.data(), static_cast<uint32_t>(arg.size()));
    result = ClientHandshake();
  }
  if (result != 0) {
    net::CloseSocket(m_sideSocket);
    m_bNotConnected = 1;
    CloseDataSocket();
    return result;
  }
  StartKeepAlive(net::kKeepAliveSeconds);
  // Comes after the handshake because the listener's preferences message supplies this address.
  // Connecting a datagram socket sends nothing; it fixes the destination and limits what is
  // received to that peer.
  connect(m_sideSocket, reinterpret_cast<sockaddr*>(&m_peerSideAddr), sizeof m_peerSideAddr);
  return 0;
}

// Drops the old sockets, then connects without blocking so that BlockingPoll can keep pumping
// messages during the wait. m_dataSocket takes the new descriptor only after the connection
// succeeds; on failure it is closed here.
int32_t CTransportTCP::OpenClientSocket(uint32_t addressNet) {
  net::CloseSocket(m_sideSocket);
  CloseDataSocket();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SocketFailure(net::LastSocketError());
  sockaddr_in to = net::MakeAddress(addressNet, m_usPort);
  int err = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) err = errno;
  if (err == EINPROGRESS) {
    // Until the system gives up on it, as a blocking connect would.
    pollfd pfd{fd, POLLOUT, 0};
    // This deadline is not reached, so the wait ends with a ready descriptor or a poll error.
    // Readiness means only that the attempt has finished, not that it succeeded.
    if (net::BlockingPoll(&pfd, 1, UINT64_MAX) < 0) {
      err = errno;
    } else {
      socklen_t size = sizeof err;
      // Fetches the outcome of the attempt and replaces EINPROGRESS in err: 0 when connected,
      // otherwise the reason, such as ECONNREFUSED.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    }
  }
  if (err != 0) {
    ::close(fd);
    return SocketFailure(net::SocketErrorFromErrno(err));
  }
  net::SetLingerZero(fd);
  net::SetNoDelay(fd);
  m_dataSocket = fd;
  return 0;
}

// The listener leads: each turn receives one message and answers it under the same transaction id.
// Preferences and unknown commands keep the loop going; an abort, a complete message or a failed
// receive ends it.
int32_t CTransportTCP::ClientHandshake() {
  for (;;) {
    // Declared inside the loop so that its destructor gives the buffer back on every turn and
    // every return.
    ReceivedBlock block;
    int32_t result = RecvDataBlock(&block.transId, &block.data, &block.length);
    if (result != 0) return result == TRANS_ERR_TIMEOUT ? TRANS_ERR_LINK : result;
    uint8_t id = static_cast<uint8_t>(block.transId);
    // Dispatched by the first byte alone: a block too short for a message
    // head decodes to no argument, and is answered as its command says.
    tcp::HandshakeView message;
    tcp::DecodeHandshake(block.bytes(), block.length, &message);
    // An empty block arrives with a null pointer, so the length is tested first; it is dispatched
    // as command 0.
    uint8_t first = block.length > 0 ? block.bytes()[0] : 0;
    switch (first) {
      case tcp::kNetAbort: {
        net::NetLog(IDS_TCP_RECEIVED_ABORT);
        bool ok = message.hasArg && message.argLength == tcp::kAbortArgSize;
        SendPlainReply(id, tcp::kNetAbort | tcp::kNetReplyBit,
                       ok ? tcp::kNetErrorNone : tcp::kNetErrorBadArgument);
        return TRANS_ERR_HANDSHAKE_ABORTED;
      }
      case tcp::kNetPreferences: {
        net::NetLog(IDS_TCP_EXCHANGING_PREFERENCES);
        if (message.hasArg && message.argLength == tcp::kPreferencesArgSize) {
          m_peerSideAddr = sockaddr_in{};
          m_peerSideAddr.sin_family = AF_INET;
          // Address and port travel in network order, as sockaddr_in holds them, so the bytes are
          // copied without conversion.
          std::memcpy(&m_peerSideAddr.sin_addr.s_addr, message.arg + tcp::kSideAddressOffset, 4);
          std::memcpy(&m_peerSideAddr.sin_port, message.arg + tcp::kSidePortOffset, 2);
          tcp::Bytes arg =
              tcp::PreferencesReplyArg(m_ownSideAddr.sin_addr.s_addr, m_ownSideAddr.sin_port);
          result = SendHandshake(id, tcp::kNetPreferences | tcp::kNetReplyBit, tcp::kNetErrorNone,
                                 arg.data(), static_cast<uint32_t>(arg.size()));
        } else {
          result = SendPlainReply(id, tcp::kNetPreferences | tcp::kNetReplyBit,
                                  tcp::kNetErrorBadArgument);
        }
        if (result != 0) return result;
        break;
      }
      case tcp::kNetComplete: {
        net::NetLog(IDS_TCP_HANDSHAKE_COMPLETE);
        bool ok = message.hasArg && message.argLength == tcp::kCompleteArgSize;
        if (ok) {
          uint16_t a = ReadBe16(message.arg + 4);
          uint16_t b = ReadBe16(message.arg + 6);
          // A zero keeps the value already held, while the block size is taken as sent.
          if (a != 0) m_usValueA = a;
          if (b != 0) m_usValueB = b;
          m_ulBlockSize = ReadBe32(message.arg);
        }
        result = SendPlainReply(id, tcp::kNetComplete | tcp::kNetReplyBit,
                                ok ? tcp::kNetErrorNone : tcp::kNetErrorBadArgument);
        if (result != 0) return result;
        // A complete message we refused leaves no usable connection.
        return ok ? 0 : TRANS_ERR_BAD_STATE;
      }
      default:
        // The refusal echoes the command with the reply bit added, cut to one byte, and the
        // handshake goes on.
        SendPlainReply(id, static_cast<uint8_t>(first + tcp::kNetReplyBit),
                       tcp::kNetErrorUnknownCommand);
        break;
    }
  }
}
