// AD1, AD2 and DD: a shaped sample per channel, then a fixed high-pass and a low-pass at
// effect_ctrl2, then the output level. There is no dry path.
#include "engine/effects/distortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/effects/effect_unit.h"
#include "engine/param_table.h"

namespace vey::tv {

// Shapes each sample through a nonlinear curve, then filters and scales it, in place and one
// channel after the other. AD1 runs two stages through the two curves filled here, which
// driveShape reads with cubic interpolation; AD2 and DD share one function, using a table lookup
// and a wave folder respectively. The three modes all pass through filterShaped, so
// setDistortionFilters must set the coefficients before the sample loop. Filter, bias and DC state
// lives in the EffectUnit and carries over from block to block.
DriveCurve driveCurve1;
DriveCurve driveCurve2;

namespace {

// Soft clipper u / (1 + |u/k|^b)^(1/b) over u = x / (1 - |x|), with one (b, k) pair per sign.
void fillDriveCurve(DriveCurve& curve, double negB, double negK, double posB, double posK) {
  // Indices 0 and 1024 stand for infinite input, where c would be 0 and the division fail; they
  // are filled in by hand after the loop.
  for (int j = 1; j <= 1023; ++j) {
    const double x = j / 1024.0 * 2.0 - 1.0;
    const double c = 1.0 - std::fabs(x);
    const double u = x / c;
    const double b = x < 0.0 ? negB : posB;
    const double k = x < 0.0 ? negK : posK;
    const double p = std::pow(std::fabs(u / k), b);
    curve[j].value = u / std::pow(1.0 + p, 1.0 / b);
    // The slope is per table cell: neighbouring entries lie 2^-9 apart in x, and 1 / c² is the
    // derivative of u.
    curve[j].slope = std::pow(1.0 + p, -1.0 - 1.0 / b) * std::exp2(-9.0) / (c * c);
  }
  curve[0] = {-negK, 0.0};
  // Entry 1025 repeats the limit so that driveShape can read i + 1 when i is 1024.
  curve[1024] = curve[1025] = {posK, 0.0};
}

// Filled while the module loads, before any engine can exist, and only read afterwards.
const bool kDriveCurvesReady = (initDriveCurve1(), initDriveCurve2(), true);

// The high-pass (corner fh, alpha = sin w / qh) and the low-pass at effect_ctrl2 shared by the
// three distortions.
void setDistortionFilters(EffectUnit& u, double fh, double qh, int ctrl2) {
  const double r = u.sampleRate;
  // The cap at 0.49 of the sample rate keeps the corner below Nyquist at low rates.
  double w = 2.0 * std::numbers::pi * std::min(0.49 * r, fh) / r;
  double alpha = std::sin(w) / qh;
  double o = (1.0 + std::cos(w)) / 2.0;
  u.hpCoef = {o / (1.0 + alpha), -2.0 * o / (1.0 + alpha), o / (1.0 + alpha),
              -2.0 * std::cos(w) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha)};
  // The corner rises exponentially from 400 Hz at 0 to 16000 Hz at 127, under the same cap.
  w = 2.0 * std::numbers::pi * std::min(0.49 * r, 400.0 * std::pow(40.0, ctrl2 / 127.0)) / r;
  alpha = std::sin(w) / 6.0;
  o = (1.0 - std::cos(w)) / 2.0;
  u.lpCoef = {o / (1.0 + alpha), 2.0 * o / (1.0 + alpha), o / (1.0 + alpha),
              -2.0 * std::cos(w) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha)};
}

double filterShaped(EffectUnit& u, int ch, double s) {
  // Runs the high-pass first, then the low-pass. Each call advances the channel's filter state, so
  // it must be made exactly once per sample.
  return runBiquad(u.lpCoef, u.lpState[ch], runBiquad(u.hpCoef, u.hpState[ch], s));
}

}  // namespace

void initDriveCurve1() { fillDriveCurve(driveCurve1, 1.89364943, 0.581142865, 1.58674746, 0.81459387); }
void initDriveCurve2() { fillDriveCurve(driveCurve2, 1.48562438, 0.856279228, 2.39715448, 1.26459138); }

double driveShape(const DriveCurve& curve, double x) {
  if (std::isnan(x)) x = 0.0;
  // An infinity would turn the next line into infinity over infinity, a NaN that cannot index the
  // table.
  x = std::clamp(x, -1e300, 1e300);
  // The inverse of the spacing used in fillDriveCurve: x = 1 maps to 768, the entry computed for u
  // = 1. Very large inputs round to 1024, which the extra last entry covers.
  const double p = (x / (std::fabs(x) + 1.0) + 1.0) * 512.0;
  const int i = std::clamp(static_cast<int>(p), 0, 1024);
  const double t = p - i;
  const double y0 = curve[i].value, m0 = curve[i].slope;
  const double y1 = curve[i + 1].value, m1 = curve[i + 1].slope;
  const double d = y1 - y0;
  // Cubic Hermite form: it meets y0 at t = 0 and y1 at t = 1 with slopes m0 and m1, so the curve
  // has no kinks between cells.
  return y0 + t * (m0 + t * (3.0 * d - 2.0 * m0 - m1 + t * (m0 + m1 - 2.0 * d)));
}

