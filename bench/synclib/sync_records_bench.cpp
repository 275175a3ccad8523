// 10,000 record writes, then 10,000 reads by index, through the Sync API
// over loopback TCP against the simulated handheld, beside the transport's
// bare SendCommand round trip with the same packets. Reports records per
// second, the time the API adds to the bare exchange (goal: under 10%) and
// how much the process grew while the API ran (goal: flat).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/msgloop/message_loop.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using handheld::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 10000;
constexpr uint16_t kRecordSize = 64;
constexpr uint32_t kFirstId = 1;

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One connected session, made once for every benchmark.
struct Rig {
  Rig() {
    handheld::Database db;
    db.name = "BenchDB";
    for (int i = 0; i < kRecords; ++i) {
      db.records.push_back(handheld::Record{kFirstId + i, 0, 1, Bytes(kRecordSize, 0x11)});
    }
    model.AddDatabase(db);
    layer.KeepRequests(false);
    linkserv::vnrp::SetPortForTest(0);
    listener.SetPortForTest(0);
    if (listener.StartListen() != 0) return;
    hh = std::make_unique<handheld::TcpHandheld>(layer.Handler());
    if (!hh->ConnectTo("127.0.0.1", listener.ListenPort())) return;
    hh->Start();
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (listener.PollConnection() != 0) {
      if (Clock::now() > until) return;
      platform::MessageLoop::Current().RunOnce(10);
    }
    if (listener.EstablishConnection() != 0 || SyncInit(&listener) != 0) return;
    ok = SyncOpenDB("BenchDB", 0, &handle, 0xE0) == 0;
  }
  ~Rig() {
    SyncDeInit();
    listener.Disconnect();
    listener.StopListen();
    if (hh) hh->Join();
  }

  // The packets the API sends, written out by hand.
  Bytes WritePacket(uint32_t id) const {
    Bytes p{0x21,
            0x01,
            0xA0,
            0x00,
            0x00,
            static_cast<uint8_t>(8 + kRecordSize),
            handle,
            0x80,
            static_cast<uint8_t>(id >> 24),
            static_cast<uint8_t>(id >> 16),
            static_cast<uint8_t>(id >> 8),
            static_cast<uint8_t>(id),
            0x00,
            0x01};
    p.resize(p.size() + kRecordSize, 0x22);
    return p;
  }
  Bytes ReadPacket(uint16_t index) const {
    return {0x20,
            0x01,
            0x21,
            0x08,
            handle,
            0x00,
            static_cast<uint8_t>(index >> 8),
            static_cast<uint8_t>(index),
            0x00,
            0x00,
            0x00,
            kRecordSize};
  }
  bool Bare(Bytes packet) {
    void* reply = nullptr;
    uint32_t length = 0;
    const int32_t result =
        listener.SendCommand(packet.data(), static_cast<uint32_t>(packet.size()), &reply, &length);
    TransReturnRcvBuf(reply);
    return result == 0;
  }

  testsupport::TempHome home;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  CTransportTCP listener;
  std::unique_ptr<handheld::TcpHandheld> hh;
  uint8_t handle = 0;
  bool ok = false;
};

Rig* gRig = nullptr;

// The bare and the API form of one operation on record i.
struct Pair {
  std::function<bool(int)> bare, api;
};

// kRecords of each form, interleaved in rounds so that a change in the
// machine's load hits both alike. Reports both rates, the time the API adds,
// and how much the process grew during each form (the simulated handheld
// keeps every command it receives, so both grow alike; the difference is the
// library's).
void RunInterleaved(benchmark::State& state, const Pair& pair) {
  if (gRig == nullptr || !gRig->ok) {
    state.SkipWithError("no session");
    return;
  }
  constexpr int kRounds = 10;
  constexpr int kPerRound = kRecords / kRounds;
  for (auto _ : state) {
    double seconds[2] = {0, 0};
    long growthKb[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
      for (int form = 0; form < 2; ++form) {
        const std::function<bool(int)>& op = form == 0 ? pair.bare : pair.api;
        const long rssBefore = ResidentKb();
        const auto start = Clock::now();
        for (int i = round * kPerRound; i < (round + 1) * kPerRound; ++i) {
          if (!op(i)) {
            state.SkipWithError("an exchange failed");
            return;
          }
        }
        seconds[form] += std::chrono::duration<double>(Clock::now() - start).count();
        growthKb[form] += ResidentKb() - rssBefore;
      }
    }
    state.SetIterationTime(seconds[1]);
    state.counters["bare_records_per_s"] = kRecords / seconds[0];
    state.counters["api_records_per_s"] = kRecords / seconds[1];
    state.counters["api_added_pct"] = (seconds[1] / seconds[0] - 1) * 100;
    state.counters["bare_rss_growth_kb"] = static_cast<double>(growthKb[0]);
    state.counters["api_rss_growth_kb"] = static_cast<double>(growthKb[1]);
  }
}

void BM_RecordWrites(benchmark::State& state) {
  uint8_t data[kRecordSize];
  std::memset(data, 0x33, sizeof data);
  RunInterleaved(state, {[](int i) { return gRig->Bare(gRig->WritePacket(kFirstId + i)); },
                         [&](int i) {
                           HandheldRecordBlock rec{};
                           rec.handle = gRig->handle;
                           rec.recordId = kFirstId + i;
                           rec.category = 1;
                           rec.dataSize = sizeof data;
                           rec.buffer = data;
                           return SyncWriteRec(&rec) == 0;
                         }});
}

void BM_RecordReadsByIndex(benchmark::State& state) {
  uint8_t data[kRecordSize];
  RunInterleaved(state,
                 {[](int i) { return gRig->Bare(gRig->ReadPacket(static_cast<uint16_t>(i))); },
                  [&](int i) {
                    HandheldRecordBlock rec{};
                    rec.handle = gRig->handle;
                    rec.index = static_cast<uint16_t>(i);
                    rec.bufferSize = sizeof data;
                    rec.buffer = data;
                    return SyncReadRecordByIndex(&rec) == 0 && rec.dataSize == kRecordSize;
                  }});
}

BENCHMARK(BM_RecordWrites)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordReadsByIndex)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Rig rig;
  gRig = &rig;
  if (!rig.ok) std::fprintf(stderr, "could not open a session\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gRig = nullptr;
  return rig.ok ? 0 : 1;
}
