// Diode-ladder filter: calibration tables, table positions, coefficient caching, the matrices, the
// small-signal response against the continuous model, and bounded output over the parameter grid.
#include "engine/voice/diode_ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/voice/diode_ladder_tables.h"
#include "tests/support/alloc_counter.h"

namespace vey::tv {
namespace {

// The two rates below 44.1 kHz are the ones where the coupling limit can act.
constexpr double kRates[] = {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0};
// Only these rows and columns hold measured values; the other entries of the 9 x 32 tables are
// filled in between them.
constexpr int kMeasuredRows[] = {0, 4, 8};
constexpr int kMeasuredColumns[] = {0, 4, 8, 12, 16, 20, 24, 28, 31};

// The measured calibration entries, row-major over kMeasuredRows x kMeasuredColumns.
constexpr float kMeasuredCoef[3][9] = {
    {101.228f, 247.055f, 578.842f, 1386.67f, 3377.41f, 8029.14f, 19792.2f, 52803.8f, 108458.f},
    {93.1971f, 217.843f, 524.674f, 1373.84f, 3249.93f, 7566.71f, 18391.2f, 45718.4f, 86769.5f},
    {88.1034f, 198.792f, 483.417f, 1364.84f, 3197.04f, 7522.53f, 18200.3f, 45907.5f, 82604.6f}};
constexpr float kMeasuredFeedback[3][9] = {
    {0.f, 3.43419f, 1.17384f, 0.421183f, 0.0980222f, 0.0372642f, 0.0031292f, 0.f, 0.f},
    {9.87054f, 21.0321f, 17.8162f, 9.37874f, 9.75775f, 10.3068f, 10.1249f, 9.88842f, 9.35849f},
    {34.597f, 51.5444f, 36.5351f, 18.4808f, 19.7173f, 20.5772f, 18.6997f, 17.8495f, 18.5294f}};
constexpr float kMeasuredScale[3][9] = {
    {1.58855f, 1.51318f, 1.63573f, 1.65914f, 1.60921f, 1.60211f, 1.52647f, 1.38966f, 1.26855f},
    {5.03139f, 5.28709f, 5.12061f, 4.23735f, 4.37325f, 4.5323f, 4.42147f, 4.24961f, 4.01489f},
    {9.35076f, 10.5166f, 9.55254f, 6.84069f, 7.20699f, 7.41108f, 6.58125f, 6.1989f, 6.39098f}};

// The members are references, so the cases look at the real tables and hold no copies.
struct TableCase {
  const char* name;
  const std::array<float, 288>& table;
  const float (&measured)[3][9];
};

const TableCase kTables[] = {{"coef", DiodeCoefTable, kMeasuredCoef},
                             {"feedback", DiodeFeedbackTable, kMeasuredFeedback},
                             {"scale", DiodeScaleTable, kMeasuredScale}};

float at(const std::array<float, 288>& t, int row, int col) { return t[row * kDiodeTableColumns + col]; }

// The bounds are sorted first because neighbouring entries can rise or fall; the measured feedback
// goes from 0 up to 3.43 and back to 1.17.
bool between(double x, double a, double b) { return x >= std::min(a, b) && x <= std::max(a, b); }

TEST(DiodeLadderTables, KeepTheMeasuredEntriesAndFillTheRestWithinTheirNeighbours) {
  EXPECT_EQ(DiodeResBreaks.size(), 9u);
  EXPECT_EQ(DiodeResBreaks[8], 127);
  for (const TableCase& tc : kTables) {
    SCOPED_TRACE(tc.name);
    ASSERT_EQ(tc.table.size(), 288u);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(at(tc.table, kMeasuredRows[r], kMeasuredColumns[c]), tc.measured[r][c])
            << "row " << kMeasuredRows[r] << " column " << kMeasuredColumns[c];
      }
    }
    // Filled columns of a measured row lie between the measured columns around them ...
    for (int r : kMeasuredRows) {
      for (int c = 0; c + 1 < 9; ++c) {
        for (int q = kMeasuredColumns[c] + 1; q < kMeasuredColumns[c + 1]; ++q) {
          EXPECT_TRUE(between(at(tc.table, r, q), at(tc.table, r, kMeasuredColumns[c]),
                              at(tc.table, r, kMeasuredColumns[c + 1])))
              << "row " << r << " column " << q;
        }
      }
    }
    // ... and filled rows between the measured rows around them, column by column.
    for (int q = 0; q < kDiodeTableColumns; ++q) {
      for (int r = 1; r < 8; ++r) {
        if (r == 4) continue;
        // Rows 1 to 3 lie between measured rows 0 and 4, rows 5 to 7 between 4 and 8. Row 4 is
        // measured itself and is skipped above.
        const int lo = r < 4 ? 0 : 4;
        EXPECT_TRUE(between(at(tc.table, r, q), at(tc.table, lo, q), at(tc.table, lo + 4, q)))
            << "row " << r << " column " << q;
      }
    }
  }
  // The coefficient is continued by powers of the ratio of two entries, which needs positive
  // values. Feedback may be 0, meaning no resonance.
  for (float v : DiodeCoefTable) EXPECT_GT(v, 0.0f);
  for (float g : DiodeFeedbackTable) EXPECT_GE(g, 0.0f);
  for (float k : DiodeScaleTable) EXPECT_GT(k, 0.0f);
}

