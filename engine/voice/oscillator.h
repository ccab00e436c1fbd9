// The voice's oscillators: osc1, osc2 (or noise) and the sub oscillator. Per renderer call the pitches,
// table rows, muting, increments, pulse width and mix levels are worked out once (OscCall); per frame
// the reads below run in the order osc2, osc1, sub, then the phases advance in the order osc1, sub, osc2.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/tables/wave_tables.h"
#include "engine/voice/force_inline.h"

namespace vey::tv {

enum class OscShape : std::int32_t { Sine = 0, Saw = 1, Pulse = 2, Triangle = 3 };

// sub_shape (masked with 3) to the shape it plays: sine, triangle, saw, square (a pulse of width 0.5).
inline constexpr std::array<std::int32_t, 4> SubShapeTable = {0, 3, 1, 2};

inline constexpr double kPitchStepCents = 9.375;  // bend and LFO pitch steps: 1/128 octave
inline constexpr double kGlideStep = 0.09375;     // glide offsets move in steps of the same size
inline constexpr double kNoiseLevel = 0.65039;
inline constexpr std::uint32_t kNoiseSeed = 461422;
inline constexpr double kMinPulseWidth = 1.25 / 254.0;
inline constexpr double kMaxPulseWidth = 252.625 / 254.0;

// Glide distance from the note rounded up, away from the note, to whole glide steps.
double glideOffset(double glidePitch, std::int32_t note);
// Frequency ratio of a number of 9.375-cent steps.
double pitchStepRatio(std::int32_t steps);
// Bend in whole 9.375-cent steps, truncated toward zero.
std::int32_t bendSteps(double bendSemitones);
// osc1's increment truncated toward zero to a multiple of 2^-27 cycles.
VEY_FORCE_INLINE double quantizeOsc1Increment(double inc) {
  return double(static_cast<std::int64_t>(inc * 134217728.0)) * (1.0 / 134217728.0);
}
inline double clampPulseWidth(double w) { return w < kMinPulseWidth ? kMinPulseWidth : (w > kMaxPulseWidth ? kMaxPulseWidth : w); }

// A phase after an advance, brought back into [0, 1).
VEY_FORCE_INLINE double wrapPhase(double v) { return (v >= 0.0 && v < 1.0) ? v : v - std::floor(v); }

// Cubic read of a table at phase p in [0, 1], evaluated in single precision.
VEY_FORCE_INLINE float readCubicF(const WaveTable& t, double p) {
  const double x = t.size * p;
  const std::uint32_t i = static_cast<std::uint32_t>(x);
  const float f = static_cast<float>(x - i);
  const CubicSegment& s = t.segments[i];
  return ((s.c3 * f + s.c2) * f + s.c1) * f + s.y;
}
VEY_FORCE_INLINE double readCubic(const WaveTable& t, double p) { return readCubicF(t, p); }

// Difference of two band-limited saws offset by the width w.
VEY_FORCE_INLINE double readPulse(const WaveTable& saw, double p, double w) {
  double q = p + w;
  if (q >= 1.0) q -= 1.0;
  return double(readCubicF(saw, p) - readCubicF(saw, q)) * 0.5;
}

// sin(2 pi p) by its Taylor series through x^11 on an argument folded into 0..pi/2.
VEY_FORCE_INLINE double readSine(double p) {
  const double u = std::fabs(p - 0.5);
  const double x = 6.283185307179586 * std::fmin(u, 0.5 - u);
  const double x2 = x * x;
  const double s = x * (1.0 + x2 * (-0.16666666666666666 +
                                    x2 * (0.008333333333333333 +
                                          x2 * (-0.0001984126984126984 +
                                                x2 * (2.7557319223985893e-6 + x2 * -2.505210838544172e-8)))));
  return p < 0.5 ? std::fabs(s) : -std::fabs(s);
}

// One step of the 20-bit noise register (taps 12, 17, 18, 19).
VEY_FORCE_INLINE double nextNoise(std::uint32_t& state) {
  const std::uint32_t x = state;
  const std::uint32_t bit = ((x >> 12) ^ (x >> 17) ^ (x >> 18) ^ (x >> 19)) & 1u;
  state = (x & 0x7FFFFu) * 2u + bit;
  return bit ? kNoiseLevel : -kNoiseLevel;
}

// The read of shape `shape` (an OscShape code) from a row's tables at phase p with pulse width w.
VEY_FORCE_INLINE double readShape(std::int32_t shape, const WaveTable& saw, const WaveTable& tri, double p, double w) {
  switch (shape) {
    case 0: return readSine(p);
    case 2: return readPulse(saw, p, w);
    case 3: return readCubic(tri, p);
    default: return readCubic(saw, p);
  }
}

// Inputs of a call's oscillator set-up, all read from the voice and the renderer's arguments.
struct OscInputs {
  std::int32_t note = 0;
  double glidePitch = 0.0;
  double detune = 0.0;  // unison detune, semitones
  double sampleRate = 44100.0;
  double bendSemitones = 0.0;
};

// Everything the oscillators need that stays fixed for a renderer call.
struct OscCall {
  double fineTune;
  double glideOffset;
  double pitch1;
  double pitch2;
  std::int32_t note1;
  std::int32_t note2;
  std::int32_t osc1Row;
  std::int32_t osc2Row;
  std::int32_t subRow;
  bool osc1Muted;
  bool osc2Muted;
  std::int32_t bendSteps;
  double bendRatio;
  double base1;  // B1, cycles per frame before bend and LFO steps
  double base2;  // B2
  std::int32_t osc1Shape;
  std::int32_t osc2Shape;  // 1..3 an OscShape, 4 noise
  std::int32_t subCode;    // OscShape of the sub oscillator
  bool subOn;
  double octaveFactor;
  double pulseWidth;  // per call; the modulated classes use their per-frame widths
  double subFrac;
  double osc1Level;
  double osc2Level;
  const WaveTable* osc1Saw;
  const WaveTable* osc1Tri;
  const WaveTable* osc2Saw;
  const WaveTable* osc2Tri;
  const WaveTable* subSaw;
  const WaveTable* subTri;

