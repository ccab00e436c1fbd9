// The diode-ladder low-pass: table lookup, matrix build and the per-frame model steps.
#include "engine/voice/diode_ladder.h"

#include <algorithm>
#include <cmath>

#include "engine/voice/diode_ladder_tables.h"

namespace vey::tv {

namespace {

constexpr double kDcBlockOmega = 628.3185307179587;  // 2 pi x 100 Hz
constexpr double kStateLimit = 50.0;
constexpr double kTanhSaturation = 24.7;  // beyond this x^2 the approximant is taken as +-1
// Largest coupling per model step below 44.1 kHz. The saturated feedback acts one frame late, and
// with high resonance it starts to oscillate into the state clamp once v * D passes about 0.6, which
// only happens below 44.1 kHz at the top cutoffs. From 44.1 kHz up the filter runs unlimited, so the
// rates nearly every session uses sound exactly as the calibration gives them.
constexpr double kMaxCouplingStep = 0.55;
constexpr double kLimitBelowRate = 44100.0;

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

double interpLadderTable(const LadderTablePos& pos, const std::array<float, 288>& table, bool geometric) {
  return interpolate(pos, table, geometric, nullptr);
}

double padeTanh(double x) {
  const double z = x * x;
  if (z > kTanhSaturation) return x / std::fabs(x);
  return x * padeRatio(z);
}

void DiodeLadder::update(double cutoff, std::int32_t res, double sampleRate) {
  if (res == cachedRes && std::fabs(cutoff - cachedCutoff) < 0.125 && sampleRate == cachedRate) return;
  cachedRes = res;
  cachedCutoff = cutoff;

  const LadderTablePos pos = ladderTablePos(cutoff, res);
  const double v = interpolate(pos, DiodeCoefTable, true, &kCoefLogs);
  const double g = interpLadderTable(pos, DiodeFeedbackTable, false);
  outputScale = interpLadderTable(pos, DiodeScaleTable, false);

  // The rate belongs to the cache key: matrices built for another rate would mistune the filter.
  if (v == cachedCoef && g == cachedFeedback && sampleRate == cachedRate) return;
  cachedCoef = v;
  cachedFeedback = g;
  cachedRate = sampleRate;
  rebuild(v, g, sampleRate);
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
  double work[kStates][2 * kStates];
  for (int i = 0; i < kStates; ++i) {
    for (int j = 0; j < kStates; ++j) {
      const double identity = i == j ? 1.0 : 0.0;
      stepMatrix[i][j] = identity + d * a[i][j];
      work[i][j] = identity - d * a[i][j];
      work[i][kStates + j] = identity;
    }
  }
  for (int i = 0; i < kStates; ++i) {
    int p = i;
    if (i < kStates - 1) {
      for (int r = i + 1; r < kStates; ++r) {
        if (std::fabs(work[r][i]) > std::fabs(work[p][i])) p = r;
      }
    }
    if (p != i) std::swap(work[p], work[i]);
    const double inv = 1.0 / work[i][i];
    for (int j = 0; j < 2 * kStates; ++j) work[i][j] *= inv;
    for (int r = 0; r < kStates; ++r) {
      const double f = work[r][i];
      if (r == i || f == 0.0) continue;
      for (int j = 0; j < 2 * kStates; ++j) work[r][j] -= work[i][j] * f;
    }
  }
  for (int i = 0; i < kStates; ++i) {
    for (int j = 0; j < kStates; ++j) solveMatrix[i][j] = work[i][kStates + j];
  }
  inputCoef = d * v;
}

void DiodeLadder::advance(double inputStart, double inputEnd) {
  std::array<double, kStates> rhs;
  for (int i = 0; i < kStates; ++i) {
    double s = 0.0;
    for (int j = 0; j < kStates; ++j) s += stepMatrix[i][j] * states[j];
    rhs[i] = s;
  }
  rhs[0] += (inputStart + inputEnd) * inputCoef;
  for (int i = 0; i < kStates; ++i) {
    double s = 0.0;
    for (int j = 0; j < kStates; ++j) s += solveMatrix[i][j] * rhs[j];
    states[i] = std::clamp(s, -kStateLimit, kStateLimit);
  }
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