TEST(DiodeLadderTables, TablePositionFollowsTheBreakpointsAndTheCutoffClamp) {
  struct Case {
    double cutoff;
    std::int32_t res;
    std::int32_t row;
    double rowFrac;
    std::int32_t column;
    double columnFrac;
  };
  // Columns are 4 cutoff units apart, so 10 gives column 2.5. The column index stops at 30 and the
  // cutoff at 127, which lets the fraction grow to 1.75. A resonance exactly on a break belongs to
  // the row below it: 16 is row 0 at 1.0, 17 is row 1 at 1/16. The last break interval, 112 to
  // 127, is only 15 wide.
  const Case cases[] = {
      {0.0, -5, 0, 0.0, 0, 0.0},          {-3.0, 0, 0, 0.0, 0, 0.0},
      {10.0, 16, 0, 1.0, 2, 0.5},         {10.0, 17, 1, 1.0 / 16.0, 2, 0.5},
      {124.0, 112, 6, 1.0, 30, 1.0},      {124.0, 113, 7, 1.0 / 15.0, 30, 1.0},
      {126.0, 127, 7, 1.0, 30, 1.5},      {127.0, 64, 3, 1.0, 30, 1.75},
      {130.0, 65, 4, 1.0 / 16.0, 30, 1.75}, {1e9, 300, 7, 1.0, 30, 1.75},
  };
  for (const Case& c : cases) {
    const LadderTablePos p = ladderTablePos(c.cutoff, c.res);
    EXPECT_EQ(p.row, c.row) << c.cutoff << "/" << c.res;
    EXPECT_DOUBLE_EQ(p.rowFrac, c.rowFrac) << c.cutoff << "/" << c.res;
    EXPECT_EQ(p.column, c.column) << c.cutoff << "/" << c.res;
    EXPECT_DOUBLE_EQ(p.columnFrac, c.columnFrac) << c.cutoff << "/" << c.res;
  }
}

TEST(DiodeLadderTables, CoefficientExtrapolatesGeometricallyWhileFeedbackAndScaleHold) {
  // Cutoff 126 is half a column past the last entry, at column 30 with a fraction of 1.5.
  const LadderTablePos p = ladderTablePos(126.0, 0);
  const double a = at(DiodeCoefTable, 0, 30), b = at(DiodeCoefTable, 0, 31);
  // The coefficient goes on at the ratio of the last two columns, while feedback and scale below
  // stay at column 31.
  EXPECT_NEAR(interpLadderTable(p, DiodeCoefTable, true), a * std::pow(b / a, 1.5), 1e-9 * b);
  EXPECT_DOUBLE_EQ(interpLadderTable(p, DiodeFeedbackTable, false), at(DiodeFeedbackTable, 0, 31));
  EXPECT_DOUBLE_EQ(interpLadderTable(p, DiodeScaleTable, false), at(DiodeScaleTable, 0, 31));
  // Halfway between two rows and two columns.
  const LadderTablePos mid = ladderTablePos(2.0, 8);
  // At a fraction of one half both ways, bilinear interpolation is the plain mean of the four
  // corners.
  const double k = 0.25 * (double{at(DiodeScaleTable, 0, 0)} + at(DiodeScaleTable, 0, 1) +
                           at(DiodeScaleTable, 1, 0) + at(DiodeScaleTable, 1, 1));
  EXPECT_NEAR(interpLadderTable(mid, DiodeScaleTable, false), k, 1e-12);
}

