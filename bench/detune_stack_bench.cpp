// Detune-stack cost per 64-frame renderer call for each kernel (Static form), and the Modulated
// form with a pitch that changes every frame (one increment computation per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/voice/detune_stack.h"

namespace {

using namespace vey::tv;

// Holds the inputs both benchmarks render from. The constructor has to fill ratios, which has no
// initializer, before makeStackIncrementState is given them.
struct StackBench {
  std::vector<float> table = std::vector<float>(kStackTableSize);
  StackPhases phases{};
  double ratios[8];
  StackBench() {
    for (int i = 0; i < kStackTableSize; ++i) table[i] = static_cast<float>(std::sin(i * 0.00307));
    // Starting from k + 1 keeps the first phase nonzero and gives each of the eight a different
    // start; the largest, eight times the constant, still fits in 64 bits.
    for (int k = 0; k < 8; ++k) phases[k] = 0x123456789ABCDEFull * (k + 1);
    std::int32_t cache = -1;
    refreshStackRatios(cache, ratios, 100);
  }
};

void BM_StackStatic(benchmark::State& state) {
  StackBench b;
  const auto shape = static_cast<std::int32_t>(state.range(0));
  const bool subOn = state.range(1) != 0;
  float main[64], sub[64];
  for (auto _ : state) {
    // Built inside the timed loop, so each 64-frame call pays for its setup too, while the phases
    // carry over from call to call.
    StackIncrementState s = makeStackIncrementState(b.ratios, 1);
    b.phases = renderStackStatic(b.phases, 1, 64, shape, 700, 0.0061, s, subOn, b.table.data(), b.table.data(), main,
                                 sub);
    benchmark::DoNotOptimize(main);
    benchmark::DoNotOptimize(sub);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_StackStatic)->ArgNames({"shape", "sub"})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});

void BM_StackModulatedEveryFrame(benchmark::State& state) {
  StackBench b;
  double incs[64], widths[64];
  for (int i = 0; i < 64; ++i) {
    // Neighbouring frames always differ, here from 0.006 up to 0.006063 at i = 63, so no frame can
    // reuse the increment of the one before.
    incs[i] = 0.006 + i * 1e-6;
    widths[i] = 0.3 + i * 0.001;
  }
  float main[64], sub[64];
  for (auto _ : state) {
    StackIncrementState s = makeStackIncrementState(b.ratios, 1);
    b.phases = renderStackModulated(b.phases, 1, 64, 2, widths, incs, s, true, b.table.data(), b.table.data(), main,
                                    sub);
    benchmark::DoNotOptimize(main);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_StackModulatedEveryFrame);

}  // namespace
