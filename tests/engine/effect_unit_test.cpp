// The effect unit: dispatch, the idle rule per kind, and the kinds DECI, RM, COMP and PH1-PH4,
// measured on their output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/effects/effect_unit.h"
#include "tests/engine/effect_fixtures.h"

namespace vey::tv {
namespace {

using test::Params;
using test::Stereo;

constexpr double kRate = 44100.0;

// Calls process directly with one fixed patch. What ctrl1 and ctrl2 control depends on the kind:
// ctrl1 is the hold length for DECI but the depth for COMP and the phasers.
Params unitParams(int type, int ctrl1, int ctrl2, int level) {
  return test::paramsWith({{param::kEffectOn, 1}, {param::kEffectType, type}, {param::kEffectCtrl1, ctrl1},
                           {param::kEffectCtrl2, ctrl2}, {param::kEffectLevel, level}});
}

TEST(EffectUnitTables, EntriesAndCounts) {
  EXPECT_EQ(PhaserStageTable.size(), 4u);
  EXPECT_EQ(PhaserStageTable[0], 2);
  EXPECT_EQ(PhaserStageTable[3], 12);
  EXPECT_EQ(CompTimeBreaks.size(), 11u);
  EXPECT_EQ(CompTimeTable.size(), 11u);
  EXPECT_EQ(CompTimeBreaks[5], 48);
  EXPECT_DOUBLE_EQ(CompTimeTable[6], 0.022192);
}

TEST(EffectUnitComp, AttackTimeInterpolatesGeometrically) {
  // Value 9 lies one step past 8, so it multiplies 0.000643 by a constant ratio, about 1.1075,
  // instead of adding a constant step. Values outside 0 to 127 take the nearest end, as -5 and 200
  // show.
  const struct { int v; double seconds; } cases[] = {
      {0, 0.0001}, {8, 0.000643}, {9, 0.0007121024426286286}, {64, 0.022192},
      {100, 0.0846707045769656}, {127, 0.199574}, {-5, 0.0001}, {200, 0.199574}};
  for (const auto& c : cases) EXPECT_NEAR(compAttackTime(c.v), c.seconds, c.seconds * 1e-12) << c.v;
}

// A silent block leaves the buffers alone once the kind's states have settled, and zeroes them.
TEST(EffectUnitIdle, SettledStatesSkipSilenceAndAreCleared) {
  // Pairs a kind with one of its state variables. Several cases use the second channel or a late
  // element, so a settled check that looked only at the first would fail; index 11 is the last of
  // PH4's 12 stages.
  struct Case {
    int kind;
    std::function<void(EffectUnit&, double)> set;
    std::function<double(const EffectUnit&)> get;
  };
  const Case cases[] = {
      {kEffectAd1, [](EffectUnit& u, double v) { u.ad1Dc[1][3] = v; }, [](const EffectUnit& u) { return u.ad1Dc[1][3]; }},
      {kEffectAd2, [](EffectUnit& u, double v) { u.lpState[1][0] = v; }, [](const EffectUnit& u) { return u.lpState[1][0]; }},
      {kEffectDd, [](EffectUnit& u, double v) { u.hpState[0][1] = v; }, [](const EffectUnit& u) { return u.hpState[0][1]; }},
      {kEffectDeci, [](EffectUnit& u, double v) { u.lastOut[1] = v; }, [](const EffectUnit& u) { return u.lastOut[1]; }},
      {kEffectComp, [](EffectUnit& u, double v) { u.compEnv[0] = v; }, [](const EffectUnit& u) { return u.compEnv[0]; }},
      {kEffectPh4, [](EffectUnit& u, double v) { u.phaserState[1][11] = v; }, [](const EffectUnit& u) { return u.phaserState[1][11]; }},
  };
  for (const Case& c : cases) {
    const Params p = unitParams(c.kind, 64, 64, 100);
    EffectUnit settled;
    // Small enough to count as settled, but not zero, so the later check for exact 0 proves that
    // the state was cleared and did not just decay.
    c.set(settled, 5e-10);
    Stereo silent(64);
    settled.process(silent.l.data(), silent.r.data(), 64, p.data());
    EXPECT_EQ(c.get(settled), 0.0) << c.kind;
    EXPECT_TRUE(std::all_of(silent.l.begin(), silent.l.end(), [](float x) { return x == 0.0f; })) << c.kind;

    EffectUnit ringing;
    c.set(ringing, 1e-3);
    Stereo tail(64);
    ringing.process(tail.l.data(), tail.r.data(), 64, p.data());
    // Only a change is required, not a value, since each kind moves its state differently.
    EXPECT_NE(c.get(ringing), 1e-3) << "a tail is processed, kind " << c.kind;

    EffectUnit poisoned;  // a NaN state counts as settled, so silence heals it
    c.set(poisoned, std::nan(""));
    // The silent buffer is used again here; the first run left it at zero, so this block is silent
    // too.
    poisoned.process(silent.l.data(), silent.r.data(), 64, p.data());
    EXPECT_EQ(c.get(poisoned), 0.0) << c.kind;
  }
}

TEST(EffectUnitIdle, DeciHoldGridAndPhaserSweepThroughSilence) {
  EffectUnit u;
  // A control of 3 holds each value for 4 frames. Starting at 1 instead of 0 shows that the
  // skipped frames are added to the count and do not restart it.
  u.deciCount = 1;
  Stereo silent(6);
  Params p = unitParams(kEffectDeci, 3, 64, 127);
  u.process(silent.l.data(), silent.r.data(), 6, p.data());
  EXPECT_EQ(u.deciCount, 3);  // (1 + 6) mod 4

  // Silence never moves the sweep, even while a phaser tail is being processed.
  EffectUnit ph;
  ph.sweepPos = 1.5;
  // The leftover state is large enough to force real processing, so the sweep must stand still
  // because the input is silent, not because the block was skipped.
  ph.phaserState[0][0] = 0.1;
  p = unitParams(kEffectPh2, 127, 127, 64);
  Stereo quiet(256);
  ph.process(quiet.l.data(), quiet.r.data(), 256, p.data());
  EXPECT_EQ(ph.sweepPos, 1.5);
  EXPECT_NE(ph.phaserState[0][0], 0.1);
}

TEST(EffectUnitRing, ModulatesAtItsFrequencyAndKeepsRunningThroughSilence) {
  for (const auto& [ctrl1, hz] : {std::pair{0, 1.0}, std::pair{127, 8000.0}}) {
    EffectUnit u;
    const Params p = unitParams(kEffectRm, ctrl1, 0, 127);
    Stereo s(512, 0.5f);
    u.process(s.l.data(), s.r.data(), 512, p.data());
    // The oscillator starts at phase 0 and full level leaves only the product, so a constant input
    // of 0.5 reads out the sine itself.
    for (int i = 0; i < 512; ++i)
      ASSERT_NEAR(s.l[i], 0.5 * std::sin(2.0 * std::numbers::pi * hz * i / kRate), 2e-7) << i;
    EXPECT_EQ(s.l, s.r);
  }

  // Level 0 passes the input unchanged while the oscillator runs on, also through silence.
  EffectUnit dry, sounding, pausing;
  const Params off = unitParams(kEffectRm, 90, 0, 0);
  Stereo in = test::noise(1000, 0.5);
  Stereo out = in;
  dry.process(out.l.data(), out.r.data(), 1000, off.data());
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);

