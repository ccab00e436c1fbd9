// Cost of one 512-frame block at 48 kHz: the processor's process under a dense note and
// automation load, beside the bare engine rendering the same notes. The "x_realtime" counter is the
// block's duration over its cost (how many such instances one core could run).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "plugin/param_ids.h"
#include "plugin/plugin_factory.h"
#include "plugin/plugin_ids.h"
#include "tests/host/plugin_session.h"
#include "vst/host_helpers.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

// A block as a busy host sends it: a chord change (8 notes off, 8 on), and automation of eight
// patch parameters, the volume, pitch bend and a controller at 32-frame steps.
void fillDenseBlock(vey::host::StereoProcessData& pd, int round, bool automation = true) {
  pd.prepare(kFrames);
  const int base = 48 + (round % 4) * 3;
  const int previous = 48 + ((round + 3) % 4) * 3;
  for (int i = 0; i < 8; ++i) {
    pd.events.addNoteOff(i * 4, static_cast<int16>(previous + i * 5));
    pd.events.addNoteOn(16 + i * 4, static_cast<int16>(base + i * 5), 0.8f);
  }
  const std::uint32_t automated[] = {vey::tv::param::kFilterFreq, vey::tv::param::kFilterRes, vey::tv::param::kOscMix,
                                     vey::tv::param::kOscPulseWidth, vey::tv::param::kPan, vey::tv::param::kEqTone,
                                     vey::tv::param::kLfo1Speed, vey::tv::param::kAmpGain,
                                     vey::kVolumeParamId, vey::kPitchBendParamId, vey::kMidiCcParamIdBase + 1};
  for (std::uint32_t id : automated)
    for (int step = 0; automation && step < kFrames; step += 32)
      pd.inputChanges.add(id, step, 0.3 + 0.4 * ((step / 32 + round) % 8) / 8.0);
}

void setRealtimeCounter(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// state.range(0): 1 with automation, 0 with the notes alone (the bare engine's load).
void BM_ProcessDenseBlock(benchmark::State& state) {
  IPtr<IPluginFactory> factory(GetPluginFactory(), false);
  auto session = vey::host::PluginSession::create(factory, vey::VeyTaveloProcessorUID.toTUID());
  if (!session || session->start(kRate, kFrames) != kResultOk) {
    state.SkipWithError("no processor");
    return;
  }
  // Four prepared blocks, cycled; only the output changes are cleared between calls.
  std::vector<std::unique_ptr<vey::host::StereoProcessData>> blocks;
  for (int r = 0; r < 4; ++r) {
    blocks.push_back(std::make_unique<vey::host::StereoProcessData>(kFrames, kRate));
    fillDenseBlock(*blocks.back(), r, state.range(0) != 0);
  }
  int round = 0;
  for (auto _ : state) {
    vey::host::StereoProcessData& pd = *blocks[static_cast<std::size_t>(round++ & 3)];
    pd.outputChanges.clear();
    session->processor->process(pd.data);
    benchmark::DoNotOptimize(pd.left.data());
  }
  setRealtimeCounter(state);
}
BENCHMARK(BM_ProcessDenseBlock)->ArgName("automation")->Arg(1)->Arg(0);

void BM_EngineBareBlock(benchmark::State& state) {
  auto engine = std::make_unique<vey::tv::Engine>();
  engine->setSampleRate(kRate);
  std::vector<float> left(kFrames), right(kFrames);
  int round = 0;
  for (auto _ : state) {
    const int base = 48 + (round % 4) * 3;
    const int previous = 48 + ((round + 3) % 4) * 3;
    ++round;
    for (int i = 0; i < 8; ++i)
      engine->noteOff(previous + i * 5);
    for (int i = 0; i < 8; ++i)
      engine->noteOn(base + i * 5, 100);
    engine->render(left.data(), right.data(), kFrames);
    benchmark::DoNotOptimize(left.data());
  }
  setRealtimeCounter(state);
}
BENCHMARK(BM_EngineBareBlock);

}  // namespace
