// The effect unit's distortions AD1, AD2 and DD: the load-time curves, the tables, and the shaping
// measured on the output. The shaped sample passes two linear filters whose first output sample is
// a fixed multiple of it, so the ratio of first samples reads the shaping curve directly.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/distortion.h"
#include "engine/effects/effect_unit.h"
#include "tests/engine/effect_fixtures.h"

namespace vey::tv {
namespace {

using test::Params;
using test::Stereo;

constexpr double kRate = 44100.0;

Params distortion(int type, int drive, int corner = 127, int level = 127) {
  return test::paramsWith({{param::kEffectType, type}, {param::kEffectCtrl1, drive},
                           {param::kEffectCtrl2, corner}, {param::kEffectLevel, level}});
}

// First output sample of a fresh unit for an impulse of height x.
double firstSample(const Params& p, double x, double rate = kRate) {
  EffectUnit u;
  u.setSampleRate(rate);
  float l = static_cast<float>(x), r = l;
  u.process(&l, &r, 1, p.data());
  return l;
}

double softClip(double u, double b, double k) { return u / std::pow(1.0 + std::pow(std::fabs(u / k), b), 1.0 / b); }

TEST(DriveCurves, FilledAtLoadWithTheirLimits) {
  EXPECT_EQ(driveCurve1[512].value, 0.0);
  EXPECT_EQ(driveCurve1[512].slope, std::exp2(-9.0));
  EXPECT_EQ(driveCurve1[0].value, -0.581142865);
  EXPECT_EQ(driveCurve2[0].value, -0.856279228);
  EXPECT_EQ(driveCurve1[1024].value, 0.81459387);
  EXPECT_EQ(driveCurve2[1025].value, 1.26459138);
  EXPECT_EQ(driveCurve2[1025].slope, 0.0);
}

TEST(DriveCurves, LookupIsTheSoftClipperAndMonotone) {
  double prev1 = -1e9, prev2 = -1e9;
  for (double x = -50.0; x <= 50.0; x += 0.01) {
    const double y1 = driveShape(driveCurve1, x), y2 = driveShape(driveCurve2, x);
    ASSERT_NEAR(y1, x < 0 ? softClip(x, 1.89364943, 0.581142865) : softClip(x, 1.58674746, 0.81459387), 1e-6) << x;
    ASSERT_NEAR(y2, x < 0 ? softClip(x, 1.48562438, 0.856279228) : softClip(x, 2.39715448, 1.26459138), 1e-6) << x;
    ASSERT_GE(y1, prev1);
    ASSERT_GE(y2, prev2);
    prev1 = y1, prev2 = y2;
  }
}

// AD1's rest inputs land between entries 727-728 and 608-609 at these fractions.
TEST(DriveCurves, RestValuesReadTheirEntries) {
  auto hermite = [](const DriveCurve& c, int i, double t) {
    const double d = c[i + 1].value - c[i].value, m0 = c[i].slope, m1 = c[i + 1].slope;
    return c[i].value + t * (m0 + t * (3 * d - 2 * m0 - m1 + t * (m0 + m1 - 2 * d)));
  };
  EXPECT_NEAR(driveShape(driveCurve1, 0.724662338), hermite(driveCurve1, 727, 0.1302947139557773), 1e-12);
  EXPECT_NEAR(driveShape(driveCurve2, 0.233492458), hermite(driveCurve2, 608, 0.9184186904853959), 1e-12);
}

TEST(DriveCurves, NonFiniteInputStaysInsideTheTable) {
  EXPECT_EQ(driveShape(driveCurve1, std::nan("")), driveShape(driveCurve1, 0.0));
  EXPECT_NEAR(driveShape(driveCurve1, INFINITY), 0.81459387, 1e-12);
  EXPECT_NEAR(driveShape(driveCurve1, -INFINITY), -0.581142865, 1e-12);
  EXPECT_NEAR(driveShape(driveCurve2, 1e300), 1.26459138, 1e-12);
}

TEST(DistortionTables, EntriesAndCounts) {
  EXPECT_EQ(Ad1DriveTable.size(), 128u);
  EXPECT_EQ(Ad1OutputTable.size(), 128u);
  EXPECT_EQ(Ad2GainTable.size(), 33u);
  EXPECT_EQ(Ad2CurveTable.size(), 201u);
  EXPECT_EQ(DdDriveTable.size(), 128u);
  EXPECT_EQ(DdLevelTable.size(), 128u);
  EXPECT_EQ(Ad1DriveTable[0], 0.762573487);
  EXPECT_NEAR(test::dB(Ad1DriveTable[127]), 67.646, 1e-3);
  EXPECT_EQ(Ad1OutputTable[0], 5.74203687);
  EXPECT_EQ(Ad1OutputTable[127], 0.719579321);
  EXPECT_EQ(Ad2GainTable[32], 1128.763f);
  EXPECT_EQ(DdDriveTable[127], 1000.05477);
  EXPECT_EQ(DdLevelTable[64], 0.577901118);
}

TEST(DistortionTables, Ad2CurveKeepsTheMeasuredPointsAndRisesSmoothly) {
  EXPECT_EQ(Ad2CurveTable[0], 0.0f);
  EXPECT_EQ(Ad2CurveTable[1], 0.05197341f);
  EXPECT_EQ(Ad2CurveTable[10], 0.4985222f);
  EXPECT_EQ(Ad2CurveTable[20], 0.7026606f);
  EXPECT_EQ(Ad2CurveTable[110], 0.8236387f);
  EXPECT_EQ(Ad2CurveTable[200], static_cast<float>(kAd2Ceiling));
  // Rising everywhere, so no filled entry overshoots the measured ones around it.
  for (int n = 1; n <= 200; ++n) ASSERT_GT(Ad2CurveTable[n], Ad2CurveTable[n - 1]) << n;
  // Smooth across a measured point: straight lines between the points would change the step at
  // entry 30 by 0.004; the filled curve bends by a tenth of that.
  EXPECT_NEAR(Ad2CurveTable[31] - Ad2CurveTable[30], Ad2CurveTable[30] - Ad2CurveTable[29], 1e-3f);
}

TEST(DistortionAd1, SilenceStaysSilentAndShapingIsAsymmetric) {
  EffectUnit u;
  const Params p = distortion(kEffectAd1, 127);
  Stereo s(512);
  s.l[0] = 0.0f;
  u.process(s.l.data(), s.r.data(), 512, p.data());
  for (float x : s.l) ASSERT_EQ(x, 0.0f);
  // Bypass the idle rule with a single nonzero sample far away: silence before it still gives 0.
  Stereo t(512);
  t.l[511] = 0.1f;
  EffectUnit v;
  v.process(t.l.data(), t.r.data(), 512, p.data());
  for (int i = 0; i < 511; ++i) ASSERT_EQ(t.l[i], 0.0f) << i;
  for (int i = 0; i < 512; ++i) ASSERT_EQ(t.r[i], 0.0f) << i;

  const Params mild = distortion(kEffectAd1, 40);
  const double pos = firstSample(mild, 0.2), neg = firstSample(mild, -0.2);
  EXPECT_GT(pos, 0.0);
  EXPECT_LT(neg, 0.0);
  EXPECT_GT(std::fabs(std::fabs(pos) - std::fabs(neg)), 0.05 * std::fabs(pos));
}

TEST(DistortionAd2, OutputFollowsTheMeasuredCurve) {
  for (int drive : {0, 64, 126, 127}) {
    const Params p = distortion(kEffectAd2, drive);
    const int i = std::min(31, drive / 4);
    const double f = std::min(1.0, (drive - 4 * i) / (drive >= 124 ? 3.0 : 4.0));
    const double gain = std::pow(double(Ad2GainTable[i]), 1 - f) * std::pow(double(Ad2GainTable[i + 1]), f);
    const double ceiling = firstSample(p, 1e6 / gain);
    // Anything at or past |v| = 10 is flat.
    EXPECT_EQ(firstSample(p, 12.0 / gain), ceiling) << drive;
    EXPECT_EQ(firstSample(p, -12.0 / gain), -ceiling) << drive;
    const struct { double v, curve; } points[] = {{0.05, 0.05197341}, {0.5, 0.4985222}, {-1.0, -0.7026606}, {5.5, 0.8236387}};
    for (const auto& pt : points)
      EXPECT_NEAR(firstSample(p, pt.v / gain) / ceiling * kAd2Ceiling, pt.curve, 2e-5) << drive << " " << pt.v;
  }
  EXPECT_NE(firstSample(distortion(kEffectAd2, 0), std::nan("")), firstSample(distortion(kEffectAd2, 0), 1.0));
  EXPECT_EQ(firstSample(distortion(kEffectAd2, 0), std::nan("")), 0.0);
}

TEST(DistortionDd, FoldsATrianglePeriodFour) {
  const Params p = distortion(kEffectDd, 0);
  const double gain = DdDriveTable[0] / DdLevelTable[0];
  EXPECT_NEAR(gain, 0.547, 1e-3);
  const double unit = firstSample(p, 1.0 / gain);  // |v| = 1 folds to the top
  const struct { double v, fold; } cases[] = {
      {0.5, 0.5}, {1.0, 1.0}, {2.0, 0.0}, {2.5, -0.5}, {3.0, -1.0}, {4.0, 0.0}, {5.0, 1.0}, {-1.0, -1.0}, {-3.0, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(firstSample(p, c.v / gain) / unit, c.fold, 1e-5) << c.v;
}

// Small signals see DD as linear, which exposes the shared filters: the low-pass peaks by its Q of
// 3 at its corner, which never exceeds 0.49 of the rate.
TEST(DistortionFilters, LowPassCornerFollowsCtrl2AndIsCapped) {
  const struct { double rate; int ctrl2; double corner; } cases[] = {
      {44100.0, 0, 400.0}, {44100.0, 64, 400.0 * std::pow(40.0, 64 / 127.0)}, {32000.0, 127, 15680.0}};
  for (const auto& c : cases) {
    EffectUnit u;
    u.setSampleRate(c.rate);
    const Params p = distortion(kEffectDd, 0, c.ctrl2, 127);
    const double linear = (127 + 2) / 129.0 * DdDriveTable[0];
    auto run = [&](float* l, float* r, int n) { u.process(l, r, n, p.data()); };
    const double peak = test::sineGain(run, c.corner, c.rate, 0.01) / linear;
    // The 100 Hz high-pass (Q 2.29) is within 0.6 dB of flat from 400 Hz up.
    EXPECT_NEAR(peak, 3.0, 0.2) << c.rate << " " << c.ctrl2;
    if (2.0 * c.corner < 0.45 * c.rate) {
      EXPECT_LT(test::sineGain(run, 2.0 * c.corner, c.rate, 0.01) / linear, 0.5);
    }
  }
}

TEST(DistortionAll, ExtremeAndNonFiniteInputNeverReadsOutsideTheTables) {
  for (int type : {kEffectAd1, kEffectAd2, kEffectDd}) {
    EffectUnit u;
    const Params p = distortion(type, 127, 127, 127);
    Stereo s(8);
    const float in[8] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, 1.0f, NAN, 0.5f};
    for (int i = 0; i < 8; ++i) s.l[i] = s.r[i] = in[i];
    u.process(s.l.data(), s.r.data(), 8, p.data());
    if (type != kEffectDd) {
      EXPECT_TRUE(test::allFinite(s)) << type;  // the curves read NaN as 0
    }
  }
}

}  // namespace
}  // namespace vey::tv