TEST(DiodeLadderTanh, IsOddBoundedAndSaturatesExactly) {
  // Once x * x exceeds 24.7, at about 4.97, the rational form gives way to exactly 1 with the sign
  // of x.
  const double edge = std::sqrt(24.7);
  for (double x = 0.0; x <= edge; x += 0.01) {
    EXPECT_EQ(padeTanh(-x), -padeTanh(x));
    // The approximation must not pass 1 before the switch, or the curve would step back down
    // there.
    EXPECT_LE(padeTanh(x), 1.0);
    EXPECT_NEAR(padeTanh(x), std::tanh(x), x < 2.0 ? 1e-6 : 1e-3);
  }
  // The small addition moves x clear of the edge, so rounding in x * x cannot bring it back under
  // 24.7.
  EXPECT_EQ(padeTanh(std::nextafter(edge, 10.0) + 1e-12), 1.0);
  EXPECT_EQ(padeTanh(-5.0), -1.0);
  // The square of 1e300 overflows to infinity; the result must still be 1 and not NaN from a ratio
  // of infinities.
  EXPECT_EQ(padeTanh(1e300), 1.0);
  EXPECT_EQ(padeTanh(0.0), 0.0);
}

// Starts from a new filter each time, so the result owes nothing to earlier cached settings.
DiodeLadder built(double cutoff, std::int32_t res, double rate) {
  DiodeLadder d;
  d.update(cutoff, res, rate);
  return d;
}

TEST(DiodeLadderCache, UpdateTakesTheInterpolatedTableValues) {
  for (std::int32_t res : {-3, 0, 17, 64, 113, 127}) {
    for (double cutoff : {-1.0, 0.0, 33.3, 101.7, 124.5, 126.0, 140.0}) {
      const DiodeLadder d = built(cutoff, res, 48000.0);
      const LadderTablePos p = ladderTablePos(cutoff, res);
      // Exact equality is intended: update has to use the same position and interpolation,
      // including for cutoffs and resonances outside the range.
      EXPECT_EQ(d.cachedCoef, interpLadderTable(p, DiodeCoefTable, true)) << cutoff << "/" << res;
      EXPECT_EQ(d.cachedFeedback, interpLadderTable(p, DiodeFeedbackTable, false)) << cutoff << "/" << res;
      EXPECT_EQ(d.outputScale, interpLadderTable(p, DiodeScaleTable, false)) << cutoff << "/" << res;
    }
  }
}

TEST(DiodeLadderCache, SmallCutoffMovesChangeNothingAndLargerOnesRecompute) {
  DiodeLadder d = built(60.0, 40, 44100.0);
  const DiodeLadder before = d;
  d.update(60.124, 40, 44100.0);
  EXPECT_EQ(d.outputScale, before.outputScale);
  // The cache keeps the cutoff it was last built for, not the last one asked for. Slow sweeps in
  // tiny steps therefore add up and trigger a rebuild in the end.
  EXPECT_EQ(d.cachedCutoff, 60.0);
  EXPECT_EQ(d.stepMatrix, before.stepMatrix);
  // 60.125 is exact in binary, so the move is exactly 0.125 and must already count as large
  // enough.
  d.update(60.125, 40, 44100.0);
  EXPECT_EQ(d.cachedCutoff, 60.125);
  EXPECT_NE(d.cachedCoef, before.cachedCoef);
  EXPECT_EQ(d.solveMatrix, built(60.125, 40, 44100.0).solveMatrix);
  // Resonance has no such dead zone; one step recomputes even at an unchanged cutoff.
  d.update(60.125, 41, 44100.0);
  EXPECT_NE(d.outputScale, before.outputScale);
}

