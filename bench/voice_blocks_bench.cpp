// Cost of the voice building blocks: wavetable and filter-table builds per rate (time and bytes), the
// per-frame cost of the oscillator reads and of each filter family, and a whole voice frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "engine/param_table.h"
#include "engine/tables/filter_tables.h"
#include "engine/tables/wave_tables.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"
#include "engine/voice/voice_filter.h"

using namespace vey::tv;

namespace {

std::size_t waveSetBytes(const WaveTableSet& s) {
  std::size_t bytes = sizeof(WaveTableSet) + s.planes.size() * sizeof(float);
  for (int n = 0; n < kWaveNotes; ++n)
    bytes += (s.saw[n].segments.size() + s.triangle[n].segments.size()) * sizeof(CubicSegment);
  return bytes;
}

void BM_WaveTableBuild(benchmark::State& state) {
  const double rate = double(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    WaveTableSet set(rate);
    bytes = waveSetBytes(set);
    benchmark::DoNotOptimize(set.sine[1]);
  }
  state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WaveTableBuild)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

void BM_FilterTableBuild(benchmark::State& state) {
  for (auto _ : state) {
    FilterTables t(double(state.range(0)));
    benchmark::DoNotOptimize(t.svf[100]);
  }
  state.counters["KiB"] = sizeof(FilterTables) / 1024.0;
}
BENCHMARK(BM_FilterTableBuild)->Arg(44100)->Arg(192000)->Unit(benchmark::kMicrosecond);

// One frame of the Static oscillators: osc2, osc1, sub, blend and the three advances.
void BM_OscillatorFrame(benchmark::State& state) {
  auto tables = WaveTableSet::forSampleRate(48000.0);
  std::array<std::int32_t, kParamCount> p = defaultParamValues();
  p[param::kOsc1Shape] = std::int32_t(state.range(0));
  p[param::kSubGain] = 64;
  const std::int32_t note = std::int32_t(state.range(1));
  const OscCall c = setupOscillators({note, double(note), 0.0, 48000.0, 0.0}, p.data(), *tables);
  const OscIncrements inc = staticIncrements(c, 0, 0);
  double a = 0.1, b = 0.2, d = 0.3, sum = 0;
  std::uint32_t noise = kNoiseSeed;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      const double u = c.osc2(d, noise, c.pulseWidth);
      const double mix = c.blend(c.osc1(a, c.pulseWidth), c.sub(b));
      sum += mix * c.osc1Level + u * c.osc2Level;
      advancePhases(a, b, d, inc);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 64);
}
// Shapes sine, saw, pulse, triangle on a low note (large tables) and a high one.
BENCHMARK(BM_OscillatorFrame)->ArgsProduct({{0, 1, 2, 3}, {24, 84}});

// One filter frame with a moving cutoff: lookup, step and output limiter. 0 LP12, 1 LP24.
void BM_FilterFrame(benchmark::State& state) {
  VoiceFilter f;
  f.setSampleRate(48000.0);
  f.reset();
  const bool ladder = state.range(0) == 1;
  f.mode = ladder ? 1 : 0;
  f.svfResonance(90);
  double x = 1000.0, in = 0.3, sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      x = x < 4000.0 ? x + 0.7 : 1000.0;
      in = -in;
      if (ladder) {
        f.ladderLookup(x, 90);
        sum += f.limit(f.ladderStep(in));
      } else {
        f.svfLookup(x);
        sum += f.limit(f.svfStep(in));
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_FilterFrame)->Arg(0)->Arg(1);

// A whole voice rendered in 64-frame calls through renderVoice; arg 0: filter_type, arg 1: filter moving.
void BM_RenderVoice(benchmark::State& state) {
  std::array<std::int32_t, kParamCount> p = defaultParamValues();
  p[param::kOsc1Detune] = 0;
  p[param::kFilterType] = std::int32_t(state.range(0));
  p[param::kSubGain] = 40;
  p[param::kAmpSustain] = 100;
  p[param::kFilterSustain] = 64;
  Voice v;
  v.sampleRate = 48000.0;
  v.waveTables = WaveTableSet::forSampleRate(48000.0);
  v.filter.setSampleRate(48000.0);
  v.init(0);
  v.start(48, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
  std::array<float, 64> left{}, right{};
  const double step = state.range(1) ? 0.001 : 0.0;
  std::uint64_t pos = 0;
  for (auto _ : state) {
    renderVoice(v, left.data(), right.data(), 64, pos, 512, p.data(), 0.0, {nullptr, nullptr}, {nullptr, nullptr},
                {60.0, step}, 1.0);
    pos = (pos + 64) % 512;
    if (v.ampEnv.state == EnvelopeState::Idle) v.start(48, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
  }
  benchmark::DoNotOptimize(left[0]);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_RenderVoice)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
