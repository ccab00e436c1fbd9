// The diode-ladder low-pass: table lookup, matrix build and the per-frame model steps.
#include "engine/voice/diode_ladder.h"

#include <algorithm>
#include <cmath>

#include "engine/voice/diode_ladder_tables.h"
#include "engine/voice/force_inline.h"

namespace vey::tv {

namespace {

constexpr double kStateLimit = 50.0;
constexpr double kTanhSaturation = 24.7;  // beyond this x^2 the approximant is taken as +-1

// N / Dn of the approximant for z = x^2 (tanh(x) = x * ratio).
double padeRatio(double z) {
  const double n = ((z + 378.0) * z + 17325.0) * z + 135135.0;
  const double d = ((28.0 * z + 3150.0) * z + 62370.0) * z + 135135.0;
  return n / d;
}

// Logarithms of the coupling-rate table, taken once when the module loads: a moving cutoff then
// costs one exp per row instead of two logs and an exp. Same std::log on the same entries, so the
// result is the one of interpLadderTable.
const std::array<double, 288> kCoefLogs = [] {
  std::array<double, 288> logs{};
  for (std::size_t i = 0; i < logs.size(); ++i) logs[i] = std::log(static_cast<double>(DiodeCoefTable[i]));
  return logs;
}();

double interpolate(const LadderTablePos& pos, const std::array<float, 288>& table, bool geometric,
                   const std::array<double, 288>* logs) {
  auto alongCutoff = [&](std::int32_t row) {
    const std::int32_t i = row * kDiodeTableColumns + pos.column;
    if (geometric) {
      const double la = logs ? (*logs)[i] : std::log(static_cast<double>(table[i]));
      const double lb = logs ? (*logs)[i + 1] : std::log(static_cast<double>(table[i + 1]));
      return std::exp(la + (lb - la) * pos.columnFrac);
    }
    const double a = table[i];
    const double b = table[i + 1];
    return a + std::min(1.0, pos.columnFrac) * (b - a);
  };
  const double low = alongCutoff(pos.row);
  const double high = alongCutoff(pos.row + 1);
  return low + (high - low) * pos.rowFrac;
}

constexpr int kN = DiodeLadder::kStates;
using EliminationRows = std::array<std::array<double, 2 * kN>, kN>;

// Step i of the elimination over the columns [Begin, End): the pivot row scaled, the others cleared.
template <int Begin, int End>
VEY_FORCE_INLINE void eliminationStep(EliminationRows& w, int i) {
  const double inv = 1.0 / w[i][i];
  for (int j = Begin; j < End; ++j) w[i][j] *= inv;
  for (int r = 0; r < kN; ++r) {
    const double f = w[r][i];
    if (r == i || f == 0.0) continue;
    for (int j = Begin; j < End; ++j) w[r][j] -= w[i][j] * f;
  }
}

// Steps I.. of Gauss-Jordan on [M | I]. Only the right half is kept, so step i works on the columns
// after i alone: those before are never read again. Until a pivot swaps rows, pivot row i holds
// nothing in the right half past column i either (rows 0..i mixed only identity columns 0..i), so
// the step covers five columns; the entries it leaves are exact zeros, which would only gain or lose
// a zero's sign, and no later product or sum can show that.
template <int I>
void eliminateFrom(EliminationRows& w, bool swapped) {
  if constexpr (I < kN) {
    int p = I;
    if constexpr (I < kN - 1) {
      for (int r = I + 1; r < kN; ++r) {
        if (std::fabs(w[r][I]) > std::fabs(w[p][I])) p = r;
      }
    }
    if (p != I) {
      std::swap(w[p], w[I]);
      swapped = true;
    }
    if (swapped) {
      eliminationStep<I + 1, 2 * kN>(w, I);
    } else {
      eliminationStep<I + 1, kN + I + 1>(w, I);
    }
    eliminateFrom<I + 1>(w, swapped);
  }
}

}  // namespace

LadderTablePos ladderTablePos(double cutoff, std::int32_t res) {
  LadderTablePos pos{};
  // Rows by the breakpoints' upper ends; the last segment spans 112..127.
  std::int32_t r = 7;
  for (std::int32_t i = 0; i < 7; ++i) {
    if (res < DiodeResBreaks[i + 1] + 1) {
      r = i;
      break;
    }
  }
  pos.row = r;
  const double span = DiodeResBreaks[r + 1] - DiodeResBreaks[r];
  pos.rowFrac = std::clamp((res - DiodeResBreaks[r]) / span, 0.0, 1.0);

  const double x = cutoff > 127.0 ? 31.75 : std::max(0.0, cutoff) * 0.25;
  pos.column = std::min<std::int32_t>(30, static_cast<std::int32_t>(x));
  pos.columnFrac = x - pos.column;
  return pos;
}

const double* diodeCoefficientLogs() { return kCoefLogs.data(); }

double interpLadderTable(const LadderTablePos& pos, const std::array<float, 288>& table, bool geometric) {
  return interpolate(pos, table, geometric, nullptr);
}

double padeTanh(double x) {
  const double z = x * x;
  if (z > kTanhSaturation) return x / std::fabs(x);
  return x * padeRatio(z);
}

void DiodeLadder::update(double cutoff, std::int32_t res, double sampleRate) {
  double v = 0.0, g = 0.0;
  if (updateCoefficients(cutoff, res, sampleRate, v, g)) rebuild(v, g, sampleRate);
}

bool DiodeLadder::updateCoefficients(double cutoff, std::int32_t res, double sampleRate, double& v, double& g) {
  if (res == cachedRes && std::fabs(cutoff - cachedCutoff) < 0.125 && sampleRate == cachedRate) return false;
  cachedRes = res;
  cachedCutoff = cutoff;

  const LadderTablePos pos = ladderTablePos(cutoff, res);
  v = interpolate(pos, DiodeCoefTable, true, &kCoefLogs);
  g = interpLadderTable(pos, DiodeFeedbackTable, false);
  outputScale = interpLadderTable(pos, DiodeScaleTable, false);

  // The rate belongs to the cache key: matrices built for another rate would mistune the filter.
  if (v == cachedCoef && g == cachedFeedback && sampleRate == cachedRate) return false;
  cachedCoef = v;
  cachedFeedback = g;
  cachedRate = sampleRate;
  return true;
}

void DiodeLadder::rebuild(double v, double g, double sampleRate) {
  const double d = 0.25 / sampleRate;  // half the step of a model running at twice the rate
  if (sampleRate < kLimitBelowRate) v = std::min(v, kMaxCouplingStep / d);

  Matrix a{};
  a[0] = {-2.0 * v, v, 0.0, -g * v, g * v};
  a[1] = {v, -2.0 * v, v, 0.0, 0.0};
  a[2] = {0.0, v, -2.0 * v, v, 0.0};
  a[3] = {0.0, 0.0, v, -v, 0.0};
  a[4] = {0.0, 0.0, 0.0, kDcBlockOmega, -kDcBlockOmega};

  // Gauss-Jordan on [I - D*A | I] with partial pivoting over the first four columns.
  EliminationRows work;
  for (int i = 0; i < kStates; ++i) {
    for (int j = 0; j < kStates; ++j) {
      const double identity = i == j ? 1.0 : 0.0;
      stepMatrix[i][j] = identity + d * a[i][j];
      work[i][j] = identity - d * a[i][j];
      work[i][kStates + j] = identity;
    }
  }
  eliminateFrom<0>(work, false);
  for (int i = 0; i < kStates; ++i) {
    for (int j = 0; j < kStates; ++j) {
      solveMatrix[i][j] = work[i][kStates + j];
      solveColumns[j][i] = work[i][kStates + j];
    }
  }
  inputCoef = d * v;
}

void DiodeLadder::advance(double inputStart, double inputEnd) {
  // I + D*A keeps the ladder's zeros (row 0 misses x2, row 1 x3 and x4, row 2 x0 and x4, row 3 all but
  // x2 and x3, row 4 all but x3 and x4); each row adds its other terms in column order.
  const Matrix& m = stepMatrix;
  const std::array<double, kStates> x = states;
  double rhs[kStates];
  rhs[0] = 0.0 + m[0][0] * x[0] + m[0][1] * x[1] + m[0][3] * x[3] + m[0][4] * x[4];
  rhs[1] = 0.0 + m[1][0] * x[0] + m[1][1] * x[1] + m[1][2] * x[2];
  rhs[2] = 0.0 + m[2][1] * x[1] + m[2][2] * x[2] + m[2][3] * x[3];
  rhs[3] = 0.0 + m[3][2] * x[2] + m[3][3] * x[3];
  rhs[4] = 0.0 + m[4][3] * x[3] + m[4][4] * x[4];
  rhs[0] += (inputStart + inputEnd) * inputCoef;
  // The solve by columns, all rows at once: each row still sums its terms in column order.
  double s[kStates] = {0.0, 0.0, 0.0, 0.0, 0.0};
  for (int j = 0; j < kStates; ++j) {
    for (int i = 0; i < kStates; ++i) s[i] += solveColumns[j][i] * rhs[j];
  }
  for (int i = 0; i < kStates; ++i) states[i] = std::clamp(s[i], -kStateLimit, kStateLimit);
}

double DiodeLadder::tick(double input) {
  const double scale = 1.3 / outputScale;
  const double w = padeTanh(input * scale);

  // Saturated resonance feedback: the linear g*(x3 - x4) inside the model is swapped for
  // tanh(2f)/2 by adding f - tanh(2f)/2 to the input.
  const double f = (states[3] - states[4]) * cachedFeedback;
  const double z = 4.0 * f * f;
  const double ratio = z <= kTanhSaturation ? padeRatio(z) : 1.0 / std::fabs(2.0 * f);
  const double corr = f * (1.0 - ratio);

  const double mid = (prevInput + w) * 0.5;
  advance(prevInput + corr, mid + corr);
  advance(mid + corr, w + corr);
  prevInput = w;
  return (states[2] + states[3]) * (outputScale / scale * 0.5);
}

void DiodeLadder::clearStates() {
  states = {};
  prevInput = 0.0;
}

void DiodeLadder::invalidate() {
  cachedCutoff = -1e9;
  cachedRes = -1;
  cachedCoef = -1.0;
  cachedFeedback = -1.0;
  cachedRate = 0.0;
}

}  // namespace vey::tv
