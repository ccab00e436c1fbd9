// The effect unit's dispatch, idle rule and the kinds DECI, RM, COMP and PH1-PH4; the three
// distortions live in distortion.cpp.
#include "engine/effects/effect_unit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/param_table.h"

namespace vey::tv {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The clamp also keeps DECI's hold length, ctrl1 + 1, between 1 and 128, so its modulo never
// divides by zero.
int ctrl(const std::int32_t* params, int id) { return clampIndex(params[id], 0, 127); }

// Multiplies both channels by one shared sine. The level m blends that sine with unity gain: 0
// leaves the input unchanged, 127 gives the bare product, and m = 0.5 would swing the gain between
// 0 and 1.
void processRing(EffectUnit& u, float* left, float* right, int frames, const std::int32_t* params) {
  const double inc = ringModFrequency(ctrl(params, param::kEffectCtrl1)) / u.sampleRate;
  const double m = params[param::kEffectLevel] / 127.0;
  for (int i = 0; i < frames; ++i) {
    const double s = std::sin(kTwoPi * u.rmPhase);
    u.rmPhase = frac(u.rmPhase + inc);
    const double gain = m * s + (1.0 - m);
    left[i] = static_cast<float>(left[i] * gain);
    right[i] = static_cast<float>(right[i] * gain);
  }
}

}  // namespace

// Equal control steps multiply the frequency by an equal ratio: 0 gives 1 Hz, 64 about 93 Hz and
// 127 gives 8000 Hz.
double ringModFrequency(int ctrl1) { return std::pow(8000.0, ctrl1 / 127.0); }

void EffectUnit::reset() {
  // The whole record is overwritten by a default one, so whatever must survive is copied out
  // first. A new field that holds set-up rather than state has to be saved here too, as the sample
  // rate is.
  const BiquadCoef hp = hpCoef, lp = lpCoef;
  const double rate = sampleRate;
  *this = EffectUnit{};
  hpCoef = hp;
  lpCoef = lp;
  sampleRate = rate;
}

void EffectUnit::process(float* left, float* right, int frames, const std::int32_t* params) {
  const int kind = params[param::kEffectType];
  // The idle test runs only on silent input. When it returns true the buffers stay as they are;
  // when it returns false the kind still runs, so its tail can ring out.
  if (isSilentBlock(left, right, frames) && settleIfIdle(kind, frames, params)) return;
  switch (kind) {
    case kEffectAd1: processAd1(left, right, frames, params); break;
    case kEffectAd2:
    case kEffectDd: processAd2Dd(left, right, frames, params); break;
    case kEffectDeci: processDeci(left, right, frames, params); break;
    case kEffectRm: processRing(*this, left, right, frames, params); break;
    case kEffectComp: processComp(left, right, frames, params); break;
    default: processPhaser(*this, left, right, frames, params); break;
  }
}

// Each case tests all its states before it clears any, so a false return leaves a ringing tail
// untouched.
bool EffectUnit::settleIfIdle(int kind, int frames, const std::int32_t* params) {
  switch (kind) {
    case kEffectAd1:
      if (!allSettled(hpState) || !allSettled(lpState) || !allSettled(ad1Bias) || !allSettled(ad1Dc))
        return false;
      zeroAll(hpState), zeroAll(lpState), zeroAll(ad1Bias), zeroAll(ad1Dc);
      return true;
    case kEffectAd2:
    case kEffectDd:
      if (!allSettled(hpState) || !allSettled(lpState)) return false;
      zeroAll(hpState), zeroAll(lpState);
      return true;
    case kEffectDeci:
      if (!allSettled(deciHeld) || !allSettled(deciPrevHeld) || !allSettled(lastOut)) return false;
      zeroAll(deciHeld), zeroAll(deciPrevHeld), zeroAll(lastOut);
      // The hold grid keeps running through silence.
      deciCount = (deciCount + frames) % (ctrl(params, param::kEffectCtrl1) + 1);
      return true;
    case kEffectRm:
      // The modulator keeps its place in time through silence.
      rmPhase = frac(rmPhase + frames * ringModFrequency(ctrl(params, param::kEffectCtrl1)) / sampleRate);
      return true;
    case kEffectComp:
      if (!allSettled(compEnv)) return false;
      zeroAll(compEnv);
      return true;
    default:
      if (!allSettled(phaserState) || !allSettled(lastOut)) return false;
      // The sweep position and direction are not cleared, so the phaser resumes its sweep where it
      // stopped.
      zeroAll(phaserState), zeroAll(lastOut);
      return true;
  }
}

