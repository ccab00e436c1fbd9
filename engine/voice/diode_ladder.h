// The diode-ladder low-pass (filter type LPDL): a linear five-state ladder model discretised with the
// bilinear transform at twice the sample rate, with a tanh on the input and on the resonance feedback.
// Cutoff and resonance reach the model through the calibration tables of diode_ladder_tables.h.
#pragma once

#include <array>
#include <cstdint>

namespace vey::tv {

// Where a (cutoff, resonance) pair falls in the calibration tables.
struct LadderTablePos {
  std::int32_t column;
  double columnFrac;  // up to 1.75 above cutoff 124: the geometric lookup extrapolates there
  std::int32_t row;
  double rowFrac;
};

// Table position of a cutoff (0..127 parameter units, clamped) and a resonance (0..127).
LadderTablePos ladderTablePos(double cutoff, std::int32_t res);

// Interpolated table value: geometric (log-linear, unclamped fraction) or linear (held at the last
// column) along the cutoff, then linear across the two resonance rows.
double interpLadderTable(const LadderTablePos& pos, const std::array<float, 288>& table, bool geometric);

// The logarithms of the coupling-rate table that the update interpolates (288 entries).
const double* diodeCoefficientLogs();

// The [7/6] Padé approximant of tanh, exactly +-1 once x^2 exceeds 24.7.
double padeTanh(double x);

struct DiodeLadder {
  static constexpr int kStates = 5;
  using Matrix = std::array<std::array<double, kStates>, kStates>;

  std::array<double, kStates> states{};  // x0..x3 ladder stages, x4 the 100 Hz low-pass of x3
  double prevInput = 0.0;                // shaped input of the previous frame
  double outputScale = 1.0;              // k
  double cachedCoef = -1.0;              // v the matrices were built with
  double cachedFeedback = -1.0;          // g the matrices were built with
  double inputCoef = 0.0;                // D * v
  double cachedCutoff = -1e9;
  std::int32_t cachedRes = -1;
  double cachedRate = 0.0;               // sample rate the matrices were built for (0: none)
  Matrix stepMatrix{};                   // I + D*A
  Matrix solveMatrix{};                  // (I - D*A)^-1
  Matrix solveColumns{};                 // the same by columns, for the per-frame solve

  // Recomputes the output scale and, when v or g moved (or the rate changed), the matrices.
  void update(double cutoff, std::int32_t res, double sampleRate);
  // update without the rebuild: true, with the v and g to rebuild for, when the matrices are due.
  bool updateCoefficients(double cutoff, std::int32_t res, double sampleRate, double& v, double& g);
  // One output frame: two model steps at twice the rate.
  double tick(double input);
  // Filter reset: states cleared, coefficients and caches kept.
  void clearStates();
  // After a sample-rate change: the next update rebuilds everything for the new rate.
  void invalidate();

  // The matrices and input coefficient for coupling rate v and feedback g (update calls it when they
  // moved; the cache fields stay as they are).
  void rebuild(double v, double g, double sampleRate);

  // Constants of the model, shared with the rebuild in lanes.
  static constexpr double kDcBlockOmega = 628.3185307179587;  // 2 pi x 100 Hz
  // Largest coupling per model step below 44.1 kHz. The saturated feedback acts one frame late, and
  // with high resonance it starts to oscillate into the state clamp once v * D passes about 0.6, which
  // only happens below 44.1 kHz at the top cutoffs. From 44.1 kHz up the filter runs unlimited, so the
  // rates nearly every session uses sound exactly as the calibration gives them.
  static constexpr double kMaxCouplingStep = 0.55;
  static constexpr double kLimitBelowRate = 44100.0;

 private:
  void advance(double inputStart, double inputEnd);
};

}  // namespace vey::tv