TEST(DiodeLadderCache, SampleRateChangeRebuildsTheMatricesForTheNewRate) {
  // The new rate has to be noticed by itself as well as after invalidate, since cutoff and
  // resonance are the same in both calls.
  for (bool invalidated : {false, true}) {
    DiodeLadder d = built(64.0, 64, 44100.0);
    if (invalidated) d.invalidate();
    d.update(64.0, 64, 96000.0);
    const DiodeLadder fresh = built(64.0, 64, 96000.0);
    EXPECT_EQ(d.stepMatrix, fresh.stepMatrix);
    EXPECT_EQ(d.solveMatrix, fresh.solveMatrix);
    EXPECT_EQ(d.inputCoef, fresh.inputCoef);
  }
}

TEST(DiodeLadderCache, ClearStatesKeepsCoefficients) {
  DiodeLadder d = built(80.0, 100, 48000.0);
  // Charges the states and the previous input, so that clearing them has something to remove.
  for (int i = 0; i < 100; ++i) d.tick(0.7);
  const DiodeLadder before = d;
  d.clearStates();
  EXPECT_EQ(d.states, (std::array<double, 5>{}));
  EXPECT_EQ(d.prevInput, 0.0);
  EXPECT_EQ(d.solveMatrix, before.solveMatrix);
  EXPECT_EQ(d.cachedCutoff, before.cachedCutoff);
  // Exact zero is possible only if the previous input was cleared too, because a tick averages it
  // with the new one.
  EXPECT_EQ(d.tick(0.0), 0.0);
}

TEST(DiodeLadderMatrices, SolveMatrixInvertsTheImplicitStep) {
  for (double rate : {22050.0, 44100.0, 192000.0}) {
    for (std::int32_t res : {0, 64, 127}) {
      for (double cutoff : {0.0, 64.0, 127.0}) {
        const DiodeLadder d = built(cutoff, res, rate);
        // The filter takes two model steps per frame and the trapezoidal rule uses half a step on
        // each side, hence a quarter of the frame time.
        const double dt = 0.25 / rate;
        double worst = 0.0;
        for (int i = 0; i < 5; ++i) {
          for (int j = 0; j < 5; ++j) {
            // (I - D*A) = 2I - (I + D*A)
            double s = 0.0;
            // The stored step matrix is enough to recover I - D*A, so the product with the solve
            // matrix can be checked against the identity without rebuilding A.
            for (int k = 0; k < 5; ++k) s += d.solveMatrix[i][k] * ((k == j ? 2.0 : 0.0) - d.stepMatrix[k][j]);
            worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
          }
        }
        EXPECT_LT(worst, 1e-12) << rate << " " << res << " " << cutoff;
        // Below 44.1 kHz the coupling is capped at 0.55. At 22050 Hz that limits the coefficient
        // to 0.55 * 4 * 22050 = 48510.
        EXPECT_DOUBLE_EQ(d.inputCoef, rate < 44100.0 ? dt * std::min(d.cachedCoef, 0.55 / dt) : dt * d.cachedCoef);
      }
    }
  }
}