  // osc2 at its phase (noise steps the register whatever the phase); 0 while muted.
  VEY_FORCE_INLINE double osc2(double phase, std::uint32_t& noise, double width) const {
    if (osc2Shape == 4) return nextNoise(noise);
    if (osc2Muted) return 0.0;
    return readShape(osc2Shape, *osc2Saw, *osc2Tri, phase, width);
  }
  VEY_FORCE_INLINE double osc1(double phase, double width) const {
    return osc1Muted ? 0.0 : readShape(osc1Shape, *osc1Saw, *osc1Tri, phase, width);
  }
  VEY_FORCE_INLINE double sub(double phase) const {
    return (osc1Muted || !subOn) ? 0.0 : readShape(subCode, *subSaw, *subTri, phase, 0.5);
  }
  // Blend of osc1 and the sub oscillator.
  VEY_FORCE_INLINE double blend(double o1, double s) const { return subOn ? o1 * (1.0 - subFrac) + s * subFrac : o1; }
};

// The call's pitches, rows, muting, base increments, shapes, pulse width and levels.
OscCall setupOscillators(const OscInputs& in, const std::int32_t* params, const WaveTableSet& tables);
// The same in two parts: what depends only on the patch, the bend, the rate and the tables (alike for
// every voice of a call; osc2's pitch and rows too while it does not track the key), then the rest
// from the voice's note, glide and detune on top of it.
OscCall sharedOscillators(const std::int32_t* params, double bendSemitones, double sampleRate,
                          const WaveTableSet& tables);
// The voice's part: c holds the shared part and receives the rest.
void completeOscillators(OscCall& c, const OscInputs& in, const std::int32_t* params, const WaveTableSet& tables);

// Increments of the Static class from the LFO pitch-step sums c12 (osc1+2) and c2 (osc2).
struct OscIncrements {
  double osc1;
  double sub;
  double osc2;
};
OscIncrements staticIncrements(const OscCall& call, std::int32_t c12, std::int32_t c2);
// The two frequency ratios of those increments (bend plus steps), alike for every voice of a call,
// and the increments of one voice from them.
struct StepRatios {
  double osc1;
  double osc2;
};
StepRatios staticRatios(const OscCall& call, std::int32_t c12, std::int32_t c2);
OscIncrements staticIncrements(const OscCall& call, StepRatios r);

// The three phase advances of a frame, in the order osc1, sub, osc2.
VEY_FORCE_INLINE void advancePhases(double& osc1, double& sub, double& osc2, const OscIncrements& inc) {
  osc1 = wrapPhase(osc1 + inc.osc1);
  sub = wrapPhase(sub + inc.sub);
  osc2 = wrapPhase(osc2 + inc.osc2);
}

}  // namespace vey::tv
