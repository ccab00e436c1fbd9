// The master effect chain: the order of its stages, the master pan, the slicing that couples the
// delay to the chorus, what it does for the delay and chorus while they are off, and the
// audio-thread rules over all effects (no allocation, finite output at any setting).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "engine/effects/master_chain.h"
#include "engine/fp_mode.h"
#include "tests/engine/effect_fixtures.h"
#include "tests/support/alloc_counter.h"

namespace vey::tv {
namespace {

using test::Params;
using test::Stereo;

// The engine's effect members, on the heap: the delay lines alone are 3 MB.
struct Rig {
  EffectUnit unit;
  Equalizer eq;
  TempoDelay delay;
  Chorus chorus;
  std::array<float, kAuxFrames> auxL{}, auxR{};
  std::array<float, 4096> panL{}, panR{};
  Params p = test::defaultParams();
  double tempo = 120.0;
  bool lfoPan = false;

  explicit Rig(double rate = 44100.0) { setMasterSampleRate(fx(), rate); }
  MasterEffects fx() { return {unit, eq, delay, chorus, auxL.data(), auxR.data()}; }
  void run(float* l, float* r, int n) {
    runMasterChain(fx(), {p.data(), tempo, panL.data(), panR.data(), lfoPan}, l, r, n);
  }
  void run(Stereo& s, int block = 4096) {
    test::runBlocks([this](float* l, float* r, int n) { run(l, r, n); }, s, block);
  }
};

Params everythingOn(int effectType) {
  return test::paramsWith({{param::kEffectOn, 1}, {param::kEffectType, effectType}, {param::kPan, 40},
                           {param::kEqLevel, 100}, {param::kDelayOn, 1}, {param::kDelayDryWet, 64},
                           {param::kChorusOn, 1}, {param::kChorusType, 4}});
}

TEST(MasterChain, StagesRunInOrder) {
  auto chain = std::make_unique<Rig>();
  chain->p = everythingOn(kEffectDd);
  Stereo in = test::noise(1000, 0.4), out = in;
  chain->run(out);

  // The same records by hand: unit, pan, equalizer, then delay and chorus coupled by slices.
  for (bool reversed : {false, true}) {
    auto hand = std::make_unique<Rig>();
    const Params& p = chain->p;
    Stereo s = in;
    double gL, gR;
    masterPanGains(p[param::kPan], gL, gR);
    auto unitAndPan = [&] {
      hand->unit.process(s.l.data(), s.r.data(), 1000, p.data());
      for (int i = 0; i < 1000; ++i) s.l[i] = float(s.l[i] * gL), s.r[i] = float(s.r[i] * gR);
    };
    if (!reversed) unitAndPan();
    hand->eq.process(s.l.data(), s.r.data(), 1000, p.data());
    if (reversed) unitAndPan();
    for (int pos = 0; pos < 1000; pos += kAuxFrames) {
      const int m = std::min(kAuxFrames, 1000 - pos);
      hand->delay.process(s.l.data() + pos, s.r.data() + pos, m, p.data(), 120.0, hand->auxL.data(), hand->auxR.data());
      hand->chorus.process(s.l.data() + pos, s.r.data() + pos, m, p.data(), hand->auxL.data(), hand->auxR.data());
    }
    if (reversed) {
      EXPECT_NE(s.l, out.l);  // the order is audible
    } else {
      EXPECT_EQ(s.l, out.l);
      EXPECT_EQ(s.r, out.r);
    }
  }
}

TEST(MasterChain, DelayEchoesPassThroughTheChorus) {
  auto rig = std::make_unique<Rig>();
  rig->p = test::defaultParams();
  rig->p[param::kDelayOn] = rig->p[param::kChorusOn] = 1;
  rig->p[param::kDelayDryWet] = 64;       // dry 1, wet 64/64.5
  rig->p[param::kDelayFeedback] = 0;
  rig->p[param::kDelaySpread] = 64;
  rig->p[param::kChorusDepth] = 0;
  rig->p[param::kChorusTime] = 9;         // 12 frames
  rig->p[param::kChorusLevel] = 0;        // the chorus adds nothing to the dry signal
  rig->p[param::kEqTone] = 127;           // a plain high-pass keeps an impulse's first sample
  Stereo s(12000);
  s.l[0] = s.r[0] = 1.0f;
  rig->run(s);
  EXPECT_GT(s.l[0], 0.3f);
  // The echo leaves the delay after 11024 frames and the chorus lines add their 12.
  float peak = 0.0f;
  std::size_t at = 0;
  for (std::size_t i = 100; i < s.size(); ++i)
    if (std::fabs(s.l[i]) > peak) peak = std::fabs(s.l[i]), at = i;
  EXPECT_EQ(at, 11024u + 12u);
}

TEST(MasterChain, MasterPan) {
  const struct { int pan; double left, right; } cases[] = {{0, 1, 0}, {32, 1, 0.5}, {64, 1, 1}, {127, 0, 1}};
  for (const auto& c : cases) {
    auto rig = std::make_unique<Rig>();
    rig->p[param::kPan] = c.pan;
    rig->p[param::kEqTone] = 64;
    Stereo in(256, 0.0f), out(256);
    for (int i = 0; i < 256; ++i) in.l[i] = in.r[i] = 0.5f * std::sin(0.01 * i);
    Stereo ref = in;
    auto flat = std::make_unique<Rig>();
    flat->run(ref);  // the same chain centred: only the equalizer's tone filter
    out = in;
    rig->run(out);
    for (int i = 0; i < 256; ++i) {
      ASSERT_NEAR(out.l[i], ref.l[i] * c.left, 1e-6) << c.pan;
      ASSERT_NEAR(out.r[i], ref.r[i] * c.right, 1e-6) << c.pan;
    }
  }
  // LFO pan gains multiply frame by frame on top of the master pan, before the equalizer.
  auto rig = std::make_unique<Rig>(), flat = std::make_unique<Rig>();
  rig->lfoPan = true;
  rig->p[param::kPan] = 32;
  for (int i = 0; i < 256; ++i) rig->panL[i] = 1.0f - i / 256.0f, rig->panR[i] = i / 256.0f;
  Stereo a(256, 0.5f), b(256);
  for (int i = 0; i < 256; ++i) {
    b.l[i] = static_cast<float>(rig->panL[i] * 1.0 * 0.5f);
    b.r[i] = static_cast<float>(0.5f * (rig->panR[i] * 0.5));
  }
  rig->run(a);
  flat->run(b);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

// The aux buffers hold one slice at a time: after a call of 600 frames they hold the echoes of
// frames 512..599, then what is left of the slice 256..511.
TEST(MasterChain, CoupledCallRunsInSlicesOf256) {
  auto coupled = std::make_unique<Rig>(), alone = std::make_unique<Rig>();
  coupled->p[param::kDelayOn] = alone->p[param::kDelayOn] = 1;
  coupled->p[param::kDelayDryWet] = alone->p[param::kDelayDryWet] = 127;  // the delay's output is all echo
  coupled->p[param::kDelayTime] = alone->p[param::kDelayTime] = 0;
  coupled->p[param::kChorusOn] = 1;
  Stereo a = test::noise(600, 0.5), b = a;
  coupled->run(a.l.data(), a.r.data(), 600);
  alone->run(b.l.data(), b.r.data(), 600);
  for (int i = 0; i < kAuxFrames; ++i) {
    const int frame = i < 88 ? 512 + i : 256 + i;
    ASSERT_EQ(coupled->auxL[i], b.l[frame]) << i;
    ASSERT_EQ(coupled->auxR[i], b.r[frame]) << i;
  }
}

TEST(MasterChain, DelayAndChorusWhileOff) {
  auto rig = std::make_unique<Rig>();
  rig->p[param::kDelayOn] = 0;
  rig->p[param::kChorusOn] = 0;
  rig->p[param::kChorusRate] = 80;
  rig->delay.startFlush();
  Stereo s(1000);
  rig->run(s);
  // Switching the delay off drops its flush; its input fades in when it next runs.
  EXPECT_EQ(rig->delay.flushCountdown, 0);
  EXPECT_EQ(rig->delay.inputFade, 0.0);
  // The chorus LFO keeps its place in time.
  EXPECT_NEAR(rig->chorus.lfoPhase, frac(1000 * Chorus::lfoRate(80) / 44100.0), 1e-12);
}

TEST(MasterChain, NoAllocationInAnyEffect) {
  auto rig = std::make_unique<Rig>();
  Stereo s = test::noise(4096, 0.5);
  for (int type = 0; type <= 9; ++type) {
    rig->p = everythingOn(type);
    for (bool coupled : {true, false}) {
      rig->p[param::kChorusOn] = coupled ? 1 : 0;
      rig->delay.startFlush();
      Stereo silent(4096);
      vey::test::AllocationCounter counter;
      for (int n : {4096, 1, 300, 0, 64}) rig->run(s.l.data(), s.r.data(), n);
      for (int k = 0; k < 4; ++k) rig->run(silent.l.data(), silent.r.data(), 4096);
      EXPECT_EQ(counter.count(), 0u) << type << " " << coupled;
    }
  }
}

// Feedback and resonance at their maxima, with loud, offset and noisy input: nothing blows up.
TEST(MasterChain, ExtremeSettingsStayFinite) {
  DenormalGuard ftz;  // as render runs the effects
  for (int type = 0; type <= 9; ++type)
    for (int routing : {kDelayStraight, kDelayCrossed, kDelayPingPong}) {
      auto rig = std::make_unique<Rig>(type % 2 ? 22050.0 : 48000.0);
      rig->p = everythingOn(type);
      rig->p[param::kEffectCtrl1] = 127;
      rig->p[param::kEffectCtrl2] = type % 3 ? 127 : 0;
      rig->p[param::kEffectLevel] = type % 2 ? 127 : 0;  // the phaser's feedback at +0.97 and -0.99
      rig->p[param::kEqLevel] = 127;
      rig->p[param::kEqQ] = 127;
      rig->p[param::kDelayFeedback] = 127;
      rig->p[param::kDelayType] = routing;
      rig->p[param::kDelayTime] = 1;
      rig->p[param::kDelayTone] = 64;
      rig->p[param::kChorusFeedback] = routing == kDelayCrossed ? 127 : 0;
      rig->p[param::kChorusTime] = 3;
      Stereo s = test::noise(96000, 1.0, type * 3 + routing);
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (i % 9000 < 400) s.l[i] *= 8.0f, s.r[i] = -8.0f;  // bursts and offsets
        if (i > 80000) s.l[i] = s.r[i] = 0.0f;
      }
      rig->run(s, 512);
      EXPECT_TRUE(test::allFinite(s)) << type << " " << routing;
    }
}

TEST(MasterChain, FailedRateChangeLeavesTheChainAsItWas) {
  auto rig = std::make_unique<Rig>(48000.0);
  rig->p = everythingOn(kEffectAd1);
  Stereo s = test::noise(4096, 0.5);
  rig->run(s);
  const std::vector<float> line = rig->delay.lineL;
  const Chorus::Lines chorusLines = rig->chorus.lines;
  EXPECT_THROW(setMasterSampleRate(rig->fx(), 1e300), std::bad_alloc);
  EXPECT_EQ(rig->delay.lineL, line);
  EXPECT_EQ(rig->chorus.lines, chorusLines);
  EXPECT_EQ(rig->unit.sampleRate, 48000.0);
  EXPECT_EQ(rig->eq.sampleRate, 48000.0);
}

}  // namespace
}  // namespace vey::tv
