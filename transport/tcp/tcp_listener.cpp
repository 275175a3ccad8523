// The listener's side of the connection handshake: wakeup in, preferences and
// complete out, each answered by the peer.
#include <sys/socket.h>

#include <cstring>

#include "lslang_ids.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/received_block.h"
#include "transport/tcp/tcp_wire.h"
#include "transport/tcp/transport_tcp.h"

using namespace linkserv;
using linkserv::tcp::ReceivedBlock;

// Runs the handshake on a connection already accepted. The side socket comes first because
// ListenerHandshake sends its address in the preferences message and connects it at the end. If it
// can't be made, nothing is sent and the error goes straight back.
int32_t CTransportTCP::EstablishConnection() {
  net::NetLog(IDS_TCP_ESTABLISHING);
  m_bCancelPending = 0;
  int32_t result = MakeSideSocket();
  if (result != 0) return result;
  result = ListenerHandshake();
  if (result != 0) {
    tcp::Bytes arg = tcp::AbortArg();
    // The abort is a courtesy: one reply is awaited if the send worked, and its content is
    // ignored. The caller still gets the handshake's own error.
    if (SendHandshake(NextTransactionId(), tcp::kNetAbort, tcp::kNetErrorNone, arg.data(),
                      static_cast<uint32_t>(arg.size())) == 0) {
      ReceivedBlock reply;
      RecvDataBlock(&reply.transId, &reply.data, &reply.length);
    }
    CloseConnection();
  }
  return result;
}

int32_t CTransportTCP::ListenerHandshake() {
  // Draws an id and drops it. On a fresh transport that is 2, so preferences goes out as 3 and
  // complete as 4.
  NextTransactionId();
  net::NetLog(IDS_TCP_WAITING_WAKEUP);
  tcp::HandshakeView message;
  {
    // message outlives this block, but its arg points into the received data, so the argument is
    // read before the scope ends.
    ReceivedBlock wakeup;
    int32_t result = RecvDataBlock(&wakeup.transId, &wakeup.data, &wakeup.length);
    if (result != 0) return result;
    // Masking with 0x7F ignores the reply bit, so 0x90 passes as well as 0x10.
    if (!tcp::DecodeHandshake(wakeup.bytes(), wakeup.length, &message) ||
        (message.command & 0x7F) != tcp::kNetWakeup) {
      return TRANS_ERR_BAD_STATE;
    }
    if (!message.hasArg || message.argLength != tcp::kWakeupArgSize) {
      return tcp::kNetErrorBadArgument;
    }
    m_ulWakeupVersion = ReadBe32(message.arg);
    if (message.arg[4] & tcp::kWakeupFlagCradle) m_ulAttributes |= TRANS_ATTR_CRADLE;
    net::NetLog(IDS_TCP_WAKEUP_RECEIVED, {m_ulWakeupVersion});
  }

  int32_t result = 0;
  {
    KeepAliveHold hold(*this);
    uint8_t id = NextTransactionId();
    // The offer is little-endian, while the peer's answer below is read big-endian.
    tcp::Bytes arg = tcp::PreferencesArg(m_ulBlockSize, m_usValueA, m_usValueB,
                                         m_ownSideAddr.sin_addr.s_addr, m_ownSideAddr.sin_port);
    ReceivedBlock reply;
    result = SendHandshake(id, tcp::kNetPreferences, tcp::kNetErrorNone, arg.data(),
                           static_cast<uint32_t>(arg.size()));
    if (result == 0) result = RecvDataBlock(&reply.transId, &reply.data, &reply.length);
    if (result == 0) {
      // A reply under 4 bytes has no error field and so no verdict; it counts as a bad state, like
      // a wrong id or command.
      if (reply.transId != id || !tcp::DecodeHandshake(reply.bytes(), reply.length, &message) ||
          (message.command & 0x7F) != tcp::kNetPreferences || !message.hasError) {
        result = TRANS_ERR_BAD_STATE;
      } else if (message.error != 0) {
        result = message.error;
      } else if (!message.hasArg || message.argLength != tcp::kPreferencesArgSize) {
        result = tcp::kNetErrorBadArgument;
      } else {
        // The peer's values replace ours and go back to it in the complete message. A reply from
        // PreferencesReplyArg gives 0xFFFFFFFF, 60 and 60.
        m_ulBlockSize = ReadBe32(message.arg);
        m_usValueA = ReadBe16(message.arg + 4);
        m_usValueB = ReadBe16(message.arg + 6);
        m_peerSideAddr = sockaddr_in{};
        m_peerSideAddr.sin_family = AF_INET;
        std::memcpy(&m_peerSideAddr.sin_addr.s_addr, message.arg + tcp::kSideAddressOffset, 4);
        std::memcpy(&m_peerSideAddr.sin_port, message.arg + tcp::kSidePortOffset, 2);
      }
    }
  }
  if (result != 0) return result;

  {
    KeepAliveHold hold(*this);
    uint8_t id = NextTransactionId();
    tcp::Bytes arg = tcp::CompleteArg(m_ulBlockSize, m_usValueA, m_usValueB);
    ReceivedBlock reply;
    result = SendHandshake(id, tcp::kNetComplete, tcp::kNetErrorNone, arg.data(),
                           static_cast<uint32_t>(arg.size()));
    if (result == 0) result = RecvDataBlock(&reply.transId, &reply.data, &reply.length);
    if (result == 0) {
      if (reply.transId != id || !tcp::DecodeHandshake(reply.bytes(), reply.length, &message) ||
          (message.command & 0x7F) != tcp::kNetComplete || !message.hasError) {
        result = TRANS_ERR_BAD_STATE;
      } else {
        // Only the error code matters here, so a plain reply without an argument will do.
        result = message.error;
      }
    }
  }
  if (result != 0) return result;

  // The address is known only from the preferences reply. Connecting a datagram socket sends
  // nothing; it fixes the destination and drops datagrams from others.
  connect(m_sideSocket, reinterpret_cast<sockaddr*>(&m_peerSideAddr), sizeof m_peerSideAddr);
  StartKeepAlive(net::kKeepAliveSeconds);
  return 0;
}
