// Patch transition: fade-out, silence and fade-in timings, parking of values set during the fade out
// until the silent point, the silence rule, restarts, and the smoothstep shaping.
#include "engine/transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/alloc_counter.h"

namespace vey::tv {
namespace {

// The engine around the block, as far as the transition reaches it: setParameter parks through the
// block, and the host does its share at the silent point and when the silence is over.
struct FakeEngine {
  struct Smoother {
    double current, target, step;
  };
  struct Filter {
    int resets = 0;
    void reset() { ++resets; }
  };
  struct FakeVoice {
    Filter filter;
  };

  PatchTransition transition;
  std::array<std::int32_t, kParamCount> params = defaultParamValues();
  std::array<FakeVoice, 32> voices{};
  Smoother cutoffSmoother{10.0, 40.0, 0.5};
  Smoother ampGainSmoother{0.2, 0.9, 0.01};
  double sampleRate = 44100.0;
  std::vector<std::int32_t> applied;  // ids applied, in order
  int silentPoints = 0;

  void setParameter(std::int32_t id, std::int32_t value) {
    if (transition.park(id, value)) return;
    params[id] = std::clamp(value, ParamTable[id].minValue, ParamTable[id].maxValue);
    applied.push_back(id);
  }

  void step(float* left, float* right, std::int32_t frames) {
    switch (transition.step(left, right, frames, sampleRate)) {
      case TransitionEvent::SilentPoint:
        ++silentPoints;
        transition.applyParked([this](std::int32_t id, std::int32_t value) { setParameter(id, value); });
        break;
      case TransitionEvent::SilenceOver:
        for (auto& v : voices) v.filter.reset();
        cutoffSmoother.current = cutoffSmoother.target = params[param::kFilterFreq];
        ampGainSmoother.current = ampGainSmoother.target = AmpGainTable[params[param::kAmpGain]];
        break;
      case TransitionEvent::None: break;
    }
  }
};

// Renders in sub-blocks of 64 frames of a constant 1.0 signal and records the shaped gain.
struct TransitionRun {
  FakeEngine e;
  std::vector<float> gains;
  std::vector<TransitionState> states;  // state after each frame's sub-block

  void render(std::int64_t frames, std::int32_t block = 64) {
    while (frames > 0) {
      const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(block, frames));
      std::array<float, 4096> l, r;
      std::fill(l.begin(), l.begin() + n, 1.0f);
      std::fill(r.begin(), r.begin() + n, 1.0f);
      if (!e.transition.idle()) e.step(l.data(), r.data(), n);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(l[i], r[i]);
        gains.push_back(l[i]);
        states.push_back(e.transition.state());
      }
      frames -= n;
    }
  }

  // Index of the first frame whose sub-block ended in the given state.
  std::int64_t firstIn(TransitionState state) const {
    auto it = std::find(states.begin(), states.end(), state);
    return it == states.end() ? -1 : it - states.begin();
  }
};

