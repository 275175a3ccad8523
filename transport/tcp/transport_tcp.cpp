// Life cycle of the network transport: listening, accepting, the side socket,
// the keep-alive datagram and closing.
#include "transport/tcp/transport_tcp.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "lslang_ids.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/socket_errors.h"
#include "transport/tcp/tcp_wire.h"
#include "transport/tcp/vnrp.h"

using namespace linkserv;

// Owns three sockets: the listener, the data connection and a UDP side socket for keep-alive
// datagrams. StartListen opens the port and then the name responder, PollConnection takes over a
// waiting peer without blocking, and MakeSideSocket follows the data connection, whose local
// address it borrows. KeepAlive runs on a timer thread, so methods that close or replace sockets
// first hold or stop it.
CTransportTCP::CTransportTCP() : CTransportBase(TRANS_ATTR_REMOTE) {}

CTransportTCP::~CTransportTCP() {
  // The timer thread must not tick into a half-destroyed transport.
  StopKeepAlive();
  net::CloseSocket(m_sideSocket);
  CloseDataSocket();
  net::CloseSocket(m_listenSocket);
}

int32_t CTransportTCP::Reset() {
  StopKeepAlive();
  net::CloseSocket(m_sideSocket);
  CloseDataSocket();
  net::CloseSocket(m_listenSocket);
  m_peerAddr = m_ownSideAddr = m_peerSideAddr = sockaddr_in{};
  m_bNotConnected = 1;
  m_bClient = 0;
  m_bCancelPending = 0;
  m_ulWakeupVersion = 0;
  m_usValueA = m_usValueB = 60;
  // The largest 32-bit value: MaxBlockSize reports no practical limit after a reset.
  m_ulBlockSize = 0xFFFFFFFF;
  return 0;
}

int32_t CTransportTCP::StartListen() {
  KeepAliveHold hold(*this);
  m_bClient = 0;
  m_bCancelPending = 0;
  net::CloseSocket(m_listenSocket);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  sockaddr_in any = net::MakeAddress(htonl(INADDR_ANY), m_usPort);
  // Reuse lets a restarted manager bind while old connections linger.
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      !net::SetLingerZero(fd) || bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      listen(fd, 5) != 0) {
    // Fetched before close, which could overwrite errno.
    int err = net::LastSocketError();
    if (fd >= 0) ::close(fd);
    int32_t result = SocketFailure(err);
    // Must follow SocketFailure, which sets its own text: the caller reads the listen message
    // while the log keeps the socket error.
    SetLastErrorText(FormatText(IDS_TCP_LISTEN_ERROR).c_str());
    return result;
  }
  m_listenSocket = fd;

  int32_t vnrpError = StartVnrpResponder();
  // The TCP socket stays open on this path until StopListen or another close, and the caller gets
  // the responder's own number, such as 10048, not a TRANS_ERR value.
  if (vnrpError != 0) {
    LogToCallback(1, "%s", FormatText(IDS_VNRP_INIT_CALLBACK, {vnrpError}).c_str());
    SetLastErrorText(FormatText(IDS_VNRP_INIT_ERROR).c_str());
    net::NetLog(IDS_VNRP_INIT_LOG, {vnrpError});
    return vnrpError;
  }
  return 0;
}

int32_t CTransportTCP::StopListen() {
  KeepAliveHold hold(*this);
  StopVnrpResponder();
  net::CloseSocket(m_listenSocket);
  m_bNotConnected = 1;
  return 0;
}

int32_t CTransportTCP::PollConnection() {
  KeepAliveHold hold(*this);
  if (m_listenSocket < 0) return TRANS_ERR_LINK;
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
  // are given again.
  int fd = accept4(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &size,
                   SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    int err = net::LastSocketError();
    // An empty queue is normal while polling, so it returns without setting an error text or
    // logging.
    return err == net::kWsaEwouldblock ? TRANS_ERR_LINK : SocketFailure(err);
  }
  // Done only after a successful accept, so an idle poll leaves the present connection alone. It
  // must precede the assignments below, since it closes m_dataSocket and sets m_bNotConnected.
  CloseConnection();
  m_dataSocket = fd;
  m_peerAddr = peer;
  net::SetLingerZero(fd);
  net::SetNoDelay(fd);
  m_bNotConnected = 0;
  // A new handheld says again whether it sits in a cradle.
  m_ulAttributes &= ~TRANS_ATTR_CRADLE;
  return 0;
}

int32_t CTransportTCP::Disconnect() {
  CloseConnection();
  return 0;
}

void CTransportTCP::CloseConnection() {
  StopKeepAlive();
  m_bNotConnected = 1;
  net::CloseSocket(m_sideSocket);
  CloseDataSocket();
}

void CTransportTCP::CloseDataSocket() {
  net::CloseSocket(m_dataSocket);
  // Bytes read ahead belong to the closed connection and must not appear as the start of the next
  // one.
  m_readAhead.Clear();
}

void CTransportTCP::KeepAlive() {
  if (m_sideSocket < 0) return;
  uint8_t alive[tcp::kAliveSize];
  tcp::EncodeAlive(alive);
  // Names no destination, so the side socket must already be connected to the peer. MSG_DONTWAIT
  // keeps a full buffer from stalling the timer thread.
  send(m_sideSocket, alive, sizeof alive, MSG_NOSIGNAL | MSG_DONTWAIT);
}

uint32_t CTransportTCP::MaxBlockSize() {
  return m_ulBlockSize;
}

int32_t CTransportTCP::ForwardCancelRequest() {
  return SendControlBlock(tcp::kBlockCancel | tcp::kBlockFlagControl, 0);
}

int CTransportTCP::IsCancelPending() {
  return m_bCancelPending;
}

// Asks the socket, because m_usPort may be 0 for a free port; returns 0 when not listening.
uint16_t CTransportTCP::ListenPort() const {
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (m_listenSocket < 0 ||
      getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    return 0;
  }
  return ntohs(bound.sin_port);
}

int32_t CTransportTCP::MakeSideSocket() {
  // The timer thread's KeepAlive sends on the side socket being replaced.
  StopKeepAlive();
  net::CloseSocket(m_sideSocket);
  sockaddr_in local = net::MakeAddress(htonl(INADDR_ANY), 0);
  sockaddr_in data{};
  socklen_t size = sizeof data;
  if (m_dataSocket >= 0 &&
      getsockname(m_dataSocket, reinterpret_cast<sockaddr*>(&data), &size) == 0 &&
      data.sin_family == AF_INET) {
    // On a PC with several addresses this ties the side socket to the one the peer already
    // reached; without a data connection it stays on any address.
    local.sin_addr = data.sin_addr;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  size = sizeof m_ownSideAddr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&m_ownSideAddr), &size) != 0) {
    int err = net::LastSocketError();
    if (fd >= 0) ::close(fd);
    return SocketFailure(err);
  }
  m_sideSocket = fd;
  return 0;
}

int32_t CTransportTCP::MapSocketError(int socketError) {
  if (socketError == 0) return 0;
  net::SocketErrorResult mapped = net::DescribeSocketError(socketError);
  SetLastErrorText(mapped.text.c_str());
  net::NetLogText(mapped.text);
  return mapped.result;
}

int32_t CTransportTCP::SocketFailure(int socketError) {
  int32_t result = MapSocketError(socketError);
  // A failed call whose error number reads 0 would map to success, so the link error takes its
  // place.
  return result != 0 ? result : TRANS_ERR_LINK;
}

extern "C" CTransportTCP* TransMakeTCP() {
  // Returns null when memory runs out, so no allocation exception crosses the C interface.
  return new (std::nothrow) CTransportTCP();
}
