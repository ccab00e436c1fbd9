// Rendering cost of the engine: 10 s of audio at 48 kHz in host blocks of 512 frames, with 1, 8
// and 32 sounding voices, for the default patch, for a patch with unison and fast LFOs, and for the
// heaviest case: detune stack, unison, diode ladder with an LFO-swept cutoff and pitch modulation;
// then, at 8 and 32 voices, the default patch with osc2 sync, with ring modulation and with osc1 FM,
// and a combined patch (stack, diode ladder, FM, sub oscillator, the effects) with and without FM.
// Each case runs on every lane path (scalar, SSE2, AVX2, AVX-512) the processor has. Prints the
// real-time factor (audio seconds per CPU second), ns per voice-sample and the speed-up over the scalar
// path measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/voice/lanes.h"

using namespace vey::tv;

namespace {

constexpr double kRate = 48000.0;
constexpr int kSeconds = 10;
constexpr int kBlock = 512;

enum Patch { kDefault = 0, kUnisonFastLfos = 1, kHeaviest = 2, kSync, kRing, kFm, kCombined, kCombinedNoFm };

std::unique_ptr<Engine> prepare(Patch patch, int voices) {
  auto e = std::make_unique<Engine>();
  e->setSampleRate(kRate);
  e->setParameter(param::kPolyphony, voices > 0 ? voices : 1);
  int notes = voices;
  if (patch == kUnisonFastLfos) {
    e->setParameter(param::kUnisonOn, 1);
    e->setParameter(param::kUnisonVoices, 8);
    e->setParameter(param::kUnisonDetune, 60);
    e->setParameter(param::kLfo1Dest, 2);  // both pitches
    e->setParameter(param::kLfo1Speed, 110);
    e->setParameter(param::kLfo1Depth, 30);
    e->setParameter(param::kLfo2Dest, 4);  // amp
    e->setParameter(param::kLfo2Type, 2);
    e->setParameter(param::kLfo2Speed, 120);
    notes = (voices + 7) / 8;
  }
  if (patch == kHeaviest) {
    e->setParameter(param::kUnisonOn, 1);
    e->setParameter(param::kUnisonVoices, 8);
    e->setParameter(param::kOsc1Detune, 96);   // eight-oscillator stack on osc1
    e->setParameter(param::kSubGain, 64);
    e->setParameter(param::kFilterType, 4);    // diode ladder
    e->setParameter(param::kFilterRes, 90);
    e->setParameter(param::kLfo1Dest, 3);      // filter: the cutoff moves every sub-block
    e->setParameter(param::kLfo1Speed, 100);
    e->setParameter(param::kLfo1Depth, 90);
    e->setParameter(param::kLfo2Dest, 2);      // both pitches
    e->setParameter(param::kLfo2Speed, 90);
    e->setParameter(param::kLfo2Depth, 20);
    notes = (voices + 7) / 8;
  }
  if (patch == kSync) e->setParameter(param::kOsc2Sync, 1);
  if (patch == kRing) e->setParameter(param::kOsc2Ring, 1);
  if (patch == kFm || patch == kCombined) e->setParameter(param::kOsc1Fm, 30);
  if (patch == kCombined || patch == kCombinedNoFm) {
    e->setParameter(param::kOsc1Detune, 100);
    e->setParameter(param::kFilterType, 4);  // diode ladder
    e->setParameter(param::kSubGain, 90);
    e->setParameter(param::kLfo1Dest, 3);  // the cutoff, as by default
    e->setParameter(param::kEffectOn, 1);
    e->setParameter(param::kEffectType, 5);
    e->setParameter(param::kChorusOn, 1);
    e->setParameter(param::kDelayOn, 1);
  }
  for (int i = 0; i < notes; ++i) e->noteOn(36 + (i * 7) % 60, 100);
  return e;
}

// ns per voice-sample of the scalar path, by patch and voice count, for the ratios of the lane paths
// measured after it in the same run.
std::map<std::pair<int, int>, double> scalarCost;

void renderSeconds(benchmark::State& state, Patch patch, LanePath path, int voices) {
  if (!setLanePath(path)) {
    state.SkipWithError("the processor does not run this path");
    return;
  }
  auto e = prepare(patch, voices);
  std::vector<float> left(kBlock), right(kBlock);
  const int blocks = int(kRate) * kSeconds / kBlock;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) {
      e->blockPosition = 0;
      e->blockLength = kBlock;
      e->render(left.data(), right.data(), kBlock);
    }
    benchmark::DoNotOptimize(left.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  int sounding = 0;
  for (const Voice& v : e->voices) sounding += isActive(v);
  const double audioSeconds = double(blocks) * kBlock / kRate * double(state.iterations());
  const double voiceSamples = double(blocks) * kBlock * double(std::max(sounding, 1)) * double(state.iterations());
  const double ns = seconds * 1e9 / voiceSamples;
  state.counters["sounding"] = sounding;
  state.counters["realtime_x"] = audioSeconds / seconds;
  state.counters["ns_per_voice_sample"] = ns;
  if (path == LanePath::Scalar) scalarCost[{int(patch), voices}] = ns;
  const auto scalar = scalarCost.find({int(patch), voices});
  if (scalar != scalarCost.end()) state.counters["x_vs_scalar"] = scalar->second / ns;
}

// Patch / lane path / voices; each patch and voice count runs on the scalar path first.
const bool registered = [] {
  const std::pair<Patch, const char*> patches[] = {
      {kDefault, "DefaultPatch"},   {kUnisonFastLfos, "UnisonFastLfos"},    {kHeaviest, "HeaviestStackLadder"},
      {kSync, "Osc2Sync"},          {kRing, "Osc2Ring"},                    {kFm, "Osc1Fm30"},
      {kCombined, "CombinedWithFm"}, {kCombinedNoFm, "CombinedWithoutFm"}};
  for (auto [patch, name] : patches) {
    for (int voices : {0, 1, 8, 32}) {
      if (voices == 0 && patch != kDefault) continue;
      if (voices == 1 && patch > kHeaviest) continue;
      for (LanePath path : kLanePaths) {
        const std::string label = std::string(name) + "/" + lanePathName(path) + "/" + std::to_string(voices);
        benchmark::RegisterBenchmark(label.c_str(),
                                     [=](benchmark::State& st) { renderSeconds(st, patch, path, voices); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
      }
    }
  }
  return true;
}();

}  // namespace
