// Cost of the master effect chain per frame at 48 kHz: every effect kind with the equalizer,
// delay and chorus running, and the silent, settled chain, where the delay and chorus sleep.
// "per_frame" is the time for one stereo frame.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "engine/effects/master_chain.h"
#include "engine/fp_mode.h"
#include "engine/param_table.h"

namespace {

using namespace vey::tv;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct Chain {
  EffectUnit unit;
  Equalizer eq;
  TempoDelay delay;
  Chorus chorus;
  std::array<float, kAuxFrames> auxL{}, auxR{};
  std::array<std::int32_t, kParamCount> params = defaultParamValues();
  Chain() { setMasterSampleRate(fx(), kRate); }
  MasterEffects fx() { return {unit, eq, delay, chorus, auxL.data(), auxR.data()}; }
  void run(float* l, float* r, int n) { runMasterChain(fx(), {params.data(), 120.0, nullptr, nullptr, false}, l, r, n); }
};

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

void perFrame(benchmark::State& state, std::int64_t frames) {
  state.counters["per_frame"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole chain on a signal: effect kind from the argument, all other stages on.
void BM_MasterChain(benchmark::State& state) {
  DenormalGuard ftz;  // as the engine renders
  auto chain = std::make_unique<Chain>();
  auto& p = chain->params;
  p[param::kEffectOn] = 1;
  p[param::kEffectType] = static_cast<int>(state.range(0));
  p[param::kPan] = 40;
  p[param::kEqLevel] = 100;
  p[param::kDelayOn] = 1;
  p[param::kDelayFeedback] = 80;
  p[param::kDelayTone] = 90;
  p[param::kChorusOn] = 1;
  p[param::kChorusType] = 4;
  const std::vector<float> inL = noise(kBlock * 64, 1), inR = noise(kBlock * 64, 2);
  std::vector<float> l(kBlock), r(kBlock);
  std::int64_t frames = 0;
  std::size_t pos = 0;
  for (auto _ : state) {
    std::copy_n(inL.begin() + pos, kBlock, l.begin());
    std::copy_n(inR.begin() + pos, kBlock, r.begin());
    chain->run(l.data(), r.data(), kBlock);
    benchmark::DoNotOptimize(l.data());
    pos = (pos + kBlock) % inL.size();
    frames += kBlock;
  }
  perFrame(state, frames);
}
BENCHMARK(BM_MasterChain)->DenseRange(0, 9)->ArgName("effect_type");

// Silent input after every tail has died: the delay and the chorus are asleep and the effect
// unit and equalizer have settled, so the chain costs a scan per stage.
void BM_MasterChainSilent(benchmark::State& state) {
  DenormalGuard ftz;  // as the engine renders
  auto chain = std::make_unique<Chain>();
  auto& p = chain->params;
  p[param::kEffectOn] = 1;
  p[param::kEffectType] = kEffectPh4;
  p[param::kDelayOn] = 1;
  p[param::kChorusOn] = 1;
  std::vector<float> l = noise(kBlock, 3), r = noise(kBlock, 4);
  chain->run(l.data(), r.data(), kBlock);
  for (int i = 0; i < 48000 * 10 / kBlock && !(chain->delay.asleep && chain->chorus.asleep); ++i) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    chain->run(l.data(), r.data(), kBlock);
  }
  if (!chain->delay.asleep || !chain->chorus.asleep) state.SkipWithError("the delay and chorus did not fall asleep");
  std::fill(l.begin(), l.end(), 0.0f);
  std::fill(r.begin(), r.end(), 0.0f);
  std::int64_t frames = 0;
  for (auto _ : state) {
    chain->run(l.data(), r.data(), kBlock);
    benchmark::DoNotOptimize(l.data());
    frames += kBlock;
  }
  perFrame(state, frames);
}
BENCHMARK(BM_MasterChainSilent);

// The delay and chorus alone on silence: asleep (argument 1) against kept awake (argument 0), the
// cost the sleep rule saves once the tails have died.
void BM_DelayChorusSilence(benchmark::State& state) {
  DenormalGuard ftz;  // as the engine renders
  auto chain = std::make_unique<Chain>();
  const bool asleep = state.range(0) != 0;
  std::vector<float> l(kBlock), r(kBlock);
  std::int64_t frames = 0;
  for (auto _ : state) {
    chain->delay.asleep = chain->chorus.asleep = asleep;
    chain->delay.process(l.data(), r.data(), kBlock, chain->params.data(), 120.0, chain->auxL.data(), chain->auxR.data());
    chain->chorus.process(l.data(), r.data(), kBlock, chain->params.data(), chain->auxL.data(), chain->auxR.data());
    benchmark::DoNotOptimize(l.data());
    frames += kBlock;
  }
  perFrame(state, frames);
}
BENCHMARK(BM_DelayChorusSilence)->Arg(0)->Arg(1)->ArgName("asleep");

}  // namespace