  const Params on = unitParams(kEffectRm, 90, 0, 127);
  Stereo a(1000, 0.25f), b(1000, 0.25f);
  std::fill(b.l.begin() + 300, b.l.end(), 0.0f);
  std::fill(b.r.begin() + 300, b.r.end(), 0.0f);
  sounding.process(a.l.data(), a.r.data(), 1000, on.data());
  pausing.process(b.l.data(), b.r.data(), 300, on.data());
  // The split falls exactly where the input turns silent, so this second call sees nothing but
  // zeros and still has to advance the phase by 700 frames. The tolerance allows for different
  // rounding between the two routes.
  pausing.process(b.l.data() + 300, b.r.data() + 300, 700, on.data());
  EXPECT_NEAR(pausing.rmPhase, sounding.rmPhase, 1e-9);
  // The phase is counted in cycles and wrapped to its fraction.
  EXPECT_NEAR(dry.rmPhase, frac(1000 * ringModFrequency(90) / kRate), 1e-9);
}

TEST(EffectUnitDeci, QuantisesWithFloorEveryFrameWithoutSmoothing) {
  EffectUnit u;
  const Params p = unitParams(kEffectDeci, 0, 64, 127);  // q = 0.00643
  Stereo s(5);
  const float in[5] = {0.01f, -1e-6f, 1e-6f, 0.02f, -0.5f};
  // Flooring shows on the negative inputs: -1e-6 drops a whole step to -0.00643, where truncation
  // would give 0, and -0.5 / 0.00643 = -77.8 goes to -78. On the positive side 0.02 / 0.00643 =
  // 3.1 goes to 3.
  const double want[5] = {0.00643, -0.00643, 0.0, 3 * 0.00643, -78 * 0.00643};
  for (int i = 0; i < 5; ++i) s.l[i] = s.r[i] = in[i];
  u.process(s.l.data(), s.r.data(), 5, p.data());
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.l[i], want[i], 1e-7) << i;
}

