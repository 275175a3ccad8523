// The network transport: command blocks over TCP port 14238, with a UDP side
// socket per connection for keep-alive datagrams. A listener accepts a
// handheld (or another PC) and answers its handshake; a client (the relay)
// reaches another PC's listener and runs the other side of the handshake.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>

#include "transport/tcp/read_ahead.h"
#include "transport/transport_base.h"

inline constexpr uint16_t kTcpPort = 14238;

class CTransportTCP : public CTransportBase {
 public:
  CTransportTCP();
  ~CTransportTCP() override;

  void KeepAlive() override;  // one alive datagram on the side socket
  int32_t Reset() override;
  int32_t StartListen() override;
  int32_t StopListen() override;
  int32_t PollConnection() override;
  int32_t EstablishConnection() override;
  int32_t ConnectToHost(int directCradle, HostInfoType* host) override;
  int32_t Disconnect() override;
  int32_t SendDataBlock(uint16_t transId, void* data, uint32_t length) override;
  int32_t RecvDataBlock(uint16_t* transId, void** data, uint32_t* length) override;
  int32_t SendCommand(void* request, uint32_t length, void** reply, uint32_t* replyLength) override;
  uint32_t MaxBlockSize() override;
  int32_t ForwardCancelRequest() override;
  int IsCancelPending() override;

  // Tests: the TCP port to listen on (0 = any free port) or to connect to.
  void SetPortForTest(uint16_t port) { m_usPort = port; }
  uint16_t ListenPort() const;  // the port the listener is bound to, 0 when closed
  // Tests: the next count receive buffers cannot be had.
  void FailReceiveBuffersForTest(int count) { m_nFailBuffers = count; }

  // Members after the base.
  int m_listenSocket = -1;
  int m_dataSocket = -1;
  sockaddr_in m_peerAddr{};
  int m_sideSocket = -1;
  sockaddr_in m_ownSideAddr{};
  sockaddr_in m_peerSideAddr{};
  uint8_t m_bNotConnected = 1;
  uint8_t m_bClient = 0;
  int m_bCancelPending = 0;
  uint32_t m_ulWakeupVersion = 0;
  uint16_t m_usValueA = 60;
  uint16_t m_usValueB = 60;
  uint32_t m_ulBlockSize = 0xFFFFFFFF;

 private:
  // Sets the error text and logs it; returns the transport result (0 for 0).
  int32_t MapSocketError(int socketError);
  // The same for a call that failed: never 0.
  int32_t SocketFailure(int socketError);
  int32_t MakeSideSocket();
  void CloseConnection();  // keep-alive off, side and data sockets closed
  void CloseDataSocket();  // with what it sent ahead

  int32_t ListenerHandshake();
  int32_t ClientHandshake();
  int32_t OpenClientSocket(uint32_t addressNet);

  // Blocks on the data socket, pumping messages between waits. With more, the
  // bytes wait for the next write to leave with it.
  int32_t WriteBytes(const void* data, uint32_t length, bool more = false);
  int32_t ReadBytes(void* data, uint32_t length, uint64_t timeoutMs, bool interruptible);
  // One read toward out, through the read-ahead when want is short.
  ssize_t ReceiveSome(uint8_t* out, uint32_t want);
  bool DrainSideSocket();  // true when an alive datagram was among them
  int32_t ReceiveBlockOnce(uint64_t timeoutMs, uint16_t* transId, void** data, uint32_t* length);
  int32_t DropBlockData(uint32_t length);
  int32_t SendHandshake(uint8_t transId, uint8_t command, uint16_t error, const void* arg,
                        uint32_t argLength);
  int32_t SendPlainReply(uint8_t transId, uint8_t command, uint16_t error);
  int32_t SendControlBlock(uint8_t kind, uint8_t transId);

  uint16_t m_usPort = kTcpPort;
  int m_nFailBuffers = 0;
  linkserv::tcp::ReadAhead m_readAhead;
};
