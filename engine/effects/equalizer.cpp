// The equalizer's per-call design and its frame loop.
#include "engine/effects/equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/param_table.h"

namespace vey::tv {

namespace {

// The coefficients of 1 + c1 z^-1 + c2 z^-2 for a pole or zero pair of damping zeta at w.
void matchedPair(double zeta, double w, double& c1, double& c2) {
  // The pair's radius; its square is the product of the two roots whether they are complex or
  // real. Above zeta 1 the roots are real and cosh replaces cos, whose square root would be of a
  // negative number.
  const double radius = std::exp(-zeta * w);
  c1 = zeta <= 1.0 ? -2.0 * radius * std::cos(w * std::sqrt(1.0 - zeta * zeta))
                   : -2.0 * radius * std::cosh(w * std::sqrt(zeta * zeta - 1.0));
  c2 = radius * radius;
}

// |1 + c1 z + c2 z^2| at z = e^(-iw).
double magnitudeAt(double c1, double c2, double w) {
  const double re = 1.0 + c1 * std::cos(w) + c2 * std::cos(2.0 * w);
  const double im = -(c1 * std::sin(w) + c2 * std::sin(2.0 * w));
  return std::hypot(re, im);
}

}  // namespace

void designPeaking(BiquadCoef& coef, double f, double q, double g, double rate) {
  // The cap keeps the centre below Nyquist at low rates: 16000 Hz at a rate of 22050 is designed
  // at 10804.5 Hz.
  const double w = 2.0 * std::numbers::pi * std::min(0.49 * rate, f) / rate;
  matchedPair(1.0 / (2.0 * q), w, coef.a1, coef.a2);
  double za = 0.0, zb = 0.0;
  matchedPair(1.0 / ((q / g) * 2.0), w, za, zb);
  // Scaling by the ratio of the two magnitudes makes the response at w exactly g.
  const double k = g * magnitudeAt(coef.a1, coef.a2, w) / magnitudeAt(za, zb, w);
  coef.b0 = k;
  coef.b1 = za * k;
  coef.b2 = zb * k;
}

void Equalizer::reset() {
  zeroAll(peakState);
  tone[0].clear();
  tone[1].clear();
}

void Equalizer::process(float* left, float* right, int frames, const std::int32_t* params) {
  const int level = params[param::kEqLevel];
  const bool peaking = level != 64;
  if (isSilentBlock(left, right, frames)) {
    // The peaking state counts only while that section runs; at level 64 nothing would drain it,
    // and it would keep the equalizer awake.
    const bool tail = (peaking && !allSettled(peakState)) || !isSettled(tone[0].prevIn) ||
                      !isSettled(tone[0].prevOut) || !isSettled(tone[1].prevIn) ||
                      !isSettled(tone[1].prevOut);
    if (!tail) {
      reset();
      return;
    }
  }
  const double g = std::pow(10.0, (level - 64) * 50.0 / 127.0 / 20.0);
  double q = std::exp2((params[param::kEqQ] - 64) / 38.16) * 3.18;
  // Narrowing the poles by g makes a cut the inverse of the boost of the same size: its zeros get
  // damping 1 / (2q), which are the boost's poles.
  if (g < 1.0) q *= g;
  const double f = 50.0 * std::pow(320.0, params[param::kEqFreq] / 127.0);
  // Designed anew on each call that is not idle, so parameter and rate changes need no separate
  // update.
  designPeaking(peakCoef, f, q, g, sampleRate);
  const int t = params[param::kEqTone];
  const double corner = EqToneTable[clampIndex(t, 0, 127)];
  for (ToneFilter& tf : tone) tf.setCorner(corner, sampleRate, t > 64);
  float* io[2] = {left, right};
  for (int i = 0; i < frames; ++i) {
    double x[2] = {io[0][i], io[1][i]};
    if (peaking)
      for (int ch = 0; ch < 2; ++ch) x[ch] = runBiquad(peakCoef, peakState[ch], x[ch]);
    for (int ch = 0; ch < 2; ++ch) io[ch][i] = static_cast<float>(tone[ch].step(x[ch]));
  }
}

}  // namespace vey::tv
