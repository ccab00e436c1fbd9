// Voice filters: per-rate tables and their cache, coefficient lookups, measured magnitude responses of
// the SVF and the ladder against their coefficient formulas, the limiters, and stability everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>

#include "engine/voice/voice_filter.h"
#include "tests/support/alloc_counter.h"

using namespace vey::tv;

namespace {

const double kPi = std::numbers::pi;
using cd = std::complex<double>;

VoiceFilter filterAt(double rate) {
  VoiceFilter f;
  f.setSampleRate(rate);
  f.reset();
  return f;
}

// Steady-state gain in dB of `step` for a sine of `hz` Hz: one second of settling, then a one-second
// window, which holds a whole number of cycles for integer frequencies.
template <class Step>
double measuredDb(double rate, double hz, double amplitude, Step step) {
  const int n = int(rate);
  for (int i = 0; i < n; ++i) step(amplitude * std::sin(2 * kPi * hz * i / rate));
  double s = 0, c = 0;
  for (int i = n; i < 2 * n; ++i) {
    const double y = step(amplitude * std::sin(2 * kPi * hz * i / rate));
    s += y * std::sin(2 * kPi * hz * i / rate);
    c += y * std::cos(2 * kPi * hz * i / rate);
  }
  return 20 * std::log10(2.0 * std::hypot(s, c) / n / amplitude);
}

// The two-iteration SVF as a state-space map per frame, from f, q and the input gain; response of output
// `mode` at angular frequency w (the outputs are those of the second iteration).
double svfTheoryDb(double f, double q, double gain, int mode, double w) {
  // One iteration on (low, band) with input x: a linear map M s + N x, high = H s + K x.
  auto iterate = [&](cd low, cd band, cd x, cd& high) {
    low = low + f * band;
    high = x - low - q * band;
    band = band + f * high;
    return std::pair<cd, cd>(low, band);
  };
  // Solve s = z^-1 (A s + B x) in the frequency domain: states of this frame in terms of the previous.
  // Build A and B by probing the linear two-iteration map with unit vectors.
  auto frame = [&](cd low, cd band, cd x, cd& high) {
    cd h1;
    auto [l1, b1] = iterate(low, band, x, h1);
    return iterate(l1, b1, x, high);
  };
  cd h;
  auto [a00, a10] = frame(1, 0, 0, h);
  cd hA0 = h;
  auto [a01, a11] = frame(0, 1, 0, h);
  cd hA1 = h;
  auto [b0, b1] = frame(0, 0, gain, h);
  cd hB = h;
  const cd z = std::polar(1.0, w);
  // Previous states p = z^-1 s_new, s_new = A p + B x  =>  s_new = (I - A/z)^-1 B x.
  const cd m00 = 1.0 - a00 / z, m01 = -a01 / z, m10 = -a10 / z, m11 = 1.0 - a11 / z;
  const cd det = m00 * m11 - m01 * m10;
  const cd low = (m11 * b0 - m01 * b1) / det;
  const cd band = (-m10 * b0 + m00 * b1) / det;
  cd out = band;
  if (mode == 0) out = low;
  if (mode == 2) out = hA0 * (low / z) + hA1 * (band / z) + hB;  // high from the previous states
  return 20 * std::log10(std::abs(out));
}

// Four prewarped one-poles with unit-delay feedback k, from the ladder coefficient formula.
double ladderTheoryDb(double g, double k, double w) {
  const cd zi = std::polar(1.0, -w);
  const cd stage = g * (1.0 + zi) / (1.0 - (1.0 - 2.0 * g) * zi);
  const cd four = stage * stage * stage * stage;
  return 20 * std::log10(std::abs(four / (1.0 + k * zi * four)));
}

}  // namespace

