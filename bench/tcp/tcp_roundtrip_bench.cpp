// Command round trips through SendCommand over loopback against the simulated
// handheld, beside a bare TCP request and reply of the same sizes on the same
// loopback, with the ratio of the two rates; the cost of one message pump;
// and the CPU the process uses while a connected link is idle.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "shared/packet_buffer.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A listener connected to a simulated handheld that answers every command with
// a reply of the request's size.
class Link {
 public:
  Link() {
    linkserv::vnrp::SetPortForTest(0);
    listener_.SetPortForTest(0);
    if (listener_.StartListen() != 0) std::abort();
    handheld::TcpHandheldOptions options;
    options.keepCommands = false;
    handheld_ = std::make_unique<handheld::TcpHandheld>(
        [](const handheld::Bytes& request) { return handheld::Bytes(request.size(), 0x5A); },
        options);
    if (!handheld_->ConnectTo("127.0.0.1", listener_.ListenPort())) std::abort();
    handheld_->Start();
    while (listener_.PollConnection() != 0) platform::MessageLoop::Current().RunOnce(10);
    if (listener_.EstablishConnection() != 0) std::abort();
  }
  ~Link() {
    listener_.Disconnect();
    handheld_->Join();
    listener_.StopListen();
    DrainMessageQueue();
  }
  bool RoundTrip(Bytes& request) {
    void* reply = nullptr;
    uint32_t length = 0;
    int32_t result = listener_.SendCommand(request.data(), static_cast<uint32_t>(request.size()),
                                           &reply, &length);
    TransReturnRcvBuf(reply);
    return result == 0 && length == request.size();
  }

 private:
  testsupport::TempHome home_;
  CTransportTCP listener_;
  std::unique_ptr<handheld::TcpHandheld> handheld_;
};

// The same exchange on a plain blocking TCP connection: a 6-byte header and
// the data each way, answered by a thread that reads and writes whole blocks.
class BareLink {
 public:
  BareLink() {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(server, 1);
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &size);
    client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int peer = accept(server, nullptr, nullptr);
    close(server);
    int on = 1;
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    echo_ = std::thread([peer] {
      Bytes block;
      for (;;) {
        uint8_t header[6];
        if (recv(peer, header, 6, MSG_WAITALL) != 6) break;
        uint32_t length = uint32_t{header[2]} << 24 | header[3] << 16 | header[4] << 8 | header[5];
        block.resize(6 + length);
        if (length > 0 && recv(peer, block.data() + 6, length, MSG_WAITALL) != ssize_t(length)) {
          break;
        }
        std::copy(header, header + 6, block.begin());
        send(peer, block.data(), block.size(), MSG_NOSIGNAL);
      }
      close(peer);
    });
  }
  ~BareLink() {
    shutdown(client_, SHUT_RDWR);
    echo_.join();
    close(client_);
  }
  bool RoundTrip(Bytes& block) {
    if (send(client_, block.data(), block.size(), MSG_NOSIGNAL) != ssize_t(block.size())) {
      return false;
    }
    return recv(client_, block.data(), block.size(), MSG_WAITALL) == ssize_t(block.size());
  }

 private:
  int client_ = -1;
  std::thread echo_;
};

// Where the threads run: the peers' threads (the simulated handheld, the bare
// echo) start on one CPU and the caller's thread then moves to another, so
// that every round trip of either link crosses between the same two CPUs.
// Left to the scheduler, one link may share the caller's CPU and the other
// not, and the ratio would measure that. Given one CPU, all share it.
class Placement {
 public:
  Placement() {
    CPU_ZERO(&original_);
    sched_getaffinity(0, sizeof original_, &original_);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
      if (!CPU_ISSET(cpu, &original_)) continue;
      if (peer_ < 0) {
        peer_ = cpu;
      } else if (caller_ < 0) {
        caller_ = cpu;
      }
    }
    if (caller_ < 0) caller_ = peer_;
  }
  ~Placement() { sched_setaffinity(0, sizeof original_, &original_); }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  void ForPeers() { Pin(peer_); }  // threads started now inherit it
  void ForCaller() { Pin(caller_); }

 private:
  static void Pin(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  cpu_set_t original_;
  int peer_ = -1;
  int caller_ = -1;
};

Bytes BareBlock(size_t length) {
  Bytes block(6 + length, 0x11);
  block[0] = 0x01;
  block[2] = static_cast<uint8_t>(length >> 24);
  block[3] = static_cast<uint8_t>(length >> 16);
  block[4] = static_cast<uint8_t>(length >> 8);
  block[5] = static_cast<uint8_t>(length);
  return block;
}

// Both links live at once and take turns in batches, so that a loaded
// machine slows both alike; the counters give each one's round trips per
// second and their ratio.
void BM_SendCommandBesideBareTcp(benchmark::State& state) {
  constexpr int kBatch = 50;
  Placement placement;
  placement.ForPeers();
  Link link;
  BareLink bare;
  placement.ForCaller();
  Bytes request(static_cast<size_t>(state.range(0)), 0x11);
  Bytes block = BareBlock(request.size());
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, plain{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (!link.RoundTrip(request)) state.SkipWithError("round trip failed");
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (!bare.RoundTrip(block)) state.SkipWithError("bare round trip failed");
    }
    ours += t1 - t0;
    plain += Clock::now() - t1;
  }
  double trips = static_cast<double>(state.iterations()) * kBatch;
  double oursRate = trips / std::chrono::duration<double>(ours).count();
  double bareRate = trips / std::chrono::duration<double>(plain).count();
  state.counters["send_command_per_s"] = oursRate;
  state.counters["bare_tcp_per_s"] = bareRate;
  state.counters["ratio"] = oursRate / bareRate;
}

// One pass of the message pump that every wait of the transport makes.
void BM_MessagePump(benchmark::State& state) {
  Link link;  // listening: the responder's socket is watched
  for (auto _ : state) DrainMessageQueue();
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU of the whole process (transport, handheld thread, timer service) while
// a connected link waits between two commands.
void BM_IdleBetweenCommands(benchmark::State& state) {
  TransInit(0);
  {
    Link link;
    Bytes request(64, 0x11);
    double idleCpuMs = 0;
    for (auto _ : state) {
      link.RoundTrip(request);
      double before = ProcessCpuMs();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      idleCpuMs += ProcessCpuMs() - before;
    }
    state.counters["idle_cpu_ms_per_s"] = idleCpuMs / static_cast<double>(state.iterations());
  }
  TransUnInit();
}

BENCHMARK(BM_SendCommandBesideBareTcp)
    ->Arg(16)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->MinTime(2.0);
BENCHMARK(BM_MessagePump);
BENCHMARK(BM_IdleBetweenCommands)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
