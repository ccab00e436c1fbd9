// Start-up cost of the engine: the build time of one wavetable set (and of the filter tables) per
// rate, and the time from constructing a first engine to its first rendered 512-frame block, with the
// process-wide caches emptied first so every table is built again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/tables/filter_tables.h"
#include "engine/tables/wave_tables.h"

using namespace vey::tv;

namespace {

const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// Arguments: rate index, worker threads (0: the count the cache builds with).
void BM_WaveTableSetBuild(benchmark::State& state) {
  const double rate = kRates[state.range(0)];
  const int workers = state.range(1) ? int(state.range(1)) : waveBuildWorkers(rate);
  for (auto _ : state) {
    auto set = std::make_unique<WaveTableSet>(rate, workers);
    benchmark::DoNotOptimize(set->planes.data());
  }
  state.SetLabel(std::to_string(int(rate)) + " Hz, " + std::to_string(workers) + " threads");
}
BENCHMARK(BM_WaveTableSetBuild)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FilterTablesBuild(benchmark::State& state) {
  const double rate = kRates[state.range(0)];
  for (auto _ : state) {
    auto t = std::make_unique<FilterTables>(rate);
    benchmark::DoNotOptimize(t->svf.data());
  }
  state.SetLabel(std::to_string(int(rate)) + " Hz");
}
BENCHMARK(BM_FilterTablesBuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A host's first instance: construct, set the rate, render one block; nothing cached beforehand.
// Arguments: rate index, 1 for the processor's engine (wavetables taken with the rate), 0 for a plain
// engine (which builds the 44.1 kHz set at construction as well).
void BM_FirstBlock(benchmark::State& state) {
  const double rate = kRates[state.range(0)];
  const bool deferred = state.range(1) != 0;
  std::vector<float> left(512), right(512);
  for (auto _ : state) {
    state.PauseTiming();
    releaseWaveTableCache();
    releaseFilterTableCache();
    state.ResumeTiming();
    auto e = deferred ? std::make_unique<Engine>(Engine::DeferWaveTables{}) : std::make_unique<Engine>();
    e->setSampleRate(rate);
    e->noteOn(60, 100);
    e->render(left.data(), right.data(), 512);
    benchmark::DoNotOptimize(left.data());
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(int(rate)) + " Hz" + (deferred ? ", tables with the rate" : ", plain engine"));
}
BENCHMARK(BM_FirstBlock)->ArgsProduct({{1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