TEST(FilterTables, TellingCellsAndSourceTables) {
  auto t = FilterTables::forSampleRate(44100.0);
  EXPECT_EQ(t->sampleRate, 44100.0);
  EXPECT_NEAR(t->svf[0], 0.00118967, 5e-9);
  EXPECT_NEAR(t->svf[2048], 0.0399515, 5e-8);
  EXPECT_NEAR(t->svf[4000], 1.07762, 5e-6);
  EXPECT_EQ(t->svf[4000], t->svf[4064]);
  EXPECT_NEAR(t->ladder[0], 0.00114234, 5e-9);
  EXPECT_NEAR(t->ladder[2048], 0.0443823, 5e-8);
  EXPECT_NEAR(t->ladder[4064], 0.881387, 5e-7);
  EXPECT_NEAR(t->feedback[0], 1.081027, 1e-6);
  EXPECT_NEAR(t->feedback[2048], 1.001446, 1e-6);
  EXPECT_NEAR(t->feedback[4064], 0.3146622, 1e-7);
  EXPECT_EQ(t->svf[4065], t->svf[4064]);
  EXPECT_EQ(t->ladder[4065], t->ladder[4064]);
  auto t48 = FilterTables::forSampleRate(48000.0);
  EXPECT_NEAR(t48->svf[4064], 0.998597, 5e-7);
  EXPECT_NEAR(t48->ladder[4064], 0.796237, 5e-7);

  EXPECT_EQ(LadderCutoffHzTable.size(), 128u);
  EXPECT_EQ(LadderFeedbackTable.size(), 128u);
  EXPECT_EQ(LadderCutoffHzTable[0], 16.05395f);
  EXPECT_EQ(LadderCutoffHzTable[69], 866.6695f);
  EXPECT_EQ(LadderCutoffHzTable[127], 20172.19f);
  EXPECT_EQ(LadderFeedbackTable[41], 1.070897f);
  EXPECT_EQ(LadderFeedbackTable[127], 0.3146622f);
}

TEST(FilterTables, LimiterCurve) {
  auto t = FilterTables::forSampleRate(44100.0);
  EXPECT_EQ(t->limiterCurve[0], 1.0);
  EXPECT_NEAR(t->limiterCurve[12], 1.0, 1e-5);  // level 0.375
  EXPECT_NEAR(t->limiterCurve[32], 0.9635, 5e-5);
  EXPECT_NEAR(t->limiterCurve[64], 0.5704, 5e-5);
  EXPECT_NEAR(t->limiterCurve[2048], 0.0294, 5e-5);
}

TEST(FilterTables, SvfCoefficientIsCappedOnlyBelowCommonRates) {
  // Unchanged at 44.1 kHz and above: the formula as it stands.
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    auto t = FilterTables::forSampleRate(rate);
    for (int k = 0; k < kCutoffCells; k += 13) {
      const double c = std::min(127.0, k * 0.03125);
      const double corner = 16.7 * std::pow(2.0, std::min(125.0, c) / 12.624);
      ASSERT_EQ(t->svf[k], 2.0 * std::sin(kPi * std::min(rate, corner) / (2.0 * rate))) << rate << " " << k;
    }
  }
  auto low = FilterTables::forSampleRate(22050.0);
  EXPECT_EQ(low->svf[4064], kSvfCoefMax);
  EXPECT_LT(low->svf[2048], kSvfCoefMax);
}

TEST(FilterTableCache, SharedPerExactRate) {
  auto a = FilterTables::forSampleRate(44100.0);
  auto b = FilterTables::forSampleRate(44100.0);
  EXPECT_EQ(a.get(), b.get());
  const double next = std::nextafter(31000.0, 1e9);
  auto c = FilterTables::forSampleRate(31000.0);
  auto d = FilterTables::forSampleRate(next);
  EXPECT_NE(c.get(), d.get());
  EXPECT_EQ(FilterTables::forSampleRate(31000.0).get(), c.get());
  EXPECT_GE(filterTableCacheSize(), 3u);  // all three held here

  VoiceFilter v1 = filterAt(31000.0), v2 = filterAt(31000.0);
  EXPECT_EQ(v1.tables.get(), v2.tables.get());
  EXPECT_EQ(v1.svfTable, c->svf.data());
}

TEST(VoiceFilter, LookupInterpolatesAndCachesCells) {
  VoiceFilter f = filterAt(44100.0);
  const std::shared_ptr<const FilterTables> held = f.tables;  // still read after the rate change below
  const FilterTables& t = *held;
  f.svfLookup(100.25);
  EXPECT_EQ(f.svfCache.index, 100.0);
  EXPECT_DOUBLE_EQ(f.svfCoef, t.svf[100] + 0.25 * (t.svf[101] - t.svf[100]));
  f.svfLookup(4064.0);
  EXPECT_EQ(f.svfCache.index, 4064.0);
  EXPECT_EQ(f.svfCache.slope, 0.0);
  EXPECT_EQ(f.svfCoef, t.svf[4064]);

  f.ladderLookup(2048.5, 127);
  const double res = 0.0297 * 127 - 0.076;
  EXPECT_DOUBLE_EQ(f.ladderCoef, t.ladder[2048] + 0.5 * (t.ladder[2049] - t.ladder[2048]));
  EXPECT_DOUBLE_EQ(f.ladderFeedback, (t.feedback[2048] + 0.5 * (t.feedback[2049] - t.feedback[2048])) * res);
  f.ladderLookup(0.0, 127);
  EXPECT_NEAR(f.ladderFeedback, 3.9954, 1e-4);
  f.ladderLookup(4064.0, 127);
  EXPECT_NEAR(f.ladderFeedback, 1.1630, 1e-4);
  for (int r : {0, 1, 2}) {
    f.ladderLookup(1000.0, r);
    EXPECT_EQ(f.ladderFeedback, 0.0) << r;
  }

  // After a rate change the next lookup reads the new tables even at the same position.
  f.svfLookup(4064.0);
  f.setSampleRate(48000.0);
  f.svfLookup(4064.0);
  EXPECT_EQ(f.svfCoef, f.tables->svf[4064]);
  EXPECT_NE(f.svfCoef, t.svf[4064]);
}