// Small-signal gain of the continuous model at angular frequency w: k * (H2 + H3) / 2 with
// H = (jwI - A)^-1 b, solved by complex Gaussian elimination.
double modelGain(double v, double g, double k, double w) {
  using C = std::complex<double>;
  // States 0 to 3 are the ladder. State 4 follows state 3 through a 100 Hz low-pass (628.3 radians
  // per second), and the feedback takes their difference, so it vanishes at DC.
  const double a[5][5] = {{-2 * v, v, 0, -g * v, g * v},
                          {v, -2 * v, v, 0, 0},
                          {0, v, -2 * v, v, 0},
                          {0, 0, v, -v, 0},
                          {0, 0, 0, 628.3185307179587, -628.3185307179587}};
  C m[5][6];
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) m[i][j] = C(i == j ? 0.0 : 0.0, i == j ? w : 0.0) - a[i][j];
    m[i][5] = i == 0 ? v : 0.0;
  }
  for (int i = 0; i < 5; ++i) {
    // Pivoting on the largest remaining entry keeps the elimination accurate when the coupling
    // terms differ greatly in size.
    int p = i;
    for (int r = i + 1; r < 5; ++r)
      if (std::abs(m[r][i]) > std::abs(m[p][i])) p = r;
    std::swap(m[i], m[p]);
    for (int r = 0; r < 5; ++r) {
      if (r == i) continue;
      const C f = m[r][i] / m[i][i];
      // Columns before i are already zero in the pivot row, so the update can start at i.
      for (int j = i; j < 6; ++j) m[r][j] -= f * m[i][j];
    }
  }
  // After the full elimination each row holds one unknown, so a division by its pivot gives the
  // state.
  const C h2 = m[2][5] / m[2][2], h3 = m[3][5] / m[3][3];
  return k * std::abs(h2 + h3) * 0.5;
}

TEST(DiodeLadderResponse, SmallSignalGainMatchesTheContinuousModel) {
  const double rate = 96000.0;
  struct Case {
    double cutoff;
    std::int32_t res;
    double hz;
  };
  // Pass band, near the corner and above it, with and without resonance.
  const Case cases[] = {{64.0, 0, 200.0},   {64.0, 0, 1500.0},  {64.0, 0, 4000.0}, {40.0, 64, 300.0},
                        {40.0, 64, 800.0},  {90.0, 100, 2000.0}, {90.0, 127, 3500.0}, {100.0, 127, 4500.0}};
  for (const Case& c : cases) {
    DiodeLadder d = built(c.cutoff, c.res, rate);
    const double amp = 1e-4;  // keeps both tanh stages linear
    const double w = 2.0 * std::numbers::pi * c.hz;
    const int settle = static_cast<int>(rate);  // one second for the 100 Hz feedback low-pass
    // Half a second holds a whole number of periods of every test frequency, all multiples of 100
    // Hz, so the correlation picks up no leakage.
    const int measure = static_cast<int>(rate * 0.5);
    double sumSin = 0, sumCos = 0;
    for (int n = 0; n < settle + measure; ++n) {
      const double y = d.tick(amp * std::sin(w * n / rate));
      if (n >= settle) {
        // Correlating with sine and cosine finds the amplitude whatever the phase shift of the
        // filter.
        sumSin += y * std::sin(w * n / rate);
        sumCos += y * std::cos(w * n / rate);
      }
    }
    const double measured = 2.0 * std::hypot(sumSin, sumCos) / measure / amp;
    // The model runs at twice the rate: the bilinear transform warps the frequency axis, and the
    // half-frame inputs are linear interpolations, a (0.5, 1, 0.5) kernel at the doubled rate.
    const double halfStep = w / (4.0 * rate);
    // At 4500 Hz and 96 kHz the half step is about 0.074, which raises the frequency by some 0.2
    // percent and lowers the gain by about 0.5 percent.
    const double warped = 4.0 * rate * std::tan(halfStep);
    const double interpolation = std::cos(halfStep) * std::cos(halfStep);
    const double expected = modelGain(d.cachedCoef, d.cachedFeedback, d.outputScale, warped) * interpolation;
    EXPECT_NEAR(measured / expected, 1.0, 0.01) << c.cutoff << "/" << c.res << " at " << c.hz << " Hz";
  }
}

// At rest state 4 equals state 3, so the feedback is gone and all ladder states settle at the
// input. What remains is the output scale, at any resonance.
TEST(DiodeLadderResponse, DcGainIsTheOutputScale) {
  for (std::int32_t res : {0, 64, 127}) {
    DiodeLadder d = built(50.0, res, 44100.0);
    double y = 0.0;
    for (int n = 0; n < 88200; ++n) y = d.tick(1e-3);
    EXPECT_NEAR(y / 1e-3, d.outputScale, 1e-3 * d.outputScale) << res;
  }
}