// Sample-and-hold with a coarse quantiser: a sample is captured when deciCount is 0 and repeated
// for ctrl1 + 1 frames, then smoothed and mixed with the input.
void EffectUnit::processDeci(float* left, float* right, int frames, const std::int32_t* params) {
  const int c1 = ctrl(params, param::kEffectCtrl1);
  const int c2 = ctrl(params, param::kEffectCtrl2);
  const int level = params[param::kEffectLevel];
  const int hold = c1 + 1;
  // The integer division gives 16 step sizes, each double the one before: ctrl2 0 to 7 gives
  // 0.00643 / 256, 64 to 71 gives 0.00643, and 120 to 127 gives 0.00643 * 128.
  const double q = 0.00643 * std::exp2(c2 / 8 - 8);
  // Level 127 is a special case because 127 / 128 would leave a trace of the dry signal.
  const double m = level >= 127 ? 1.0 : level * 0.0078125;
  // The smoother's corner is pi * 14016 / rate; below about 28.6 kHz it is held at 0.49 of the
  // rate, because at and past Nyquist the tangent turns negative and the smoother diverges.
  const double k = std::tan(std::min(44032.562632714544, 0.49 * std::numbers::pi * sampleRate) / sampleRate);
  // One-pole low-pass coefficients. 2a + b = 1, so a constant held value passes at unity gain.
  const double a = k / (1.0 + k);
  const double b = (1.0 - k) / (1.0 + k);
  float* io[2] = {left, right};
  for (int i = 0; i < frames; ++i) {
    // Rounding goes towards minus infinity: with q = 0.00643, an input of 0.001 is held as 0 but
    // -0.001 as -0.00643.
    if (deciCount == 0)
      for (int ch = 0; ch < 2; ++ch) deciHeld[ch] = q * std::floor(io[ch][i] / q);
    // The modulo also recovers a count left over from a longer hold: at 50 with hold now 4, it
    // becomes 51 % 4 = 3, and the next frame wraps to 0.
    deciCount = (deciCount + 1) % hold;
    for (int ch = 0; ch < 2; ++ch) {
      const double x = io[ch][i];
      double wet = deciHeld[ch];
      if (c1 >= 1) {
        wet = a * (deciHeld[ch] + deciPrevHeld[ch]) + b * lastOut[ch];
        deciPrevHeld[ch] = deciHeld[ch];
        lastOut[ch] = wet;
      }
      io[ch][i] = static_cast<float>(m * wet + (1.0 - m) * x);
    }
  }
}

// Finds the breakpoint segment and interpolates the logarithm of the time. For v = 40 the segment
// is 32 to 48 and f = 0.5, giving sqrt(0.004578 * 0.010796), about 0.00703 s. Values from 113 up
// keep i = 9, so i + 1 is still the last entry.
double compAttackTime(int v) {
  int i = 9;
  const int upper[9] = {9, 17, 25, 33, 49, 65, 81, 97, 113};
  for (int s = 0; s < 9; ++s)
    if (v < upper[s]) {
      i = s;
      break;
    }
  // The clamp holds values outside 0 to 127 at the first or last time instead of extrapolating.
  const double f = std::clamp((v - CompTimeBreaks[i]) / (CompTimeBreaks[i + 1] - CompTimeBreaks[i]), 0.0, 1.0);
  return std::exp((1.0 - f) * std::log(CompTimeTable[i]) + f * std::log(CompTimeTable[i + 1]));
}

