// A slow sync of to-do records by the to-do engine against the simulated
// handheld in this process, beside the bare Sync API reads and writes of the
// same records on the same link. Every desktop record has changed, so the
// sync reads each handheld record and writes each desktop one back; the bare
// form makes exactly those reads and writes. Reports CPU time per record at
// 1,000, 10,000 and 50,000 records, the time the conduit adds to the bare
// exchanges at 10,000 (goal: under 25%) on a real link (loopback TCP, wall
// time) and in process (CPU time, where the link costs nothing and only the
// conduit's own work shows), and the peak memory of a sync of 50,000
// records, measured in a child process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conduits/todo/todo_engine.h"
#include "platform/msgloop/message_loop.h"
#include "shared/packet_buffer.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/linkless_transport.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using handheld::Bytes;

constexpr uint32_t kToDo = 0x746F646F;  // 'todo'
constexpr const char* kDbName = "ToDoDB";

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The simulated handheld behind a transport that keeps nothing it is sent.
class ModelTransport : public testsupport::LinklessTransport {
 public:
  explicit ModelTransport(handheld::CommandLayer& layer) : layer_(layer) {}
  int32_t SendCommand(void* request, uint32_t length, void** reply,
                      uint32_t* replyLength) override {
    const auto* bytes = static_cast<const uint8_t*>(request);
    SetRecvTOutOverride(0);
    handheld::Answer answer = layer_.Handle(Bytes(bytes, bytes + length));
    if (answer.dropLink) return TRANS_ERR_LINK;
    void* buffer = AllocReceiveBuffer(static_cast<uint32_t>(answer.reply.size()));
    if (buffer == nullptr) return TRANS_ERR_NO_BUFFER;
    if (!answer.reply.empty()) std::memcpy(buffer, answer.reply.data(), answer.reply.size());
    *reply = buffer;
    *replyLength = static_cast<uint32_t>(answer.reply.size());
    return 0;
  }

 private:
  handheld::CommandLayer& layer_;
};

Bytes ToDoBody(int i) {
  const uint16_t date =
      static_cast<uint16_t>((2024 - 1904) << 9 | (1 + i % 12) << 5 | (1 + i % 28));
  Bytes body{static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(date),
             static_cast<uint8_t>(1 + i % 5)};
  const std::string description = "Task number " + std::to_string(i);
  const std::string note = "A note of a few words for item " + std::to_string(i);
  body.insert(body.end(), description.begin(), description.end());
  body.push_back(0);
  body.insert(body.end(), note.begin(), note.end());
  body.push_back(0);
  return body;
}

