// Per-call oscillator set-up: pitches, table rows, muting, base increments and mix levels.
#include "engine/voice/oscillator.h"

#include <algorithm>

#include "engine/param_table.h"
#include "engine/value_tables.h"

namespace vey::tv {

double glideOffset(double glidePitch, std::int32_t note) {
  const double d = glidePitch - note;
  const double offset = std::ceil(std::fabs(d) / kGlideStep - 0.000000001) * kGlideStep;
  return d < 0.0 ? -offset : offset;
}

double pitchStepRatio(std::int32_t steps) { return std::exp2(steps * kPitchStepCents / 1200.0); }

std::int32_t bendSteps(double bendSemitones) {
  return static_cast<std::int32_t>(std::trunc(bendSemitones * 100.0 / kPitchStepCents));
}

OscIncrements staticIncrements(const OscCall& call, std::int32_t c12, std::int32_t c2) {
  const double r1 = pitchStepRatio(call.bendSteps + c12);
  const double r2 = pitchStepRatio(call.bendSteps + c12 + c2);
  const double osc1 = quantizeOsc1Increment(call.base1 * r1);
  return {osc1, osc1 * call.octaveFactor, call.base2 * r2};
}

OscCall setupOscillators(const OscInputs& in, const std::int32_t* params, const WaveTableSet& tables) {
  OscCall c{};
  c.fineTune = FineCentTable[params[param::kOscFineTune]] / 100.0;
  c.glideOffset = glideOffset(in.glidePitch, in.note);
  c.pitch1 = params[param::kOscKeyShift] + (in.note + c.glideOffset) + c.fineTune + in.detune;
  const double base2 = params[param::kOsc2KbdTrack] == 1 ? c.pitch1 : c.fineTune + 57.0;
  c.pitch2 = FineCentTable[params[param::kOsc2Fine]] / 100.0 + (Osc2SemitoneTable[params[param::kOsc2Pitch]] + base2);
  c.base1 = std::exp2((c.pitch1 - 69.0) / 12.0) * 440.0 / in.sampleRate;
  c.base2 = std::exp2((c.pitch2 - 69.0) / 12.0) * 440.0 / in.sampleRate;

  const bool subOctave = params[param::kSubOctave] == 1;
  c.note1 = static_cast<std::int32_t>(std::lround(c.pitch1 + in.bendSemitones));
  c.note2 = static_cast<std::int32_t>(std::lround(c.pitch2 + in.bendSemitones));
  c.osc1Row = std::clamp(c.note1, 0, 127);
  c.osc2Row = std::clamp(c.note2, 0, 127);
  c.subRow = std::clamp(subOctave ? c.note1 - 12 : c.note1, 0, 127);
  c.osc1Shape = params[param::kOsc1Shape];
  c.osc2Shape = params[param::kOsc2Shape];
  c.osc1Muted = c.note1 > 127;
  c.osc2Muted = c.note2 > 127 && c.osc2Shape != 4;

  c.bendSteps = bendSteps(in.bendSemitones);
  c.bendRatio = pitchStepRatio(c.bendSteps);
  c.octaveFactor = subOctave ? 0.5 : 1.0;
  c.pulseWidth = clampPulseWidth(params[param::kOscPulseWidth] / 254.0);

  const std::int32_t subGain = params[param::kSubGain];
  c.subOn = subGain > 0;
  c.subCode = SubShapeTable[params[param::kSubShape] & 3];
  c.subFrac = c.subOn ? subGain / (32.0 + subGain) : 0.0;
  const double m = params[param::kOscMix] / 127.0;
  c.osc1Level = (1.0 - m) / (1.0 - m * c.subFrac);
  c.osc2Level = m * (1.0 - c.subFrac) / (1.0 - m * c.subFrac);

  c.osc1Saw = &tables.saw[c.osc1Row];
  c.osc1Tri = &tables.triangle[c.osc1Row];
  c.osc2Saw = &tables.saw[c.osc2Row];
  c.osc2Tri = &tables.triangle[c.osc2Row];
  c.subSaw = &tables.saw[c.subRow];
  c.subTri = &tables.triangle[c.subRow];
  return c;
}

}  // namespace vey::tv
