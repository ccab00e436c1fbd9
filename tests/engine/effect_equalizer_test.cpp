// The master equalizer: the peaking section's gain at its centre, the tone filter's corners and
// the idle rule, measured with sines.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/equalizer.h"
#include "tests/engine/effect_fixtures.h"

namespace vey::tv {
namespace {

using test::Params;
using test::Stereo;

// A tone of 64 picks the table's last low-pass entry, about 22 kHz, so tests that leave it out
// look mainly at the peaking section.
Params eqParams(int freq, int level, int q, int tone = 64) {
  return test::paramsWith({{param::kEqFreq, freq}, {param::kEqLevel, level}, {param::kEqQ, q}, {param::kEqTone, tone}});
}

// Each call builds its own Equalizer, so no ringing carries over from an earlier measurement. One
// second of settling comes before the half second that is measured.
double eqGain(const Params& p, double hz, double rate) {
  Equalizer eq;
  eq.setSampleRate(rate);
  return test::sineGain(test::processOf(eq, p), hz, rate, 0.01, 1.0, 0.5);
}

TEST(EqualizerTables, ToneCorners) {
  EXPECT_EQ(EqToneTable.size(), 128u);
  // The corners rise geometrically: 64 steps multiply 200.047 Hz by 110, giving 22005 Hz. Entry 64
  // is about 22000 Hz, which is why the tolerance is relative, at 0.03 %.
  for (int i = 0; i <= 64; ++i) EXPECT_NEAR(EqToneTable[i], 200.047 * std::pow(110.0, i / 64.0), 200.047 * std::pow(110.0, i / 64.0) * 3e-4) << i;
  EXPECT_NEAR(EqToneTable[64], 22000.0, 22000.0 * 3e-4);
  // The sequence restarts here: from entry 65 up the corners belong to the high-pass.
  EXPECT_EQ(EqToneTable[65], 11.2474f);
  EXPECT_EQ(EqToneTable[96], 282.866f);
  EXPECT_EQ(EqToneTable[127], 7206.58f);
}

// The peaking section on its own: the same sine through the same tone filter, with the section in
// and bypassed at eq_level 64.
TEST(EqualizerPeaking, GainAtTheCentreIsTheLevel) {
  // A centre of 0 means it is worked out from freq, running from 50 Hz at 0 to 16 kHz at 127. The
  // last case gives it outright, because at 32 kHz the corner is held to 0.49 of the rate, 15680
  // Hz. The expected gain is (level - 64) * 50 / 127 dB, so 96 gives 12.598.
  const struct { double rate; int freq, level, q; double centre, db; } cases[] = {
      {44100.0, 64, 127, 64, 0.0, 24.803},  {44100.0, 64, 0, 64, 0.0, -25.197},
      {44100.0, 0, 96, 0, 0.0, 12.598},     {44100.0, 127, 32, 127, 0.0, -12.598},
      {48000.0, 100, 10, 127, 0.0, -21.26}, {32000.0, 127, 127, 64, 15680.0, 24.803},
  };
  for (const auto& c : cases) {
    const double f = c.centre > 0 ? c.centre : 50.0 * std::pow(320.0, c.freq / 127.0);
    // Both runs pass the same tone filter, so its share cancels in the ratio.
    const double ratio = eqGain(eqParams(c.freq, c.level, c.q), f, c.rate) / eqGain(eqParams(c.freq, 64, c.q), f, c.rate);
    EXPECT_NEAR(test::dB(ratio), c.db, 0.05) << c.freq << " " << c.level << " " << c.q;
  }
}

TEST(EqualizerPeaking, BoostFallsAwayFromTheCentre) {
  const Params p = eqParams(64, 127, 64);
  const double f = 50.0 * std::pow(320.0, 64 / 127.0);
  // One octave either side of the 915 Hz centre, the 24.8 dB boost must have lost more than 10 dB.
  EXPECT_LT(test::dB(eqGain(p, f * 2.0, 44100.0)), 14.0);
  EXPECT_LT(test::dB(eqGain(p, f / 2.0, 44100.0)), 14.0);
  EXPECT_NEAR(test::dB(eqGain(p, 20.0, 44100.0)), 0.0, 0.5);
}

TEST(EqualizerPeaking, CentreLevelBypassesTheSection) {
  Stereo in = test::noise(4096, 0.5);
  Stereo a = in, b = in;
  Equalizer ea, eb;
  // Frequency and Q differ widely, so identical output shows that neither matters at level 64.
  const Params pa = eqParams(10, 64, 0), pb = eqParams(120, 64, 127);
  ea.process(a.l.data(), a.r.data(), a.frames(), pa.data());
  eb.process(b.l.data(), b.r.data(), b.frames(), pb.data());
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(ea.peakState[0][0], 0.0);
}

TEST(EqualizerTone, LowPassAndHighPassCorners) {
  const double rate = 44100.0;
  // eq_tone 65: an 11.25 Hz high-pass that blocks DC.
  const double hpPass = eqGain(eqParams(64, 64, 64, 65), 1000.0, rate);
  EXPECT_NEAR(hpPass, 1.0, 1e-3);
  EXPECT_NEAR(eqGain(eqParams(64, 64, 64, 65), 11.2474, rate) / hpPass, std::sqrt(0.5), 0.01);
  Equalizer eq;
  const Params hp = eqParams(64, 64, 64, 65);
  Stereo dc(44100, 0.5f);
  eq.process(dc.l.data(), dc.r.data(), dc.frames(), hp.data());
  EXPECT_LT(std::fabs(dc.l.back()), 1e-3);
  // eq_tone 0: a 200 Hz low-pass.
  EXPECT_NEAR(eqGain(eqParams(64, 64, 64, 0), 200.047, rate) / eqGain(eqParams(64, 64, 64, 0), 10.0, rate), std::sqrt(0.5), 0.01);
}

TEST(EqualizerIdle, SilenceSkipsOnlyOnceTheTailHasDied) {
  const Params p = eqParams(64, 127, 127);
  Equalizer eq;
  Stereo burst = test::noise(256, 0.5);
  eq.process(burst.l.data(), burst.r.data(), 256, p.data());
  Stereo tail(256);
  eq.process(tail.l.data(), tail.r.data(), 256, p.data());
  EXPECT_NE(tail.l[10], 0.0f);  // the resonance rings on

  Equalizer quiet;
  // Both values are tiny but not zero, so the block may be skipped, yet they must end as exact
  // zeros.
  quiet.peakState[1][1] = 5e-10;
  quiet.tone[0].prevOut = -5e-10;
  Stereo silent(64);
  quiet.process(silent.l.data(), silent.r.data(), 64, p.data());
  EXPECT_EQ(quiet.peakState[1][1], 0.0);
  EXPECT_EQ(quiet.tone[0].prevOut, 0.0);
  for (float x : silent.l) EXPECT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace vey::tv