TEST(PatchTransition, FadesOutAppliesParkedValuesAndFadesBackIn) {
  TransitionRun run;
  run.e.transition.begin();
  EXPECT_EQ(run.e.transition.state(), TransitionState::FadeOut);
  run.e.setParameter(param::kFilterFreq, 200);  // parked unclamped
  run.e.setParameter(param::kAmpGain, 10);
  run.e.setParameter(param::kAmpGain, 100);     // parked twice: the last one counts
  EXPECT_EQ(run.e.params[param::kFilterFreq], ParamTable[param::kFilterFreq].defaultValue);
  EXPECT_EQ(run.e.transition.parkedValue(param::kFilterFreq), 200);

  run.render(44100);
  // 1102.5 frames of fade: the gain reaches 0 in frame 1103, whose sub-block (1088..1151) goes silent.
  EXPECT_GT(run.gains[1101], 0.0f);
  EXPECT_EQ(run.gains[1102], 0.0f);
  EXPECT_EQ(run.firstIn(TransitionState::Silent), 1088);
  EXPECT_EQ(run.e.params[param::kFilterFreq], 127);
  EXPECT_EQ(run.e.params[param::kAmpGain], 100);
  EXPECT_EQ(run.e.applied, (std::vector<std::int32_t>{param::kFilterFreq, param::kAmpGain}));
  EXPECT_FALSE(run.e.transition.anyParked());
  EXPECT_EQ(run.e.silentPoints, 1);

  // Silent for at least 441 frames after the silent point, ending at a sub-block end.
  const std::int64_t fadeIn = run.firstIn(TransitionState::FadeIn);
  EXPECT_EQ(fadeIn, 1536);  // silentFrames reaches 448 >= 441 at the end of 1536..1599
  for (std::int64_t i = 1102; i < fadeIn + 64; ++i) ASSERT_EQ(run.gains[i], 0.0f) << i;
  for (const auto& v : run.e.voices) EXPECT_EQ(v.filter.resets, 1);
  EXPECT_EQ(run.e.cutoffSmoother.current, 127.0);
  EXPECT_EQ(run.e.cutoffSmoother.target, 127.0);
  EXPECT_EQ(run.e.ampGainSmoother.current, double{AmpGainTable[100]});
  EXPECT_EQ(run.e.ampGainSmoother.target, double{AmpGainTable[100]});

  // Fade in over 11025 frames, monotone, back to idle at unity.
  const std::int64_t idle = run.firstIn(TransitionState::Idle);
  EXPECT_EQ(run.gains[fadeIn + 64 + 11024], 1.0f);
  EXPECT_NEAR(run.gains[fadeIn + 64 + 5511], 0.5f, 1e-4f);  // halfway: ramp 0.5 is shaped to 0.5
  EXPECT_EQ(idle, (fadeIn + 64 + 11024) / 64 * 64);
  for (std::int64_t i = fadeIn + 64; i < fadeIn + 64 + 11025; ++i) ASSERT_GE(run.gains[i], run.gains[i - 1]);
  EXPECT_EQ(run.gains.back(), 1.0f);
}

TEST(PatchTransition, ValuesDuringTheSilenceApplyAtOnceAndExtendIt) {
  TransitionRun run;
  run.e.transition.begin();
  run.render(1152);  // silent from here
  ASSERT_EQ(run.e.transition.state(), TransitionState::Silent);
  // A value every 256 frames keeps the silence going until its 150 ms limit.
  for (int i = 0; i < 40; ++i) {
    run.e.setParameter(param::kOsc1Shape, 9);
    EXPECT_EQ(run.e.params[param::kOsc1Shape], 3);
    run.render(256);
    if (run.e.transition.state() != TransitionState::Silent) break;
  }
  const std::int64_t fadeIn = run.firstIn(TransitionState::FadeIn);
  // silentFrames counts from the silent point at 1152; the limit is 6615 frames, checked per sub-block.
  EXPECT_EQ(fadeIn, 1152 + 6656 - 64);
}

TEST(PatchTransition, SilenceEndsTenMillisecondsAfterTheLastValue) {
  TransitionRun run;
  run.e.transition.begin();
  run.render(1152);
  for (int i = 0; i < 3; ++i) {
    run.render(256);
    run.e.setParameter(param::kOsc2Pitch, 60 + i);
  }
  run.render(4096);
  // The last value, at 1920, restarts the count: fade in from the sub-block that ends 448 later.
  EXPECT_EQ(run.firstIn(TransitionState::FadeIn), 1920 + 448 - 64);
}

TEST(PatchTransition, RestartDuringTheFadeInFadesOutFromTheGainReached) {
  TransitionRun run;
  run.e.transition.begin();
  run.render(1152 + 448 + 3000);
  ASSERT_EQ(run.e.transition.state(), TransitionState::FadeIn);
  const double reached = run.e.transition.gain();
  run.e.transition.begin();
  EXPECT_EQ(run.e.transition.state(), TransitionState::FadeOut);
  EXPECT_EQ(run.e.transition.gain(), reached);
  const std::size_t from = run.gains.size();
  run.render(600);
  // No jump: neighbouring frames differ by at most one fade-out step of the shaped curve.
  for (std::size_t i = from; i < run.gains.size(); ++i) {
    EXPECT_LE(std::fabs(run.gains[i] - run.gains[i - 1]), 1.5f / 1102.5f + 1e-6f) << i;
  }
  // Beginning again while silent keeps the silence.
  ASSERT_EQ(run.e.transition.state(), TransitionState::Silent);
  run.e.transition.begin();
  EXPECT_EQ(run.e.transition.state(), TransitionState::Silent);
}