// One session on a handheld holding `records` to-do items, and a desktop file
// (with its backup copy) in which every one of them has changed.
struct Rig {
  explicit Rig(int records, bool overTcp = false) : count(records), tcp(overTcp) {
    setenv("TZ", "UTC0", 1);
    tzset();
    InitTables5DLL();
    RegisterToDoTableClass();
    platform::MessageLoop::Current().SetClock(&clock);
    layer.KeepRequests(false);
    handheld::Database db;
    db.name = kDbName;
    db.type = kConduitDatabaseType;
    db.creator = kToDo;
    Bytes block(276, 0);
    std::memcpy(&block[2], "Unfiled", 7);
    db.appBlock = block;
    for (int i = 0; i < records; ++i) {
      db.records.push_back(handheld::Record{static_cast<uint32_t>(0x10000 + i), 0, 0, ToDoBody(i)});
    }
    handheldRecords = db.records;
    model.AddDatabase(std::move(db));
    folder = home.path() + "/ToDo/";
    std::filesystem::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.localFolder, folder.c_str());
    std::strcpy(info.localFileName, "todo.dat");
    info.remoteNames[0] = kDbName;
    info.count = 1;
    info.creator = kToDo;
    info.dbType = kConduitDatabaseType;
    if (tcp ? !ConnectOverTcp() : SyncInit(&transport) != 0) return;
    // The desktop as a handheld-overwrites run leaves it, then every row changed.
    if (Run(SYNC_HANDHELD_OVERWRITES) != 0) return;
    CDllToDoTable table;
    if (table.OpenFrom(folder + "todo.dat", 0) != 0) return;
    CToDoRecord record(table, 1);
    CBaseIterator it(table);
    int rows = 0;
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0), ++rows) {
      record.SetNote("Changed on the desktop");
      record.SetStatus(kStatusModified);
    }
    if (rows != records || table.SaveTo(folder + "changed.dat") != 0) return;
    std::filesystem::copy_file(folder + "todo.bak", folder + "backup.dat",
                               std::filesystem::copy_options::overwrite_existing);
    ok = true;
  }
  ~Rig() {
    SyncDeInit();
    if (tcp) {
      listener.Disconnect();
      listener.StopListen();
      if (hh) hh->Join();
    }
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  // The simulated handheld on its own thread, connected over loopback TCP.
  bool ConnectOverTcp() {
    platform::MessageLoop::Current().SetClock(nullptr);  // real time for the link
    linkserv::vnrp::SetPortForTest(0);
    listener.SetPortForTest(0);
    if (listener.StartListen() != 0) return false;
    hh = std::make_unique<handheld::TcpHandheld>(layer.Handler());
    if (!hh->ConnectTo("127.0.0.1", listener.ListenPort())) return false;
    hh->Start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (listener.PollConnection() != 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      platform::MessageLoop::Current().RunOnce(10);
    }
    return listener.EstablishConnection() == 0 && SyncInit(&listener) == 0;
  }

  int32_t Run(SyncType type) {
    info.syncType = type;
    CToDoEngine engine(nullptr, &info, nullptr);
    return engine.Run();
  }
  // Untimed: the handheld's records, the changed desktop file and its backup
  // copy back as they were before the first slow sync.
  void Restore() {
    model.FindDatabase(kDbName, 0)->records = handheldRecords;
    using std::filesystem::copy_options;
    std::filesystem::copy_file(folder + "changed.dat", folder + "todo.dat",
                               copy_options::overwrite_existing);
    std::filesystem::copy_file(folder + "backup.dat", folder + "todo.bak",
                               copy_options::overwrite_existing);
  }
  // The reads and writes the sync makes, through the Sync API alone.
  bool BareReadsAndWrites() {
    uint8_t handle = 0;
    if (SyncOpenDB(kDbName, 0, &handle, 0xE0) != 0) return false;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kToDoRecordBuffer]);
    bool good = true;
    for (int i = 0; i < count && good; ++i) {
      HandheldRecordBlock rec{};
      rec.handle = handle;
      rec.index = static_cast<uint16_t>(i);
      rec.bufferSize = kToDoRecordBuffer;
      rec.buffer = buffer.get();
      good = SyncReadRecordByIndex(&rec) == 0;
      HandheldRecordBlock out{};
      out.handle = handle;
      out.recordId = rec.recordId;
      out.category = rec.category;
      out.dataSize = rec.dataSize;
      out.buffer = buffer.get();
      good = good && SyncWriteRec(&out) == 0;
    }
    SyncCloseDB(handle);
    return good;
  }

  int count;
  testsupport::TempHome home;
  testsupport::FakeClock clock;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  ModelTransport transport{layer};
  bool tcp;
  CTransportTCP listener;
  std::unique_ptr<handheld::TcpHandheld> hh;
  std::vector<handheld::Record> handheldRecords;
  std::string folder;
  ConduitRunInfo info{};
  bool ok = false;
};

// Rigs are costly to build: the last one is kept for the next benchmark of
// its size (one session at a time).
std::unique_ptr<Rig>& KeptRig() {
  static std::unique_ptr<Rig> rig;
  return rig;
}
Rig& RigFor(int records, bool overTcp = false) {
  std::unique_ptr<Rig>& rig = KeptRig();
  if (!rig || rig->count != records || rig->tcp != overTcp) {
    rig.reset();
    rig = std::make_unique<Rig>(records, overTcp);
  }
  return *rig;
}

// The slow sync alone is measured, in CPU time.
double TimedSlowSync(Rig& rig, benchmark::State& state) {
  rig.Restore();
  const double start = CpuSeconds();
  const int32_t result = rig.Run(SYNC_SLOW);
  const double spent = CpuSeconds() - start;
  if (result != 0)
    state.SkipWithError(("the slow sync answered " + std::to_string(result)).c_str());
  return spent;
}

void BM_ToDoSlowSync(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Rig& rig = RigFor(records);
  if (!rig.ok) {
    state.SkipWithError("no session or no desktop file");
    return;
  }
  double total = 0;
  const uint32_t commandsBefore = rig.layer.CommandsReceived();
  for (auto _ : state) {
    const double spent = TimedSlowSync(rig, state);
    state.SetIterationTime(spent);
    total += spent;
  }
  const double n = static_cast<double>(records) * static_cast<double>(state.iterations());
  state.counters["cpu_us_per_record"] = total * 1e6 / n;
  // About 2: each record read once and written back once.
  state.counters["commands_per_record"] = (rig.layer.CommandsReceived() - commandsBefore) / n;
}

