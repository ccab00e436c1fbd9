// Per-call oscillator set-up: pitches, table rows, muting, base increments and mix levels.
#include "engine/voice/oscillator.h"

#include <algorithm>

#include "engine/param_table.h"
#include "engine/value_tables.h"

namespace vey::tv {

double glideOffset(double glidePitch, std::int32_t note) {
  if (glidePitch == note) return -0.0;  // what the rule below gives at d = 0: ceil(-1e-9) is -0
  const double d = glidePitch - note;
  // The 1e-9 keeps a distance already on a whole step from being pushed to the next one by
  // floating-point error. A glide pitch of 60.1 over note 60 is 1.07 steps away, so it rounds up
  // to 2 steps, 0.1875 semitones.
  const double offset = std::ceil(std::fabs(d) / kGlideStep - 0.000000001) * kGlideStep;
  return d < 0.0 ? -offset : offset;
}

// 128 steps make 1200 cents, a ratio of 2.
double pitchStepRatio(std::int32_t steps) { return std::exp2(steps * kPitchStepCents / 1200.0); }

std::int32_t bendSteps(double bendSemitones) {
  // Two semitones are 21.33 steps and give 21; minus two give -21.
  return static_cast<std::int32_t>(std::trunc(bendSemitones * 100.0 / kPitchStepCents));
}

StepRatios staticRatios(const OscCall& call, std::int32_t c12, std::int32_t c2) {
  return {pitchStepRatio(call.bendSteps + c12), pitchStepRatio(call.bendSteps + c12 + c2)};
}

OscIncrements staticIncrements(const OscCall& call, StepRatios r) {
  // The sub increment derives from osc1's quantized one, so the two advance in an exact 1:1 or 1:2
  // relation; osc2 is not quantized.
  const double osc1 = quantizeOsc1Increment(call.base1 * r.osc1);
  return {osc1, osc1 * call.octaveFactor, call.base2 * r.osc2};
}

OscIncrements staticIncrements(const OscCall& call, std::int32_t c12, std::int32_t c2) {
  return staticIncrements(call, staticRatios(call, c12, c2));
}

namespace {

// Cycles per frame: pitch 69 is 440 Hz, and each 12 semitones double it.
double baseIncrement(double pitch, double sampleRate) { return std::exp2((pitch - 69.0) / 12.0) * 440.0 / sampleRate; }

// std::lround to int32, without the library call for the pitches a voice plays: below 2^30 the
// truncation and the remainder x - t are exact.
std::int32_t roundedNote(double x) {
  // The negated comparison also sends NaN here, away from the cast below, which would be undefined
  // for it.
  if (!(std::fabs(x) < 1073741824.0)) return static_cast<std::int32_t>(std::lround(x));
  const auto t = static_cast<std::int32_t>(x);
  const double r = x - t;
  // Halves round away from zero, as lround does: 2.5 gives 3 and -2.5 gives -3.
  return t + (r >= 0.5 ? 1 : 0) - (r <= -0.5 ? 1 : 0);
}

// osc2's pitch, rows and muting from the pitch it is based on (osc1's when it tracks the key).
void setOsc2(OscCall& c, double base, const std::int32_t* params, double bendSemitones, double sampleRate,
             const WaveTableSet& tables) {
  c.pitch2 = FineCentTable[params[param::kOsc2Fine]] / 100.0 + (Osc2SemitoneTable[params[param::kOsc2Pitch]] + base);
  c.base2 = baseIncrement(c.pitch2, sampleRate);
  // The bend counts towards the table row and muting but stays out of base2, since the step ratios
  // apply it later.
  c.note2 = roundedNote(c.pitch2 + bendSemitones);
  c.osc2Row = std::clamp(c.note2, 0, 127);
  c.osc2Muted = c.note2 > 127 && c.osc2Shape != 4;
  c.osc2Saw = &tables.saw[c.osc2Row];
  c.osc2Tri = &tables.triangle[c.osc2Row];
}

}  // namespace

OscCall sharedOscillators(const std::int32_t* params, double bendSemitones, double sampleRate,
                          const WaveTableSet& tables) {
  OscCall c{};
  c.fineTune = FineCentTable[params[param::kOscFineTune]] / 100.0;
  c.osc1Shape = params[param::kOsc1Shape];
  c.osc2Shape = params[param::kOsc2Shape];
  // With key tracking on, osc2's pitch, row and table pointers stay zero until completeOscillators
  // fills them.
  if (params[param::kOsc2KbdTrack] != 1) setOsc2(c, c.fineTune + 57.0, params, bendSemitones, sampleRate, tables);

  c.bendSteps = bendSteps(bendSemitones);
  c.bendRatio = pitchStepRatio(c.bendSteps);
  c.octaveFactor = params[param::kSubOctave] == 1 ? 0.5 : 1.0;
  c.pulseWidth = clampPulseWidth(params[param::kOscPulseWidth] / 254.0);

  const std::int32_t subGain = params[param::kSubGain];
  c.subOn = subGain > 0;
  c.subCode = SubShapeTable[params[param::kSubShape] & 3];
  c.subFrac = c.subOn ? subGain / (32.0 + subGain) : 0.0;
  const double m = params[param::kOscMix] / 127.0;
  // The shared divisor makes the two levels sum to 1 and keeps osc1 to osc2 at (1 - m) : m
  // whatever the sub takes. With m = 0.5 and subFrac = 0.5 the levels are 2/3 and 1/3, and blend
  // halves the 2/3, so osc1, sub and osc2 get a third each.
  c.osc1Level = (1.0 - m) / (1.0 - m * c.subFrac);
  c.osc2Level = m * (1.0 - c.subFrac) / (1.0 - m * c.subFrac);
  return c;
}

void completeOscillators(OscCall& c, const OscInputs& in, const std::int32_t* params, const WaveTableSet& tables) {
  c.glideOffset = glideOffset(in.glidePitch, in.note);
  c.pitch1 = params[param::kOscKeyShift] + (in.note + c.glideOffset) + c.fineTune + in.detune;
  c.base1 = baseIncrement(c.pitch1, in.sampleRate);
  // Needs pitch1 from above, through which osc2 follows key shift, glide and detune.
  if (params[param::kOsc2KbdTrack] == 1) setOsc2(c, c.pitch1, params, in.bendSemitones, in.sampleRate, tables);

  c.note1 = roundedNote(c.pitch1 + in.bendSemitones);
  c.osc1Row = std::clamp(c.note1, 0, 127);
  c.subRow = std::clamp(params[param::kSubOctave] == 1 ? c.note1 - 12 : c.note1, 0, 127);
  c.osc1Muted = c.note1 > 127;
  c.osc1Saw = &tables.saw[c.osc1Row];
  c.osc1Tri = &tables.triangle[c.osc1Row];
  c.subSaw = &tables.saw[c.subRow];
  c.subTri = &tables.triangle[c.subRow];
}

// The result points into tables, which must outlive it.
OscCall setupOscillators(const OscInputs& in, const std::int32_t* params, const WaveTableSet& tables) {
  OscCall c = sharedOscillators(params, in.bendSemitones, in.sampleRate, tables);
  completeOscillators(c, in, params, tables);
  return c;
}

}  // namespace vey::tv
