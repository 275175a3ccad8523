// A peer that sends arbitrary bytes over loopback to the listener's handshake
// and block reception, or to the client's handshake. The first input byte
// picks the role; the rest is the peer's byte stream, then its close.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "shared/packet_buffer.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

// Bounds the work for one input, since a receive result other than a link error does not end the
// loop.
constexpr int kMaxBlocks = 16;

linkserv::net::NetTimings gTimings{1, 5};  // a step lasts 60 ms
CTransportTCP* gListener = nullptr;
int gRawListener = -1;
uint16_t gRawPort = 0;

// Returns a connected loopback socket that the caller must close, or -1.
int ConnectTo(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Closing only the sending side gives the transport an end of stream after the last byte, while
// its replies can still arrive. MSG_NOSIGNAL turns a send to an already closed connection into an
// error instead of a signal that would end the process.
void Feed(int fd, const uint8_t* data, size_t size) {
  if (size > 0) send(fd, data, size, MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
}

void ReceiveBlocks(CTransportTCP& t) {
  for (int i = 0; i < kMaxBlocks; ++i) {
    uint16_t id;
    void* block;
    uint32_t length;
    if (t.RecvDataBlock(&id, &block, &length) == TRANS_ERR_LINK) break;
    TransReturnRcvBuf(block);
  }
}

// One thread plays both ends. The connect succeeds before the listener accepts, because the kernel
// completes it from the listen queue. The bytes are also sent before the handshake reads them, so
// they have to fit in the socket buffers; the size limit at the entry point keeps them few.
void AsListener(const uint8_t* data, size_t size) {
  int peer = ConnectTo(gListener->ListenPort());
  if (peer < 0) abort();
  // A result other than 0 means no connection has been taken yet, so this waits up to 100 ms for
  // the listening socket and asks again.
  while (gListener->PollConnection() != 0) {
    pollfd p{gListener->m_listenSocket, POLLIN, 0};
    poll(&p, 1, 100);
  }
  Feed(peer, data, size);
  if (gListener->EstablishConnection() == 0) ReceiveBlocks(*gListener);
  // The listener lives on for the next input, so its connection is ended here whether or not the
  // handshake succeeded.
  gListener->Disconnect();
  close(peer);
}

// The peer needs its own thread because ConnectToHost does not return until the handshake has
// ended. Bit 0 of the first byte becomes the directCradle argument: 0x80 passes 0 and 0x81 passes
// 1. The size is at least 1 here, so size - 1 cannot wrap.
void AsClient(const uint8_t* data, size_t size) {
  std::thread peer([&] {
    int fd = accept4(gRawListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Feed(fd, data + 1, size - 1);
    // Hold the connection until the client has read what it can.
    uint8_t sink[4096];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
  });
  CTransportTCP client;
  client.SetPortForTest(gRawPort);
  HostInfoType host{};
  std::strcpy(host.hostName, "!!");
  std::strcpy(host.address, "127.0.0.1");
  if (client.ConnectToHost(data[0] & 1, &host) == 0) ReceiveBlocks(client);
  // Has to come before the join: the peer's receive loop ends when the client's side closes, and
  // joining first could wait for ever.
  client.Disconnect();
  peer.join();
}

}  // namespace

// Runs once, before the first input. The temporary home is put into the environment before any
// transport is made, so that their settings and files do not come from the user's own folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp writes the final name over the X characters, so the string has to be writable.
  static std::string home = "/tmp/tandry-fuzz-XXXXXX";
  if (mkdtemp(home.data()) != nullptr) setenv("TANDRY_HOME", home.c_str(), 1);
  linkserv::net::SetTimingsForTest(&gTimings);
  linkserv::vnrp::SetPortForTest(0);
  gListener = new CTransportTCP;
  gListener->SetPortForTest(0);
  if (gListener->StartListen() != 0) abort();

  gRawListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is 0, so the system picks a free one; getsockname then reports it for
  // the client to use.
  if (bind(gRawListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(gRawListener, 4) != 0 ||
      getsockname(gRawListener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    abort();
  }
  gRawPort = ntohs(a.sin_port);
  return 0;
}

// The top bit of the first byte picks the role: 0x80 and above is the client, anything lower the
// listener. Neither role sends that byte to the transport.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  if (data[0] & 0x80) {
    AsClient(data, size);
  } else {
    AsListener(data + 1, size - 1);
  }
  return 0;
}
