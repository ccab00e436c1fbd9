// The diode ladder's matrices against a plain, dense Gauss-Jordan inversion of I - D*A, entry for
// entry, over the whole cutoff and resonance grid at every rate: the filter's shortcuts in building
// and applying them must leave every value exactly as the full elimination gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/voice/diode_ladder.h"

using namespace vey::tv;

namespace {

using Matrix = DiodeLadder::Matrix;

struct Reference {
  Matrix step;
  Matrix solve;
  bool swapped;
};

// I + D*A and (I - D*A)^-1 by the elimination in full: every column of [I - D*A | I] at every step.
Reference referenceMatrices(double v, double g, double rate) {
  const double d = 0.25 / rate;
  if (rate < 44100.0) v = std::min(v, 0.55 / d);
  Matrix a{};
  a[0] = {-2.0 * v, v, 0.0, -g * v, g * v};
  a[1] = {v, -2.0 * v, v, 0.0, 0.0};
  a[2] = {0.0, v, -2.0 * v, v, 0.0};
  a[3] = {0.0, 0.0, v, -v, 0.0};
  a[4] = {0.0, 0.0, 0.0, 628.3185307179587, -628.3185307179587};
  Reference out{};
  double w[5][10];
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double identity = i == j ? 1.0 : 0.0;
      out.step[i][j] = identity + d * a[i][j];
      w[i][j] = identity - d * a[i][j];
      w[i][5 + j] = identity;
    }
  }
  for (int i = 0; i < 5; ++i) {
    int p = i;
    for (int r = i + 1; i < 4 && r < 5; ++r)
      if (std::fabs(w[r][i]) > std::fabs(w[p][i])) p = r;
    if (p != i) {
      std::swap(w[p], w[i]);
      out.swapped = true;
    }
    const double inv = 1.0 / w[i][i];
    for (int j = 0; j < 10; ++j) w[i][j] *= inv;
    for (int r = 0; r < 5; ++r) {
      const double f = w[r][i];
      if (r == i || f == 0.0) continue;
      for (int j = 0; j < 10; ++j) w[r][j] -= w[i][j] * f;
    }
  }
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) out.solve[i][j] = w[i][5 + j];
  return out;
}

// One model step of the filter as a dense product in row order, as the matrices define it.
std::array<double, 5> referenceAdvance(const Reference& m, std::array<double, 5> x, double in, double coef) {
  std::array<double, 5> rhs;
  for (int i = 0; i < 5; ++i) {
    double s = 0.0;
    for (int j = 0; j < 5; ++j) s += m.step[i][j] * x[j];
    rhs[i] = s;
  }
  rhs[0] += in * coef;
  for (int i = 0; i < 5; ++i) {
    double s = 0.0;
    for (int j = 0; j < 5; ++j) s += m.solve[i][j] * rhs[j];
    x[i] = std::clamp(s, -50.0, 50.0);
  }
  return x;
}

TEST(DiodeLadderMatrices, EqualTheFullEliminationOverTheWholeGrid) {
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    DiodeLadder d;
    for (std::int32_t res = 0; res <= 127; res += 3) {
      for (int c = -8; c <= 1040; c += 3) {  // cutoff -1 .. 130 in eighths
        d.update(c / 8.0, res, rate);
        const Reference ref = referenceMatrices(d.cachedCoef, d.cachedFeedback, rate);
        ASSERT_EQ(d.stepMatrix, ref.step) << rate << " " << res << " " << c;
        ASSERT_EQ(d.solveMatrix, ref.solve) << rate << " " << res << " " << c;
      }
    }
  }
}

// Strong coupling with a negative feedback, far outside the calibration, makes a pivot swap rows:
// the case the short elimination hands back to the full width.
TEST(DiodeLadderMatrices, RowSwapsAtExtremeCouplingStillMatch) {
  bool anySwap = false;
  for (double v : {1e4, 89125.0, 1e5, 1e6, 1e7}) {
    for (double g : {0.0, 4.0, -150.0, -184.0, -400.0}) {
      const Reference ref = referenceMatrices(v, g, 48000.0);
      anySwap = anySwap || ref.swapped;
      DiodeLadder d;
      d.rebuild(v, g, 48000.0);
      ASSERT_EQ(d.solveMatrix, ref.solve) << v << " " << g;
    }
  }
  EXPECT_TRUE(anySwap);
}

TEST(DiodeLadderMatrices, TicksFollowTheDenseProducts) {
  DiodeLadder d;
  d.update(70.0, 100, 48000.0);
  const Reference ref = referenceMatrices(d.cachedCoef, d.cachedFeedback, 48000.0);
  std::array<double, 5> x{};
  double prev = 0.0;
  for (int n = 0; n < 2000; ++n) {
    const double input = 0.9 * std::sin(n * 0.07) + (n % 37 == 0 ? 0.5 : 0.0);
    const double scale = 1.3 / d.outputScale;
    const double w = padeTanh(input * scale);
    const double f = (x[3] - x[4]) * d.cachedFeedback;
    const double z = 4.0 * f * f;
    const double padeRatio = (((z + 378.0) * z + 17325.0) * z + 135135.0) /
                             (((28.0 * z + 3150.0) * z + 62370.0) * z + 135135.0);
    const double ratio = z <= 24.7 ? padeRatio : 1.0 / std::fabs(2.0 * f);
    const double corr = f * (1.0 - ratio);
    const double mid = (prev + w) * 0.5;
    x = referenceAdvance(ref, x, (prev + corr) + (mid + corr), d.inputCoef);
    x = referenceAdvance(ref, x, (mid + corr) + (w + corr), d.inputCoef);
    prev = w;
    const double expected = (x[2] + x[3]) * (d.outputScale / scale * 0.5);
    ASSERT_EQ(d.tick(input), expected) << n;
    ASSERT_EQ(d.states, x) << n;
  }
}

}  // namespace