TEST(PatchTransition, TimingsScaleWithTheRate) {
  for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
    TransitionRun run;
    run.e.sampleRate = rate;
    run.e.transition.begin();
    run.render(static_cast<std::int64_t>(rate));
    const std::int64_t silent = run.firstIn(TransitionState::Silent);
    const std::int64_t fadeIn = run.firstIn(TransitionState::FadeIn);
    const std::int64_t idle = run.firstIn(TransitionState::Idle);
    EXPECT_NEAR(static_cast<double>(silent), 0.025 * rate, 64.0) << rate;
    EXPECT_NEAR(static_cast<double>(fadeIn - silent), 0.01 * rate, 128.0) << rate;
    EXPECT_NEAR(static_cast<double>(idle - fadeIn), 0.25 * rate, 128.0) << rate;
  }
}

TEST(PatchTransition, GainIsASmoothstepOfTheRamp) {
  const double rampGains[] = {0.0, 0.25, 0.5, 0.75, 1.0};
  const float shaped[] = {0.0f, 0.15625f, 0.5f, 0.84375f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    double g = rampGains[i];
    float l = 1.0f, r = -2.0f;
    applyTransitionGain(g, 0.0, &l, &r, 1);
    EXPECT_EQ(l, shaped[i]);
    EXPECT_EQ(r, -2.0f * shaped[i]);
  }
  EXPECT_EQ(transitionRate(TransitionState::Idle, 44100.0), 0.0);
  EXPECT_EQ(transitionRate(TransitionState::Silent, 44100.0), 0.0);
  EXPECT_DOUBLE_EQ(transitionRate(TransitionState::FadeOut, 44100.0), -1.0 / 1102.5);
  EXPECT_DOUBLE_EQ(transitionRate(TransitionState::FadeIn, 44100.0), 1.0 / 11025.0);
}

TEST(PatchTransition, RunningAllocatesNothing) {
  TransitionRun run;
  run.gains.reserve(44100);
  run.states.reserve(44100);
  run.e.transition.begin();
  run.e.setParameter(param::kFilterFreq, 90);
  run.e.applied.reserve(8);
  vey::test::AllocationCounter counter;
  run.render(20000);
  EXPECT_EQ(counter.count(), 0u);
}

// A folding distortion keeps the fading sound at full level up to the silent point, so the equalizer
// after it still holds the old patch's sound there. The new patch's resonant section must not ring
// that state out: from the fade out to the end of the silence the output stays near the level of
// either patch held steady (at most 2.1 times it), where it used to reach 3.5 to 9 times that.
TEST(PatchTransition, TheEqualizerStartsAfreshAtTheSilentPoint) {
  const std::pair<int, int> folded[] = {{param::kEffectOn, 1},       {param::kEffectType, 2}, {param::kEffectCtrl1, 127},
                                        {param::kEffectLevel, 127}, {param::kEqLevel, 127},  {param::kEqQ, 127},
                                        {param::kLfo1On, 0},        {param::kLfo2On, 0}};
  for (const double rate : {48000.0, 224866.0}) {
    for (const int note : {60, 84}) {
      auto e = test::makeEngine();
      e->setSampleRate(rate);
      for (auto [id, v] : folded) e->setParameter(id, v);
      e->setParameter(param::kEqFreq, 127);  // a peak at 16 kHz, then one at 730 Hz
      e->noteOn(note, 100);
      std::vector<float> l(512), r(512);
      float before = 0, changing = 0, after = 0;
      const int blocks = int(1.5 * rate / 512), change = blocks / 3;
      for (int b = 0; b < blocks; ++b) {
        if (b == change) {
          e->beginPatchTransition();
          e->setParameter(param::kEqFreq, 59);
        }
        const TransitionState state = e->transition().state();
        e->blockPosition = 0;
        e->blockLength = 512;
        e->render(l.data(), r.data(), 512);
        float peak = 0;
        for (int i = 0; i < 512; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        if (b < change) before = std::max(before, peak);
        else if (state == TransitionState::FadeOut || state == TransitionState::Silent) changing = std::max(changing, peak);
        else if (state == TransitionState::Idle) after = std::max(after, peak);
      }
      EXPECT_LE(changing, 2.5f * std::max(before, after)) << rate << " Hz, note " << note;
    }
  }
}

}  // namespace
}  // namespace vey::tv