void EffectUnit::processAd1(float* left, float* right, int frames, const std::int32_t* params) {
  const int d = clampIndex(params[param::kEffectCtrl1], 0, 127);
  setDistortionFilters(*this, 96.2836231, 4.7437885, params[param::kEffectCtrl2]);
  // Level 127 gives a factor of 1, while level 0 still leaves 2/129 rather than silence.
  const double level = (params[param::kEffectLevel] + 2) / 129.0 * Ad1OutputTable[d];
  const double drive = Ad1DriveTable[d];
  // One-pole smoothing coefficient, about 0.0135 at 44100 Hz; deriving it from the sample rate
  // keeps the bias speed the same at other rates.
  const double beta = 1.0 - std::exp(-599.2015557125119 / sampleRate);
  const double k1 = std::tan(827.7475894916681 / sampleRate);
  const double k2 = std::tan(95.08122591745378 / sampleRate);
  // Coefficients of two first-order high-passes, with corners near 263 Hz and 30 Hz, that take out
  // the offset each curve adds.
  const double fb1 = (1.0 - k1) / (1.0 + k1), fb2 = (1.0 - k2) / (1.0 + k2);
  // The curves' outputs for silence, subtracted so that silence stays 0.
  const double rest1 = driveShape(driveCurve1, 0.724662338);
  const double rest2 = driveShape(driveCurve2, 0.233492458);
  float* io[2] = {left, right};
  for (int ch = 0; ch < 2; ++ch) {
    double& bias = ad1Bias[ch];
    double* dc = ad1Dc[ch];
    for (int i = 0; i < frames; ++i) {
      // The bias still holds the previous sample's result here; it follows the first stage's
      // output and is fed back negatively, shifting the working point as the signal grows.
      const double x1 = io[ch][i] * drive - 7.76408919 * bias + 0.724662338;
      const double y1 = driveShape(driveCurve1, x1) - rest1;
      bias += beta * (y1 - bias);
      const double h1 = (y1 - dc[0]) / (1.0 + k1) + dc[1] * fb1;
      // Each high-pass keeps its last input and last output, so they are stored only after h1 is
      // computed.
      dc[0] = y1;
      dc[1] = h1;
      const double y2 = driveShape(driveCurve2, 1.46001006 * h1 + 0.233492458) - rest2;
      const double h2 = (y2 - dc[2]) / (1.0 + k2) + dc[3] * fb2;
      dc[2] = y2;
      dc[3] = h2;
      io[ch][i] = static_cast<float>(level * filterShaped(*this, ch, h2));
    }
  }
}

void EffectUnit::processAd2Dd(float* left, float* right, int frames, const std::int32_t* params) {
  const int d = clampIndex(params[param::kEffectCtrl1], 0, 127);
  const bool ad2 = params[param::kEffectType] == kEffectAd2;
  setDistortionFilters(*this, 100.0, 4.58, params[param::kEffectCtrl2]);
  const double level = (params[param::kEffectLevel] + 2) / 129.0;
  double gain = 0.0, fold = 0.0;
  if (ad2) {
    // The gain table has an entry every 4 steps, interpolated in the logarithm. The last segment
    // spans only 3 steps, so 127 reaches entry 32 exactly; 10 lies halfway between entries 2 and
    // 3.
    const int i = std::min(31, static_cast<int>(d * 0.25));
    const double f = std::min(1.0, (d - 4 * i) / (d >= 124 ? 3.0 : 4.0));
    gain = std::exp((1.0 - f) * std::log(Ad2GainTable[i]) + f * std::log(Ad2GainTable[i + 1]));
  } else {
    // fold multiplies the shaped value later, so below the folding point the two cancel and the
    // overall gain is DdDriveTable[d].
    gain = DdDriveTable[d] / DdLevelTable[d];
    fold = DdLevelTable[d];
  }
  float* io[2] = {left, right};
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < frames; ++i) {
      const double v = io[ch][i] * gain;
      double s;
      if (ad2) {
        // A NaN reads the curve at 0 rather than indexing it.
        const double a = std::isnan(v) ? 0.0 : std::fabs(v) / 0.05;
        double m = kAd2Ceiling;
        // The table steps by 0.05, so it covers magnitudes below 10, and louder samples take the
        // ceiling. A value of 0.12 gives 2.4 and reads between entries 2 and 3.
        if (a < 200.0) {
          const int n = static_cast<int>(a);
          const float step = Ad2CurveTable[n + 1] - Ad2CurveTable[n];
          m = Ad2CurveTable[n] + (a - n) * step;
        }
        s = v < 0.0 ? -m : m;
      } else {
        // A triangle fold with period 4: 0.5 stays 0.5, 1.5 comes back to 0.5 and 2.5 reaches
        // -0.5. The sign of v is put back afterwards, so the shape is symmetric.
        double a = std::fabs(v) + 1.0;
        if (a >= 4.0) a = std::fmod(a, 4.0);
        const double w = a < 2.0 ? a - 1.0 : 3.0 - a;
        s = (v < 0.0 ? -w : w) * fold;
      }
      io[ch][i] = static_cast<float>(level * filterShaped(*this, ch, s));
    }
}

}  // namespace vey::tv
