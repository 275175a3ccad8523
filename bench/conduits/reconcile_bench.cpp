// SyncRecord over a slow sync of n records that are alike on both sides: the
// desktop and backup tables start out of id order and the handheld records
// come in another order. Every call sorts both tables by id and finds the
// record in each, so the whole pass should grow as n log n (one real sort,
// then n lookups), not as n squared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "conduits/todo/todo_engine.h"

namespace {

class BenchEngine : public CToDoEngine {
 public:
  explicit BenchEngine(const ConduitRunInfo* info) : CToDoEngine(nullptr, info, nullptr) {
    CreateTable(mainTable_);
    CreateTable(archiveTable_);
    CreateTable(backupTable_);
    CreateTable(scratchTable_);
    scratchTable_->SetChangeTracking(false);
    runInfo_.syncType = SYNC_SLOW;
  }
};

std::vector<uint32_t> ShuffledIds(int64_t n, uint32_t seed) {
  std::vector<uint32_t> ids(static_cast<size_t>(n));
  std::iota(ids.begin(), ids.end(), 1000u);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
  return ids;
}

void Fill(CBaseTable& table, const std::vector<uint32_t>& ids, int32_t status) {
  CToDoRecord r(table, 1);
  for (uint32_t id : ids) {
    table.AppendBlankRecord(r);
    r.SetRecordId(id);
    r.SetDescription("item " + std::to_string(id));
    r.SetDueDate(maxDate);
    r.SetStatus(status);
  }
}

void BM_SlowSyncRecords(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<uint32_t> desktopOrder = ShuffledIds(n, 1);
  const std::vector<uint32_t> handheldOrder = ShuffledIds(n, 2);
  ConduitRunInfo info{};
  info.syncType = SYNC_SLOW;
  int64_t wrong = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<BenchEngine>(&info);
    Fill(*engine->MainTable(), desktopOrder, kStatusPending);
    Fill(*engine->BackupTable(), desktopOrder, kStatusNone);
    CToDoRecord h(*engine->ScratchTable(), 1), d(*engine->MainTable(), 0),
        b(*engine->BackupTable(), 0);
    engine->ScratchTable()->AppendBlankRecord(h);
    h.SetDueDate(maxDate);
    state.ResumeTiming();

    for (uint32_t id : handheldOrder) {
      h.SetRecordId(id);
      h.SetDescription("item " + std::to_string(id));
      h.SetStatus(kStatusNone);
      if (engine->SyncRecord(h, d, b) != 0 || !d.IsNone()) ++wrong;
    }

    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  if (wrong != 0) state.SkipWithError("a record was not matched");
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_SlowSyncRecords)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
