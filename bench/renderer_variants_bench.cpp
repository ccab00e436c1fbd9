// Cost of the heavier renderer variants per voice-frame: 32 voices in 64-frame calls, with the
// detune stack and sub, the diode ladder at full resonance, and FM from osc2 plus an LFO on the filter.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/param_table.h"
#include "engine/tables/wave_tables.h"
#include "engine/voice/renderer.h"

namespace {

using namespace vey::tv;
using Params = std::array<std::int32_t, kParamCount>;

// Starts from each parameter's default and then overrides a few, so the rest follow ParamTable.
// The sub gain and filter LFO settings apply to every variant; the arguments change only the
// filter type, detune and FM.
Params patch(std::int32_t filterType, bool stack, bool crossMod) {
  Params p{};
  for (int i = 0; i < kParamCount; ++i) p[i] = ParamTable[i].defaultValue;
  p[param::kFilterType] = filterType;
  p[param::kFilterRes] = 127;
  p[param::kOsc1Detune] = stack ? 90 : 0;
  p[param::kOsc1Shape] = 2;
  p[param::kSubGain] = 60;
  p[param::kOsc1Fm] = crossMod ? 80 : 0;
  p[param::kLfo1Dest] = 3;
  p[param::kLfo1Depth] = 100;
  p[param::kAmpSustain] = 127;
  return p;
}

void BM_Voices32(benchmark::State& state) {
  const Params p = patch(static_cast<std::int32_t>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
  std::vector<std::unique_ptr<Voice>> voices;
  for (int i = 0; i < 32; ++i) {
    auto v = std::make_unique<Voice>();
    // Each voice gets its tables and sample rate before init and start. Notes run from 36 to 67,
    // so no two voices share a note.
    v->waveTables = WaveTableSet::forSampleRate(44100.0);
    v->filter.setSampleRate(44100.0);
    v->init(i);
    v->start(36 + i, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
    voices.push_back(std::move(v));
  }
  std::array<double, 64> lfo{};
  std::array<float, 64> l{}, r{};
  std::uint64_t pos = 0;
  for (auto _ : state) {
    // One LFO buffer serves all 32 voices and continues from pos, so the second call starts at
    // sin(0.128).
    for (int i = 0; i < 64; ++i) lfo[i] = std::sin((pos + i) * 0.002);
    for (auto& v : voices) {
      // The position runs 0, 64 and so on to 4032, then returns to 0, so a 64-frame call never
      // crosses the 4096 passed beside it.
      renderVoice(*v, l.data(), r.data(), 64, pos % 4096, 4096, p.data(), 0.0, {lfo.data(), nullptr},
                  {nullptr, nullptr}, {64.0, 0.0}, 1.0);
    }
    pos += 64;
    benchmark::DoNotOptimize(l);
  }
  state.SetItemsProcessed(state.iterations() * 32 * 64);  // voice-frames
}
BENCHMARK(BM_Voices32)
    ->ArgNames({"filter", "stack", "fm"})
    ->Args({1, 0, 0})
    ->Args({4, 0, 0})
    ->Args({1, 1, 0})
    ->Args({4, 1, 0})
    ->Args({4, 0, 1})
    ->Args({4, 1, 1});

}  // namespace
