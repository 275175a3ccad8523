// A 60 KB block each way over a pseudo terminal whose far end, the simulated
// handheld, is paced at 115200 bit/s: wall time against the line's limit
// (bytes on the wire / 11520 bytes per second) and the wire efficiency
// (payload / all bytes sent both ways). Goal: within 10% of the limit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/settings/settings_store.h"
#include "tests/handheld/serial/pty_pair.h"
#include "tests/handheld/serial/serial_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace {

constexpr size_t kBlock = 60 * 1024;
constexpr double kLineBytesPerSecond = 115200 / 10.0;  // 8N1: ten bits a byte

// Both ends run in this process: the pad opens the slave side of the pseudo terminal and the
// simulated handheld answers on the master. One iteration is one command and its reply, 61440
// bytes of payload each way.
void BM_SerialBlockEachWayAt115200(benchmark::State& state) {
  testsupport::TempHome home;
  serial::SetThresholdsFilePath(home.path() + "/SerialSync.txt");
  handheld::PtyPair pty;
  if (!pty.ok()) return state.SkipWithError("no pseudo terminal");
  // Nothing below hands the pad a port name, so the slave path has to be in the settings before
  // the pad is made and starts to listen.
  platform::SettingsStore::ForCurrentUser().SetText(
      std::string(platform::kSuiteKey) + "\\Tandry Manager", "DirectComPort", pty.slavePath());

  handheld::SerialHandheldOptions options;
  options.offeredSpeed = 115200;
  options.pacedBaud = 115200;
  handheld::Bytes reply(kBlock, 0x5C);
  // The handler holds the reply by reference, so the reply is declared first and outlives the
  // handheld.
  handheld::SerialHandheld hh([&](const handheld::Bytes&) { return reply; }, options);
  hh.Open(pty.master());

  std::unique_ptr<CTransportPAD> pad(TransMakeLocalPAD());
  if (pad->Reset() != 0 || pad->StartListen() != 0) return state.SkipWithError("no port");
  hh.Start();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pad->PollConnection() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return state.SkipWithError("no wakeup");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (pad->EstablishConnection() != 0) return state.SkipWithError("no connection");

  handheld::Bytes request(kBlock, 0xA3);
  // Counted from here, so the bytes exchanged while connecting stay out of the wire total.
  uint64_t wireBefore = 0;
  {
    handheld::SerialHandheldStats s = hh.Stats();
    wireBefore = s.bytesRead + s.bytesWritten;
  }
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    void* data = nullptr;
    uint32_t length = 0;
    int32_t r = pad->SendCommand(request.data(), kBlock, &data, &length);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Handed back before the check, so a reply of the wrong length is returned too; the check
    // needs only the length.
    TransReturnRcvBuf(data);
    if (r != 0 || length != kBlock) return state.SkipWithError("command failed");
  }
  handheld::SerialHandheldStats s = hh.Stats();
  // Both directions are added up as if they took turns on the line. Payload alone is 122880 bytes
  // an iteration, so the limit is never under 122880 / 11520, about 10.7 s.
  double wire = static_cast<double>(s.bytesRead + s.bytesWritten - wireBefore);
  double iterations = static_cast<double>(state.iterations());
  double limit = wire / kLineBytesPerSecond;
  state.counters["wire_bytes"] = wire / iterations;
  state.counters["line_limit_s"] = limit / iterations;
  state.counters["wall_s"] = seconds / iterations;
  state.counters["wall_over_limit"] = seconds / limit;  // goal: at most 1.10
  // With 128000 bytes on the wire an iteration, this gives 122880 / 128000 = 0.96.
  state.counters["efficiency"] = 2.0 * kBlock * iterations / wire;
  pad->Disconnect();
  hh.Stop();
  hh.Join();
}

// Real time, because the run mostly waits for the paced line and CPU time would hide that; two
// iterations already take over 21 s.
BENCHMARK(BM_SerialBlockEachWayAt115200)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
