// Cross-modulation helpers: FM depth table and index, envelope amount, the FM increment (including a
// zero osc1 increment) and the ring gains.
#include "engine/voice/cross_mod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vey::tv {
namespace {

// At full modulation the last entry reaches half a cycle per frame: 84.2827 * kFmUnit is about
// 0.50001. The entries must also rise strictly, so a larger depth setting never gives less FM.
TEST(CrossModTables, FmDepthTableHasItsEntries) {
  ASSERT_EQ(FmDepthTable.size(), 128u);
  EXPECT_EQ(FmDepthTable[0], 0.0f);
  EXPECT_EQ(FmDepthTable[1], 0.004715581f);
  EXPECT_EQ(FmDepthTable[47], 1.002866f);
  EXPECT_EQ(FmDepthTable[100], 19.34025f);
  EXPECT_EQ(FmDepthTable[127], 84.2827f);
  for (int i = 1; i < 128; ++i) EXPECT_GT(FmDepthTable[i], FmDepthTable[i - 1]);
  EXPECT_NEAR(FmDepthTable[127] * kFmUnit, 0.50001, 1e-5);
}

TEST(CrossModIndex, DepthIsReadBetweenEntriesAndLimited) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v, depth;
  };
  // Values between entries are interpolated linearly, so 10.25 is entry 10 plus a quarter of the
  // step to entry 11. Out-of-range values take the end entries and NaN reads as 0. The braces
  // widen the floats first, so the expected value is worked out in double.
  const Case cases[] = {{0.0, 0.0},
                        {0.5, 0.5 * double{FmDepthTable[1]}},
                        {10.25, FmDepthTable[10] + 0.25 * (double{FmDepthTable[11]} - FmDepthTable[10])},
                        {126.5, FmDepthTable[126] + 0.5 * (double{FmDepthTable[127]} - FmDepthTable[126])},
                        {127.0, FmDepthTable[127]},
                        {300.0, FmDepthTable[127]},
                        {-4.0, 0.0},
                        {nan, 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(fmDepthAt(c.v), c.depth) << c.v;

  EXPECT_EQ(fmIndexWithLfo(0.0, 1.0), 127.0);  // LFO at +1, depth 127
  EXPECT_EQ(fmIndexWithLfo(40.0, 0.0), 40.0);  // LFO at -1 adds nothing
  EXPECT_EQ(fmIndexWithEnvelope(100.0, -1.0), 0.0);
  EXPECT_EQ(fmIndexWithEnvelope(100.0, -0.25), 75.0);
  EXPECT_EQ(fmIndexWithEnvelope(27.0, 3.0), 127.0);
}

// Outside the attack the amount is 1 + log10(level) / 4: a level of 0.01 gives 1 - 2/4 = 0.5, and
// 0.0001 gives 0. A level of 0, whose logarithm is minus infinity, must give 0 as well.
TEST(CrossModIndex, EnvelopeAmountIsLinearInTheAttackThenLogarithmic) {
  EXPECT_EQ(fmEnvelopeAmount(0.3, true), 0.3);
  EXPECT_DOUBLE_EQ(fmEnvelopeAmount(1.0, false), 1.0);
  EXPECT_NEAR(fmEnvelopeAmount(0.01, false), 0.5, 1e-12);
  EXPECT_EQ(fmEnvelopeAmount(0.0001, false), 0.0);
  EXPECT_EQ(fmEnvelopeAmount(0.0, false), 0.0);
}

TEST(CrossModFm, DeviationDoesNotDependOnOsc1sPitch) {
  for (double inc : {1e-6, 0.0059, 0.1, 0.45}) {
    FmScale s;
    const double m = fmIncrement(s, 20.0, 0.7, inc, 1.0);
    EXPECT_NEAR(m - inc, 20.0 * 0.7 * kFmUnit, 1e-12) << inc;
    // Exact equality holds only while the helper multiplies in this same order.
    EXPECT_EQ(m, inc * (1.0 + 20.0 * 0.7 * (kFmUnit / inc)));  // the factor form, as computed
  }
  FmScale s;
  EXPECT_EQ(fmIncrement(s, 0.0, 1.0, 0.01, 1.0), 0.01);
  // 0.01 - 84.2827 * kFmUnit is about -0.49 cycles per frame.
  EXPECT_LT(fmIncrement(s, 84.2827, -1.0, 0.01, 1.0), 0.0);  // runs backwards
}

TEST(CrossModFm, ZeroIncrementStaysFinite) {
  FmScale s;
  // A factor of kFmUnit / inc is infinite for a zero increment.
  EXPECT_EQ(fmIncrement(s, 0.0, 0.0, 0.0, 1.0), 0.0);  // no NaN from 0 x infinity
  EXPECT_DOUBLE_EQ(fmIncrement(s, 10.0, 0.5, 0.0, 0.9994003597841296), 10.0 * 0.5 * kFmUnit * 0.9994003597841296);
  // And back to a normal increment afterwards.
  EXPECT_NEAR(fmIncrement(s, 10.0, 0.5, 0.02, 1.0), 0.02 + 5.0 * kFmUnit, 1e-15);
}

TEST(CrossModRing, GainsByOsc2Shape) {
  EXPECT_EQ(ringGainOf(1), 1.0);
  EXPECT_EQ(ringGainOf(2), 2.0);
  EXPECT_EQ(ringGainOf(3), 1.0);
  // The gain is the reciprocal, about 1.5375, so the product can miss 1 by rounding.
  EXPECT_NEAR(ringGainOf(4) * 0.65039, 1.0, 1e-12);
  EXPECT_NEAR(noiseTrimOf(4) * 1.0006, 1.0, 1e-12);
  EXPECT_EQ(noiseTrimOf(2), 1.0);
}

}  // namespace
}  // namespace vey::tv