TEST(EffectUnitDeci, HoldLengthDividesTheRate) {
  // Holding each value 4 frames folds a 1 kHz tone to 44100/4 - 1000 Hz.
  auto image = [](int ctrl1) {
    EffectUnit u;
    const Params p = unitParams(kEffectDeci, ctrl1, 0, 127);
    Stereo s = test::sine(1000.0, kRate, 44100, 0.25);
    test::runBlocks(test::processOf(u, p), s);
    // The first 4410 frames, a tenth of a second, are left out so that the start-up does not
    // count.
    return test::amplitudeAt(s.l, 10025.0, kRate, 4410, 39690);
  };
  EXPECT_GT(image(3), 0.02);
  EXPECT_LT(image(0), 1e-3);
}

TEST(EffectUnitDeci, SmootherStaysStableAtLowRates) {
  for (double rate : {22050.0, 24000.0, 28000.0, 32000.0}) {
    EffectUnit u;
    u.setSampleRate(rate);
    const Params p = unitParams(kEffectDeci, 5, 0, 127);
    Stereo s = test::noise(static_cast<std::size_t>(rate), 0.9);
    test::runBlocks(test::processOf(u, p), s);
    const float peak = *std::max_element(s.l.begin(), s.l.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    // The limit is over twice the input's peak of 0.9, so ordinary overshoot passes while a
    // smoother that grows over the one-second run fails.
    EXPECT_LT(std::fabs(peak), 2.0f) << rate;
  }
}

TEST(EffectUnitComp, StaticCurveAndAttack) {
  // Square waves keep |x| constant, so the envelope settles on it.
  auto settledGain = [](int depth, float amplitude) {
    EffectUnit u;
    const Params p = unitParams(kEffectComp, depth, 0, 127);
    Stereo s(44100);
    // The sign flips every 50 frames while the magnitude stays put, so the last sample over the
    // amplitude is the settled gain.
    for (int i = 0; i < s.frames(); ++i) s.l[i] = s.r[i] = (i / 50) % 2 ? amplitude : -amplitude;
    test::runBlocks(test::processOf(u, p), s);
    return std::fabs(s.l.back()) / amplitude;
  };
  EXPECT_NEAR(settledGain(64, 1.0f), 0.2604, 1e-6);  // far above the knee: 0.2604 * G
  EXPECT_NEAR(test::dB(settledGain(0, 1e-5f)), 10.0, 0.01);
  // At this amplitude the signal is far below the knee and only the make-up gain is left: 10 dB at
  // depth 0 plus 0.3125 dB a step, so 127 adds 39.6875 dB.
  EXPECT_NEAR(test::dB(settledGain(127, 1e-5f)), 49.6875, 0.01);

  // effect_ctrl2 127: the follower reaches 1 - 1/e of a step after 0.2 s.
  EffectUnit u;
  const Params p = unitParams(kEffectComp, 64, 127, 127);
  // One time constant in whole frames, 8801 at this rate; a unit step through a one-pole follower
  // has then reached 0.632.
  const int t = static_cast<int>(std::lround(0.199574 * kRate));
  Stereo s(t, 1.0f);
  u.process(s.l.data(), s.r.data(), t, p.data());
  EXPECT_NEAR(u.compEnv[0], 1.0 - std::exp(-1.0), 1e-3);
}

// Depth 0 and no feedback: (x + allpass^N(x)) / 2 has N/2 notches.
TEST(EffectUnitPhaser, NotchCountFollowsTheKind) {
  const int want[4] = {1, 2, 4, 6};
  for (int k = 0; k < 4; ++k) {
    EffectUnit u;
    const Params p = unitParams(kEffectPh1 + k, 0, 64, 64);
    Stereo s(8192);
    // The response to a unit impulse holds the whole frequency response, so one run is enough to
    // probe every frequency below.
    s.l[0] = s.r[0] = 1.0f;
    u.process(s.l.data(), s.r.data(), s.frames(), p.data());
    int notches = 0;
    double prev2 = 1.0, prev1 = 1.0;
    for (int j = 0; j <= 600; ++j) {
      // The grid is logarithmic, 20 Hz to 20 kHz in 600 steps, so low and high notches are sampled
      // equally finely.
      const double hz = 20.0 * std::pow(1000.0, j / 600.0);
      const double g = test::amplitudeAt(s.l, hz, kRate, 0, s.size()) / 2.0;
      if (prev1 < prev2 && prev1 < g && prev1 < 0.05) ++notches;
      prev2 = prev1;
      prev1 = g;
    }
    EXPECT_EQ(notches, want[k]) << "PH" << k + 1;
  }
}

TEST(EffectUnitPhaser, SweepIsATriangleAtItsRate) {
  EffectUnit u;
  const Params p = unitParams(kEffectPh1, 127, 64, 64);
  float l = 0.1f, r = 0.1f;
  std::vector<int> tops;
  double dir = u.sweepDir;
  for (int i = 0; i < 4 * 68713 && tops.size() < 3; ++i) {
    // The buffers are refilled because process overwrites them, and kept nonzero because silence
    // would stop the sweep. Single-frame calls let the loop see the exact frame of each turn.
    l = r = 0.1f;
    u.process(&l, &r, 1, p.data());
    if (dir > 0 && u.sweepDir < 0) tops.push_back(i);
    dir = u.sweepDir;
    ASSERT_LE(u.sweepPos, 2.32 + 127 * 0.02625);
  }
  ASSERT_EQ(tops.size(), 3u);
  // Two successive tops are one full period apart, 44100 / 0.6418 or about 68713 frames.
  EXPECT_NEAR(tops[2] - tops[1], kRate / 0.6418, 2.0);
}

TEST(EffectUnitPhaser, DepthDropTurnsInsideTheNewRange) {
  EffectUnit u;
  Params p = unitParams(kEffectPh4, 127, 127, 100);
  Stereo s = test::noise(44100, 0.3);
  int i = 0;
  // Climbs to 5.0, which depth 127 can reach since its top is 2.32 + 127 * 0.02625 = 5.654.
  while (u.sweepPos < 5.0 && i < s.frames()) {
    u.process(s.l.data() + i, s.r.data() + i, 1, p.data());
    ++i;
  }
  ASSERT_GE(u.sweepPos, 5.0);
  p[param::kEffectCtrl1] = 1;
  // Depth 1 leaves a range of only 2.29375 to 2.34625, far below the current position. The very
  // first frame must already be inside it and heading down.
  const double lo = 2.32 - 0.02625, hi = 2.32 + 0.02625;
  for (int n = 0; n < 2000; ++n, ++i) {
    u.process(s.l.data() + i, s.r.data() + i, 1, p.data());
    ASSERT_GE(u.sweepPos, lo) << n;
    ASSERT_LE(u.sweepPos, hi) << n;
    if (n == 0) {
      EXPECT_LT(u.sweepDir, 0.0);
    }
  }
}

TEST(EffectUnitPhaser, NoDepthKeepsTheSweepWhereItStood) {
  EffectUnit u;
  // With no depth the range shrinks to the single point 2.32. Standing at 3.1 under a nonzero
  // input shows that the position is left alone and not pulled to that point.
  u.sweepPos = 3.1;
  const Params p = unitParams(kEffectPh1, 0, 127, 64);
  Stereo s = test::noise(4096, 0.5);
  u.process(s.l.data(), s.r.data(), 4096, p.data());
  EXPECT_EQ(u.sweepPos, 3.1);
}

TEST(EffectUnitReset, ClearsStatesKeepsCoefficients) {
  EffectUnit u;
  u.setSampleRate(48000.0);
  Params p = unitParams(kEffectAd1, 100, 64, 64);
  Stereo s = test::noise(256, 0.5);
  u.process(s.l.data(), s.r.data(), 256, p.data());
  // AD1 does not drive these, so they are set by hand to values that differ from what reset must
  // restore.
  u.rmPhase = 0.3, u.sweepPos = 2.0, u.sweepDir = -1.0, u.deciCount = 7;
  const BiquadCoef hp = u.hpCoef;
  u.reset();
  EXPECT_EQ(u.hpCoef.b0, hp.b0);
  EXPECT_EQ(u.sampleRate, 48000.0);
  EXPECT_EQ(u.hpState[0][0], 0.0);
  EXPECT_EQ(u.ad1Bias[1], 0.0);
  EXPECT_EQ(u.rmPhase, 0.0);
  EXPECT_EQ(u.deciCount, 0);
  EXPECT_EQ(u.sweepDir, 1.0);
}

}  // namespace
}  // namespace vey::tv
