// Conversions between normalised and plain values for every kind of parameter id.
#include "plugin/param_ids.h"

#include <gtest/gtest.h>

#include <limits>

namespace vey {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// osc2_shape runs from 1 to 4, so x = 0 gives 1, not 0. Finite inputs outside 0..1 are held at the
// nearer end (1e300 gives 127), while NaN and the infinities give the minimum; +inf must therefore
// not be handled as a very large number.
TEST(ParamIds, NormalisedToPlain) {
  const struct {
    const char* what;
    // A plain function pointer: the captureless lambdas fix the parameter id for patchParamToPlain
    // and convert to this type, while the other converters already have this signature.
    std::int32_t (*convert)(double);
    double x;
    std::int32_t expected;
  } cases[] = {
      {"osc2_shape 0", [](double x) { return patchParamToPlain(tv::param::kOsc2Shape, x); }, 0.0, 1},
      {"osc2_shape .25", [](double x) { return patchParamToPlain(tv::param::kOsc2Shape, x); }, 0.25, 2},
      {"osc2_shape .999", [](double x) { return patchParamToPlain(tv::param::kOsc2Shape, x); }, 0.999, 4},
      {"osc2_shape 1", [](double x) { return patchParamToPlain(tv::param::kOsc2Shape, x); }, 1.0, 4},
      {"osc2_shape 1.5", [](double x) { return patchParamToPlain(tv::param::kOsc2Shape, x); }, 1.5, 4},
      {"osc2_shape NaN", [](double x) { return patchParamToPlain(tv::param::kOsc2Shape, x); }, kNaN, 1},
      {"ctrl_src1 0", [](double x) { return patchParamToPlain(tv::param::kCtrlSrc1, x); }, 0.0, -1},
      {"ctrl_src1 1", [](double x) { return patchParamToPlain(tv::param::kCtrlSrc1, x); }, 1.0, 65535},
      {"ctrl_src1 back", [](double x) { return patchParamToPlain(tv::param::kCtrlSrc1, x); },
       patchParamToNormalized(tv::param::kCtrlSrc1, 45057), 45057},
      {"volume 1", volumeToPlain, 1.0, 127},
      {"volume .5", volumeToPlain, 0.5, 64},
      {"volume -inf", volumeToPlain, -kInf, 0},
      {"bend 0", pitchBendToPlain, 0.0, -8192},
      {"bend .5", pitchBendToPlain, 0.5, 0},
      {"bend 1", pitchBendToPlain, 1.0, 8191},
      {"bend 2", pitchBendToPlain, 2.0, 8191},
      {"bend -1", pitchBendToPlain, -1.0, -8192},
      {"bend inf", pitchBendToPlain, kInf, -8192},  // not finite: taken as x = 0
      {"cc .5", sevenBitToPlain, 0.5, 64},
      {"cc 1", sevenBitToPlain, 1.0, 127},
      {"cc NaN", sevenBitToPlain, kNaN, 0},
      {"cc 1e300", sevenBitToPlain, 1e300, 127},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.convert(c.x), c.expected) << c.what;
}

TEST(ParamIds, PlainToNormalisedAndPackedOutputs) {
  EXPECT_EQ(patchParamToNormalized(tv::param::kOsc2Shape, 4), 1.0);
  EXPECT_EQ(patchParamToNormalized(tv::param::kOsc2Shape, 1), 0.0);
  EXPECT_EQ(patchParamToNormalized(tv::param::kOsc2Shape, 9), 1.0);
  EXPECT_EQ(rangeToNormalized(5, 5, 5), 0.0);  // a single-valued range
  EXPECT_EQ(rangeToPlain(0.7, 5, 5), 5);
  EXPECT_EQ(volumeToNormalized(127), 1.0);

  EXPECT_EQ(packedPayload(packedToNormalized(7, 1)), 7);
  // The payload takes the low 7 bits and the second number the bits above them. The largest pair
  // packs to 8191 * 128 + 127 = 1048575, which must still scale to less than 1.0.
  EXPECT_LT(packedToNormalized(127, 8191), 1.0);
  EXPECT_EQ(packedPayload(packedToNormalized(5, 8191)), 5);
  // Undoing the scale recovers the packed integer, here 8191 * 128 + 5 = 1048453, and shifting out
  // the 7 payload bits leaves 8191. lround absorbs any error of the division.
  EXPECT_EQ(std::lround(packedToNormalized(5, 8191) * kPackedScale) >> 7, 8191);
  EXPECT_EQ(voiceQuarterFromNormalized(voiceQuarterToNormalized(0xBEEF)), 0xBEEFu);

  // A controller drives a learned parameter across its whole range.
  EXPECT_EQ(learnedValue(tv::param::kOscKeyShift, 0), -24);
  // 64 is slightly more than half of 127: 48 * 64 / 127 is about 24.2 steps above -24, which must
  // land on 0.
  EXPECT_EQ(learnedValue(tv::param::kOscKeyShift, 64), 0);
  EXPECT_EQ(learnedValue(tv::param::kOscKeyShift, 127), 24);
  EXPECT_EQ(learnedValue(tv::param::kOscMix, 64), 64);
}

}  // namespace
}  // namespace vey
