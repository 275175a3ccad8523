// A whole session without conduits through the real tandry, from the
// handheld's connection to its end of sync, beside the bare Sync API calls of
// the same session over the same transport kind in this process (a listener
// of our own on a free port). The counters give both times and what the
// manager adds, in per cent of the bare session.
//
//   manager_session_bench [--wake-up-poll=MS] [benchmark flags]
// The poll period defaults to the manager's own (100 ms); half of it, on
// average, is the wait for the next poll tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/msgloop/message_loop.h"
#include "synclib/sync_api.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t wakeUpPoll = 0;  // 0: the manager's default

handheld::TcpHandheldOptions HandheldOptions() {
  handheld::TcpHandheldOptions options;
  options.keepCommands = false;
  options.ioTimeoutMs = e2e::kSessionSeconds * 1000;
  return options;
}

struct Timing {
  Clock::duration fromConnection{};    // the handheld's connect to its end of sync
  Clock::duration fromFirstCommand{};  // the first command to the end of sync
};

// One session through tandry, or none. The handheld's log text is kept for
// the bare session.
std::optional<Timing> SessionThroughTandry(std::string& logText) {
  handheld::Model model;
  e2e::FillModel(model);
  e2e::WatchedLayer watched(model);
  watched.layer().KeepRequests(false);
  handheld::TcpHandheld link(watched.Handler(), HandheldOptions());
  const auto t0 = Clock::now();
  if (!link.ConnectTo("127.0.0.1", e2e::kTandryTcpPort)) return std::nullopt;
  link.Start();
  const bool ended = watched.WaitSyncEnded();
  const auto t1 = Clock::now();
  if (!ended) link.Stop();
  link.Join();
  if (!ended || model.endStatus != 0) return std::nullopt;
  logText = model.log;
  return Timing{t1 - t0, t1 - watched.firstCommand()};
}

bool PumpUntilPending(CTransportTCP& listener) {
  const auto until = Clock::now() + std::chrono::seconds(e2e::kSessionSeconds);
  while (listener.PollConnection() != 0) {
    if (Clock::now() >= until) return false;
    platform::MessageLoop::Current().RunOnce(1);
  }
  return true;
}

// The calls of the same session, made here, or none.
std::optional<Timing> BareSession(const std::string& logText) {
  handheld::Model model;
  e2e::FillModel(model);
  e2e::WatchedLayer watched(model);
  watched.layer().KeepRequests(false);
  CTransportTCP listener;
  linkserv::vnrp::SetPortForTest(0);
  listener.SetPortForTest(0);
  if (listener.StartListen() != 0) return std::nullopt;
  handheld::TcpHandheld link(watched.Handler(), HandheldOptions());
  const auto t0 = Clock::now();
  bool ok = link.ConnectTo("127.0.0.1", listener.ListenPort());
  if (ok) link.Start();
  ok = ok && PumpUntilPending(listener) && listener.EstablishConnection() == 0 &&
       SyncInit(&listener) == 0;
  Timing took;
  if (ok) {
    ProductCompatInfo compat{};
    ok = SyncReadProdCompInfo(&compat) == 0;
    uint32_t feature = 0;
    SyncReadFeature(0x6E65746C, 0, &feature);  // 'netl': absent here, as for tandry
    NetSyncBlock net{};
    SyncReadNetSyncInfo(&net);
    UserIdentityBlock user{};
    ok = ok && SyncReadUserID(&user) == 0;
    for (size_t at = 0; ok && at < logText.size(); at += 256) {
      ok = SyncAddLogEntry(logText.substr(at, 256).c_str()) == 0;
    }
    user.lastSyncPcId = 4242;
    ok = ok && SyncWriteUserID(&user) == 0;
    ok = ok && SyncEndOfSync(0) == 0;
    const auto t1 = Clock::now();
    took = {t1 - t0, t1 - watched.firstCommand()};
    SyncDeInit();
  }
  listener.Disconnect();
  if (!ok) link.Stop();
  link.Join();
  listener.StopListen();
  DrainMessageQueue();
  if (!ok) return std::nullopt;
  return took;
}

void BM_SessionThroughTandryBesideBareCalls(benchmark::State& state) {
  testsupport::TempHome home;
  handheld::Model model;
  e2e::FillModel(model);
  CUserMgr users;
  users.Load(platform::DataDir());
  if (users.AddUser(std::make_unique<CUser>(model.userName, model.userId)) != kUserMgrOk ||
      users.Save() != kUserMgrOk || !e2e::UseNetworkOnly() ||
      (wakeUpPoll != 0 && !platform::SettingsStore::ForCurrentUser().SetNumber(
                              startup::ManagerKey(), "WakeUpPoll", wakeUpPoll))) {
    state.SkipWithError("cannot set up the home");
    return;
  }
  e2e::TandryProcess tandry;
  if (!tandry.Start({}, {"-v"}) || !tandry.WaitReady()) {
    state.SkipWithError("tandry did not start");
    return;
  }
  Timing through, bare;
  for (auto _ : state) {
    std::string logText;
    const std::optional<Timing> ours = SessionThroughTandry(logText);
    if (!ours) {
      state.SkipWithError("tandry served no whole session");
      break;
    }
    const std::optional<Timing> plain = BareSession(logText);
    if (!plain) {
      state.SkipWithError("the bare session failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(ours->fromConnection).count());
    through.fromConnection += ours->fromConnection;
    through.fromFirstCommand += ours->fromFirstCommand;
    bare.fromConnection += plain->fromConnection;
    bare.fromFirstCommand += plain->fromFirstCommand;
    // Until tandry has saved its log and polls again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (state.iterations() == 0 || bare.fromConnection.count() == 0) return;
  const double n = static_cast<double>(state.iterations());
  auto ms = [n](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / n;
  };
  const double oursMs = ms(through.fromConnection), bareMs = ms(bare.fromConnection);
  const double oursCmdMs = ms(through.fromFirstCommand), bareCmdMs = ms(bare.fromFirstCommand);
  state.counters["tandry_ms"] = oursMs;
  state.counters["bare_ms"] = bareMs;
  state.counters["added_percent"] = (oursMs - bareMs) / bareMs * 100.0;
  // The same from the first command on: without the wait for a poll tick.
  state.counters["tandry_cmd_ms"] = oursCmdMs;
  state.counters["bare_cmd_ms"] = bareCmdMs;
  state.counters["added_cmd_percent"] = (oursCmdMs - bareCmdMs) / bareCmdMs * 100.0;
}

BENCHMARK(BM_SessionThroughTandryBesideBareCalls)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--wake-up-poll=", 15) == 0)
      wakeUpPoll = static_cast<uint32_t>(std::strtoul(argv[i] + 15, nullptr, 10));
    else
      rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