void EffectUnit::processComp(float* left, float* right, int frames, const std::int32_t* params) {
  const double t = compAttackTime(params[param::kEffectCtrl2]);
  // The follower covers about 63 percent of a step in t seconds, and uses the same speed for
  // rising and falling levels.
  const double a = 1.0 - std::exp(-1.0 / (t * sampleRate));
  // Fourth power of the knee, which lies at -10 dB for ctrl1 0 and about -49.7 dB for 127. Being
  // above zero, it also keeps the divisor below from reaching zero when the envelope is empty.
  const double c = std::pow(10.0, -(10.0 + 0.3125 * params[param::kEffectCtrl1]) / 5.0);
  const double g = std::pow(10.0, 1.5 * (params[param::kEffectLevel] / 127.0 - 1.0));
  float* io[2] = {left, right};
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < 2; ++ch) {
      const double x = io[ch][i];
      compEnv[ch] += (std::fabs(x) - compEnv[ch]) * a;
      const double r = compEnv[ch] / 0.2604;
      const double r2 = r * r;
      // The fourth root makes a soft knee. Far below it the gain is constant, g / c^(1/4), which
      // is about 3.16 g at ctrl1 0; far above it the divisor is close to r, so the output level
      // hardly follows the input level.
      io[ch][i] = static_cast<float>(x * g / std::sqrt(std::sqrt(r2 * r2 + c)));
    }
}

void processPhaser(EffectUnit& u, float* left, float* right, int frames, const std::int32_t* params) {
  const int kind = params[param::kEffectType];
  // Kinds outside 6 to 9 fall to the nearest end of the table, so sections never exceeds the 12
  // states per channel.
  const int sections = PhaserStageTable[kind >= 10 ? 3 : (kind >= 7 ? kind - 6 : 0)];
  const double e = params[param::kEffectCtrl1] * 0.02625;
  const double lo = 2.32 - e, hi = 2.32 + e;
  const double rate = std::exp2((params[param::kEffectCtrl2] - 64) / 12.9);
  // Octaves per frame. A full cycle covers 4e octaves, so e cancels out and depth does not change
  // the cycle rate: ctrl2 64 gives 0.6418 cycles per second.
  const double f = rate * 4.0 * e * 0.6418 / u.sampleRate;
  const bool moves = e > 0.0 && !isSilentBlock(left, right, frames);
  const double up = std::exp2(f), down = std::exp2(-f);
  // The multiplier is stepped by a product per frame instead of an exponential. Recomputing it
  // here and at each reflection stops rounding error from building up.
  double m = std::exp2(u.sweepPos);
  // Feedback is 0 at level 64 and -0.99 at 0. Its size must stay below 1 for the loop to die away.
  const double k = (params[param::kEffectLevel] - 64) * 0.99 / 64.0;
  const double w = 799.8494896039613 / u.sampleRate;
  float* io[2] = {left, right};
  for (int i = 0; i < frames; ++i) {
    if (moves) {
      const double p = u.sweepPos + u.sweepDir * f;
      u.sweepPos = p;
      // A reflection lands inside [lo, hi] even when the depth just dropped far below the
      // position, so the sweep never bounces between the extremes.
      if (p > hi) {
        u.sweepDir = -1.0;
        u.sweepPos = std::max(lo, 2.0 * hi - p);
        m = std::exp2(u.sweepPos);
      } else if (p < lo && u.sweepDir < 0.0) {
        // Only a falling sweep reflects here. A rising one that starts below lo, such as position
        // 0 with a small depth, climbs into the range undisturbed.
        u.sweepDir = 1.0;
        u.sweepPos = std::min(hi, 2.0 * lo - p);
        m = std::exp2(u.sweepPos);
      } else {
        m *= u.sweepDir > 0.0 ? up : down;
      }
    }
    const double a = (w * m - 1.0) / (w * m + 1.0);
    for (int ch = 0; ch < 2; ++ch) {
      const double in = io[ch][i];
      double x = in + u.lastOut[ch] * k;
      double* z = u.phaserState[ch];
      for (int s = 0; s < sections; ++s) {
        // First-order all-pass with one state: it changes phase but not level, so the notches
        // appear only in the mix with the input below.
        const double y = a * x + z[s];
        z[s] = x - a * y;
        x = y;
      }
      u.lastOut[ch] = x;
      io[ch][i] = static_cast<float>((in + x) * 0.5);
    }
  }
}

}  // namespace vey::tv