TEST(VoiceFilter, SvfResonanceTermsAndReset) {
  VoiceFilter f = filterAt(44100.0);
  f.svfResonance(127);
  EXPECT_EQ(f.svfDamping, 0.0);
  EXPECT_NEAR(f.svfInputGain, 0.3, 1e-15);
  f.svfResonance(0);
  EXPECT_EQ(f.svfDamping, 1.0);
  EXPECT_EQ(f.svfInputGain, 1.0);

  f.ladderLookup(3000.0, 127);
  for (int i = 0; i < 4000; ++i) f.ladderStep(i % 50 < 25 ? 20.0 : -20.0);
  EXPECT_LT(f.feedbackGain, 1.0);  // the follower went above 5.5
  f.reset();
  EXPECT_EQ(f.feedbackGain, 1.0);
  EXPECT_EQ(f.ladderOut, 0.0);
  EXPECT_EQ(f.svfCache.index, -2.0);
  EXPECT_EQ(f.ladderCache.index, -2.0);
  EXPECT_EQ(f.svfRes, 0);  // resonance terms stay
}

TEST(VoiceFilter, FeedbackGainStaysOneWhileTheFollowerIsLow) {
  VoiceFilter f = filterAt(44100.0);
  f.ladderLookup(2000.0, 64);
  for (int i = 0; i < 20000; ++i) {
    f.ladderStep(std::sin(i * 0.05));
    ASSERT_EQ(f.feedbackGain, 1.0);
  }
}

TEST(VoiceFilter, OutputLimiter) {
  VoiceFilter f = filterAt(44100.0);
  f.outputFollower = 0.3;
  EXPECT_EQ(f.limit(0.3), 0.3);  // follower stays at or below 0.39: untouched
  f.outputFollower = 2.0;
  EXPECT_NEAR(f.limit(2.0), 2.0 * 0.5704, 2e-4);  // follower stays at 2: scaled by the curve there
}

TEST(VoiceFilter, SvfMagnitudeResponseMatchesItsCoefficients) {
  struct Case { double rate; double cutoff; int res; int mode; };
  const Case cases[] = {
      {44100, 64, 0, 0}, {44100, 64, 64, 0}, {44100, 100, 0, 0}, {44100, 100, 100, 3},
      {48000, 80, 30, 2}, {96000, 110, 0, 0}, {44100, 90, 64, 3}, {48000, 64, 0, 2},
  };
  for (const Case& c : cases) {
    const double corner = 16.7 * std::pow(2.0, c.cutoff / 12.624);
    const double fcoef = 2.0 * std::sin(kPi * corner / (2.0 * c.rate));
    const double q = 1.0 - c.res / 127.0;
    const double gain = 1.0 - 0.7 * c.res / 127.0;
    for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
      const double hz = std::round(corner * ratio);
      VoiceFilter f = filterAt(c.rate);
      f.mode = c.mode;
      f.svfResonance(c.res);
      f.svfLookup(c.cutoff * 32);
      const double got = measuredDb(c.rate, hz, 0.01, [&](double in) { return f.svfStep(in); });
      const double want = svfTheoryDb(fcoef, q, gain, c.mode, 2 * kPi * hz / c.rate);
      EXPECT_NEAR(got, want, 0.02) << c.rate << " c" << c.cutoff << " r" << c.res << " m" << c.mode << " " << hz;
    }
    if (c.res == 0 && c.mode == 0) {  // a 12 dB low-pass: unity at the corner, about -24 dB two octaves up
      VoiceFilter f = filterAt(c.rate);
      f.mode = 0;
      f.svfResonance(0);
      f.svfLookup(c.cutoff * 32);
      EXPECT_NEAR(measuredDb(c.rate, std::round(corner), 0.01, [&](double in) { return f.svfStep(in); }), 0, 0.5);
    }
  }
}