TEST(DiodeLadderResponse, ZeroInputOnZeroStateGivesExactZero) {
  DiodeLadder d = built(127.0, 127, 44100.0);
  // Even with the filter wide open and at full resonance nothing may start by itself, so the
  // comparison is exact.
  for (int n = 0; n < 64; ++n) ASSERT_EQ(d.tick(0.0), 0.0);
}

// No state reaches the clamp at any rate: without the coupling limit, cutoffs above about 115 with
// high resonance below 44.1 kHz drove the saturated feedback into it, some 20 times louder.
TEST(DiodeLadderStability, FiniteAndBoundedOverTheParameterGridAtEveryRate) {
  std::vector<double> noise(3072);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  for (double& x : noise) x = uni(rng);
  double loudest = 0.0;
  for (double rate : kRates) {
    // Steps of 21 reach 126, then a step of 1 adds 127, so the top setting is tested too. The
    // cutoff loop works the same way.
    for (std::int32_t res = 0; res <= 127; res += (res == 126 ? 1 : 21)) {
      for (double cutoff = 0.0; cutoff <= 127.0; cutoff += (cutoff >= 126.0 ? 1.0 : 21.0)) {
        for (double drive : {1.0, 4.0}) {
          for (bool saw : {true, false}) {
            // A new filter for each combination keeps ringing from one setting out of the next.
            DiodeLadder d;
            d.update(cutoff, res, rate);
            const int frames = static_cast<int>(noise.size());
            for (int n = 0; n < frames; ++n) {
              const double x = saw ? drive * (2.0 * std::fmod(n * 110.0 / rate, 1.0) - 1.0) : drive * noise[n];
              const double y = d.tick(x);
              ASSERT_TRUE(std::isfinite(y)) << rate << " " << res << " " << cutoff;
              loudest = std::max(loudest, std::fabs(y));
              // States are clamped at 50, so staying strictly below shows that the clamp never had
              // to act.
              for (double s : d.states) ASSERT_LT(std::fabs(s), 50.0) << rate << " " << res << " " << cutoff;
            }
          }
        }
      }
    }
  }
  EXPECT_LT(loudest, 20.0);
}

TEST(DiodeLadderStability, CouplingLimitActsOnlyBelowCommonRates) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    for (std::int32_t res = 0; res <= 127; ++res) {
      for (int c = 0; c <= 127; ++c) {
        const DiodeLadder d = built(c, res, rate);
        // The expected value has no limit in it, and exact equality shows that none was applied
        // anywhere on the grid at these rates.
        ASSERT_EQ(d.inputCoef, 0.25 / rate * d.cachedCoef) << rate << " " << res << " " << c;
      }
    }
  }
  const DiodeLadder open = built(127.0, 0, 22050.0);
  // The last measured coefficient, 108458, would already give a coupling of about 1.23 at 22050
  // Hz, so the cap decides here.
  EXPECT_DOUBLE_EQ(open.inputCoef, 0.55);
}

TEST(DiodeLadderStability, EveryCoefficientOfTheGridIsFinite) {
  for (double rate : kRates) {
    DiodeLadder d;
    for (std::int32_t res = 0; res <= 127; ++res) {
      for (int c = -8; c <= 1040; ++c) {  // cutoff -1 .. 130 in eighths
        // An eighth is the smallest cutoff move that update reacts to, so one filter can be swept
        // and is still rebuilt along the way.
        d.update(c / 8.0, res, rate);
        ASSERT_TRUE(std::isfinite(d.inputCoef) && std::isfinite(d.outputScale));
        for (const auto& row : d.solveMatrix)
          for (double x : row) ASSERT_TRUE(std::isfinite(x)) << rate << " " << res << " " << c;
      }
    }
  }
}

TEST(DiodeLadderAudioThread, UpdateAndTickAllocateNothing) {
  DiodeLadder d;
  test::AllocationCounter counter;
  for (int n = 0; n < 4096; ++n) {
    // The cutoff swings from -20 to 100 and moves by up to 0.6 per frame, less near the turning
    // points, so the count covers both rebuilt and cached updates.
    d.update(40.0 + 60.0 * std::sin(n * 0.01), 90, 48000.0);
    d.tick(std::sin(n * 0.05));
  }
  EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
}  // namespace vey::tv