// Both forms in turn, so that a change in the machine's load hits both alike.
void BM_SlowSyncBesideBareApi(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Rig& rig = RigFor(records);
  if (!rig.ok) {
    state.SkipWithError("no session or no desktop file");
    return;
  }
  double conduit = 0, bare = 0;
  uint32_t bareCommands = 0, syncCommands = 0;
  for (auto _ : state) {
    uint32_t before = rig.layer.CommandsReceived();
    const double start = CpuSeconds();
    if (!rig.BareReadsAndWrites()) {
      state.SkipWithError("a bare exchange failed");
      return;
    }
    bare += CpuSeconds() - start;
    bareCommands += rig.layer.CommandsReceived() - before;
    before = rig.layer.CommandsReceived();
    const double spent = TimedSlowSync(rig, state);
    syncCommands += rig.layer.CommandsReceived() - before;
    conduit += spent;
    state.SetIterationTime(spent);
  }
  const double n = static_cast<double>(records) * static_cast<double>(state.iterations());
  state.counters["bare_commands_per_record"] = bareCommands / n;
  state.counters["sync_commands_per_record"] = syncCommands / n;
  state.counters["bare_cpu_us_per_record"] = bare * 1e6 / n;
  state.counters["sync_cpu_us_per_record"] = conduit * 1e6 / n;
  state.counters["conduit_added_pct"] = (conduit / bare - 1) * 100;
}

// The same comparison on loopback TCP, in wall time: what a user waits for.
void BM_SlowSyncOverTcpBesideBareApi(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Rig& rig = RigFor(records, true);
  if (!rig.ok) {
    state.SkipWithError("no session over TCP or no desktop file");
    return;
  }
  double conduit = 0, bare = 0;
  for (auto _ : state) {
    double start = WallSeconds();
    if (!rig.BareReadsAndWrites()) {
      state.SkipWithError("a bare exchange failed");
      return;
    }
    bare += WallSeconds() - start;
    rig.Restore();
    start = WallSeconds();
    const int32_t result = rig.Run(SYNC_SLOW);
    const double spent = WallSeconds() - start;
    if (result != 0) {
      state.SkipWithError(("the slow sync answered " + std::to_string(result)).c_str());
      return;
    }
    conduit += spent;
    state.SetIterationTime(spent);
  }
  const double n = static_cast<double>(records) * static_cast<double>(state.iterations());
  state.counters["bare_us_per_record"] = bare * 1e6 / n;
  state.counters["sync_us_per_record"] = conduit * 1e6 / n;
  state.counters["conduit_added_pct"] = (conduit / bare - 1) * 100;
}

// A child builds the rig and runs one slow sync; its peak resident size, and
// how far the sync took it past the rig, come back through a pipe.
void BM_PeakMemory(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  KeptRig().reset();  // the child makes the only session
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      long answer[3] = {-1, -1, -1};
      {
        const long start = MaxRssKb();
        Rig rig(records);
        const long built = MaxRssKb();
        rig.Restore();
        if (rig.ok && rig.Run(SYNC_SLOW) == 0) {
          answer[0] = start;
          answer[1] = built;
          answer[2] = MaxRssKb();
        }
      }
      const ssize_t written = write(fds[1], answer, sizeof answer);
      _exit(written == sizeof answer ? 0 : 1);
    }
    close(fds[1]);
    long answer[3] = {-1, -1, -1};
    const ssize_t got = read(fds[0], answer, sizeof answer);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof answer || answer[2] < 0) {
      state.SkipWithError("the child's sync failed");
      return;
    }
    state.SetIterationTime(1);
    state.counters["peak_rss_mb"] = static_cast<double>(answer[2]) / 1024;
    state.counters["rig_rss_mb"] = static_cast<double>(answer[1]) / 1024;
    state.counters["sync_growth_mb"] = static_cast<double>(answer[2] - answer[1]) / 1024;
  }
}

BENCHMARK(BM_ToDoSlowSync)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowSyncBesideBareApi)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowSyncOverTcpBesideBareApi)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Arg(50000)->Iterations(1)->UseManualTime();

}  // namespace

// The kept session goes before the thread's message loop does.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  KeptRig().reset();
  benchmark::Shutdown();
  return 0;
}