TEST(VoiceFilter, LadderMagnitudeResponseMatchesItsCoefficients) {
  struct Case { double rate; int cutoff; int res; };
  const Case cases[] = {{44100, 32, 0}, {44100, 64, 0}, {44100, 96, 0}, {48000, 100, 0},
                        {44100, 64, 40}, {96000, 90, 60}, {44100, 80, 80}};
  for (const Case& c : cases) {
    const double hz0 = LadderCutoffHzTable[c.cutoff];
    const double a = std::tan(kPi * std::min(0.49 * c.rate, hz0) / c.rate);
    const double g = a / (a + 1.0);
    const double k = LadderFeedbackTable[c.cutoff] * std::max(0.0, 0.0297 * c.res - 0.076);
    for (double ratio : {0.5, 1.0, 2.0}) {
      const double hz = std::round(hz0 * ratio);
      VoiceFilter f = filterAt(c.rate);
      f.ladderLookup(c.cutoff * 32, c.res);
      EXPECT_NEAR(f.ladderCoef, g, 1e-6 * g);  // the table takes its logarithms in single precision
      const double got = measuredDb(c.rate, hz, 0.01, [&](double in) { return f.ladderStep(in); });
      EXPECT_NEAR(got, ladderTheoryDb(g, k, 2 * kPi * hz / c.rate), 0.02) << c.cutoff << " r" << c.res << " " << hz;
    }
    if (c.res == 0) {  // four -3 dB stages at the corner
      VoiceFilter f = filterAt(c.rate);
      f.ladderLookup(c.cutoff * 32, 0);
      EXPECT_NEAR(measuredDb(c.rate, hz0, 0.01, [&](double in) { return f.ladderStep(in); }), -12.041, 0.05);
    }
  }
}

TEST(VoiceFilter, EveryOutputFiniteOverTheWholeGrid) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1.5, 1.5);
  std::vector<double> input(512);
  for (double& x : input) x = noise(rng);
  for (double rate : {22050.0, 44100.0, 48000.0, 192000.0}) {
    for (int family = 0; family < 4; ++family) {  // LP12, HP12, BP12, LP24
      for (int res = 0; res <= 127; ++res) {
        for (int cutoff = 0; cutoff <= 127; ++cutoff) {
          VoiceFilter f = filterAt(rate);
          f.mode = family == 3 ? 1 : (family == 0 ? 0 : family == 1 ? 2 : 3);
          f.svfResonance(res);
          double peak = 0;
          for (double x : input) {
            double y;
            if (family == 3) {
              f.ladderLookup(cutoff * 32.0, res);
              y = f.limit(f.ladderStep(x));
            } else {
              f.svfLookup(cutoff * 32.0);
              y = f.limit(f.svfStep(x));
            }
            peak = std::max(peak, std::fabs(y));
          }
          ASSERT_TRUE(std::isfinite(peak)) << rate << " family " << family << " res " << res << " c " << cutoff;
          ASSERT_LT(peak, 100.0) << rate << " family " << family << " res " << res << " c " << cutoff;
        }
      }
    }
  }
}

TEST(VoiceFilter, HighestResonanceStaysBoundedOverLongRuns) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (double rate : {22050.0, 44100.0}) {
    for (int cutoff : {40, 110, 127}) {
      VoiceFilter f = filterAt(rate);
      f.mode = 0;
      f.svfResonance(127);
      f.svfLookup(cutoff * 32.0);
      double peak = 0;
      for (int i = 0; i < int(rate) * 20; ++i) peak = std::max(peak, std::fabs(f.limit(f.svfStep(noise(rng)))));
      EXPECT_LE(std::fabs(f.svfLow), kSvfStateLimit);
      EXPECT_LE(std::fabs(f.svfBand), kSvfStateLimit);
      EXPECT_LT(peak, 10.0) << rate << " c" << cutoff;
    }
  }
}

TEST(VoiceFilter, PerFrameOperationsDoNotAllocate) {
  VoiceFilter f = filterAt(44100.0);
  vey::test::AllocationCounter counter;
  double sum = 0;
  for (int i = 0; i < 1000; ++i) {
    f.svfResonance(i % 128);
    f.svfLookup(i * 4.0);
    f.ladderLookup(i * 4.0, 100);
    sum += f.limit(f.svfStep(0.5)) + f.limit(f.ladderStep(0.5));
  }
  f.reset();
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_TRUE(std::isfinite(sum));
}
