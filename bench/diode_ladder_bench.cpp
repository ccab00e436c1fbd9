// Diode-ladder filter cost per frame: steady coefficients, and a cutoff that moves every frame
// (an LFO or a fast envelope on the filter), which rebuilds the matrices each time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/voice/diode_ladder.h"

namespace {

std::vector<double> sawInput(int frames) {
  std::vector<double> in(frames);
  for (int n = 0; n < frames; ++n) in[n] = 2.0 * std::fmod(n * 0.0123, 1.0) - 1.0;
  return in;
}

void BM_DiodeLadderSteady(benchmark::State& state) {
  vey::tv::DiodeLadder d;
  d.update(80.0, 100, 48000.0);
  const std::vector<double> in = sawInput(4096);
  double sink = 0.0;
  for (auto _ : state) {
    for (double x : in) sink += d.tick(x);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DiodeLadderSteady);

void BM_DiodeLadderMovingCutoff(benchmark::State& state) {
  vey::tv::DiodeLadder d;
  const std::vector<double> in = sawInput(4096);
  std::vector<double> cutoff(4096);
  for (int n = 0; n < 4096; ++n) cutoff[n] = 64.0 + 50.0 * std::sin(n * 0.01);  // moves >= 0.125 per frame often
  double sink = 0.0;
  for (auto _ : state) {
    for (int n = 0; n < 4096; ++n) {
      d.update(cutoff[n], 110, 48000.0);
      sink += d.tick(in[n]);
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DiodeLadderMovingCutoff);

// 32 voices of one 64-frame renderer call each, the heaviest realistic case.
void BM_DiodeLadder32VoicesFastSweep(benchmark::State& state) {
  std::vector<vey::tv::DiodeLadder> voices(32);
  const std::vector<double> in = sawInput(64);
  double t = 0.0, sink = 0.0;
  for (auto _ : state) {
    for (auto& d : voices) {
      for (int n = 0; n < 64; ++n) {
        d.update(64.0 + 60.0 * std::sin(t + n * 0.05), 127, 44100.0);
        sink += d.tick(in[n]);
      }
    }
    t += 3.2;
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 32 * 64);
}
BENCHMARK(BM_DiodeLadder32VoicesFastSweep);

}  // namespace
