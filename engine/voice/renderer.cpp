// The voice renderer's frame shared by all variants, the variant selection and the variant table.
#include "engine/voice/renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/osc_sections.h"

namespace vey::tv {

namespace {

constexpr std::uint64_t kGrid = 256;
constexpr int kDestOsc2 = 1;
constexpr int kDestOsc12 = 2;
constexpr int kDestFilter = 3;
constexpr int kDestAmp = 4;
constexpr int kDestPulseWidth = 5;
constexpr int kDestFm = 6;

struct LfoParams {
  std::int32_t dest;
  std::int32_t depth;
};

LfoParams lfoParams(const std::int32_t* params, int k) {
  return k == 0 ? LfoParams{params[param::kLfo1Dest], params[param::kLfo1Depth]}
                : LfoParams{params[param::kLfo2Dest], params[param::kLfo2Depth]};
}

bool lfoActive(const std::int32_t* params, const LfoBuffers& buffers, int k) {
  return buffers[k] != nullptr && lfoParams(params, k).depth > 0;
}

// The span the filter envelope sweeps from a key-tracked base: from lo, width hi - lo.
struct CutoffSpan {
  double lo;
  double width;
};
VEY_FORCE_INLINE CutoffSpan cutoffSpan(double base, double envRange) {
  const double lo = base - 2.1;
  const double hi = std::min(125.0, std::max(-2.0, base + envRange));
  return {lo, hi - lo};
}

// Filter cutoff of a frame from the envelope span and level, and the filter LFOs.
VEY_FORCE_INLINE double cutoffAt(CutoffSpan span, double level, const LfoRouteList& lfos, int i) {
  double c = span.lo + level * span.width;
  if (lfos.count > 0) {
    double s = 0.0;
    for (int r = 0; r < lfos.count; ++r) s += (lfos.routes[r].values[i] + 1.0) / 2.0 * lfos.routes[r].depthNorm;
    c = c + std::min(1.0, s) * std::max(0.0, 125.0 - c);
  }
  return c;
}

VEY_FORCE_INLINE double tablePosition(double c) {
  return c > 127.0 ? double(kLastCutoffCell) : std::max(0.0, c) * 32.0;
}

// resonance: the ladder's factor of res (VoiceFilter::ladderResonance), worked out once per call.
template <FilterFamily F>
VEY_FORCE_INLINE void filterLookup(VoiceFilter& f, double c, std::int32_t res, double resonance) {
  if constexpr (F == FilterFamily::Svf) {
    f.svfLookup(tablePosition(c));
  } else if constexpr (F == FilterFamily::DiodeLadder) {
    f.mode = 4;
    f.diode.update(c, res, f.sampleRate);  // takes the cutoff itself, not a table position
  } else {
    f.mode = 1;
    f.ladderLookupScaled(tablePosition(c), resonance);
  }
}

template <FilterFamily F>
VEY_FORCE_INLINE double filterStep(VoiceFilter& f, double in) {
  if constexpr (F == FilterFamily::Svf) {
    return f.svfStep(in);
  } else if constexpr (F == FilterFamily::DiodeLadder) {
    return f.diode.tick(in);  // the diode ladder has no output limiter
  } else {
    return f.ladderStep(in);
  }
}

// The frame of every variant; the oscillator section of the class and the filter family differ.
template <ModClass M, bool Stack, FilterFamily F>
void renderFrame(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                 std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                 const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp ramp,
                 double ampGain) {
  const LfoRoutes routes = buildLfoRoutes(params, lfoBuffers, lfoPitchSteps);
  const OscCall osc = setupOscillators({voice.note, voice.glidePitch, voice.detune, voice.sampleRate, bendSemitones},
                                       params, *voice.waveTables);
  DetuneStack::refreshRatios(voice, params[param::kOsc1Detune]);

  const double keyTrack =
      double(float(voice.note - 48) * FilterKeyTrackTable[params[param::kFilterKbdTrack]]) * 1.052;
  const double velScale =
      params[param::kFilterVelSwitch] != 0 ? double(VelocityCurveTable[voice.velocity]) : 1.0;
  const double envRange = (params[param::kFilterAmount] - 64) * 1.984 * velScale;

  voice.configureEnvelopes(params);

  const std::int32_t satParam = params[param::kFilterSat];
  const double sat = SaturationTable[satParam];
  const double dB = -15.0 * (params[param::kAmpVelSens] / 64.0) * (127 - voice.velocity) / 126.0;
  const double velGain = std::pow(10.0, dB / 20.0);
  DetuneStack::applySubOctave(voice, params[param::kSubOctave]);

  const std::int32_t res = params[param::kFilterRes];
  const double resonance = VoiceFilter::ladderResonance(res);
  VoiceFilter& filter = voice.filter;
  if constexpr (F == FilterFamily::Svf) {
    filter.mode = params[param::kFilterType];
    filter.svfResonance(res);
  }
  const LfoRouteList& filterLfos = routes[kDestFilter];
  const bool stillRamp = ramp.step == 0.0;
  const double stillBase = ramp.start + keyTrack;
  const bool constantCoef = stillRamp && filterLfos.count == 0 && voice.filterEnv.isSteady();
  const CutoffSpan stillSpan = cutoffSpan(stillBase, envRange);
  if (constantCoef) filterLookup<F>(filter, cutoffAt(stillSpan, voice.filterEnv.level, filterLfos, 0), res, resonance);
  if (frames <= 0) return;
  // An envelope that one step leaves as it is stays so for the whole call: nothing else moves it here.
  const bool filterEnvSteady = voice.filterEnv.isSteady();
  const bool ampEnvSteady = voice.ampEnv.isSteady();

  OscSection<M, Stack> oscs;
  oscs.prepare(voice, osc, routes, params, frames);
  const double ampScale = ampGain * 0.2 * velGain;
  const double panL = std::min(1.0, 1.0 - voice.pan);
  const double panR = std::min(1.0, 1.0 + voice.pan);
  const LfoRouteList& ampLfos = routes[kDestAmp];

  for (std::int32_t i = 0; i < frames; ++i) {
    const std::uint64_t pos = position + std::uint64_t(i);
    const double in = oscs.frame(voice, osc, i);

    if (!constantCoef) {
      if (!filterEnvSteady) voice.filterEnv.step();
      const CutoffSpan span = stillRamp ? stillSpan : cutoffSpan(ramp.start + i * ramp.step + keyTrack, envRange);
      filterLookup<F>(filter, cutoffAt(span, voice.filterEnv.level, filterLfos, i), res, resonance);
    }
    double y = filterStep<F>(filter, in);
    if constexpr (F != FilterFamily::DiodeLadder) y = filter.limit(y);
    if (satParam != 0) y = (1.0 + sat) * y / (1.0 + sat * std::fabs(y));

    if (!ampEnvSteady) voice.ampEnv.step();
    const double g = voice.smoothAmpGain(pos, blockLength);
    double lfoAmp = 1.0;
    for (int r = 0; r < ampLfos.count; ++r)
      lfoAmp *= 1.0 - ampLfos.routes[r].depthNorm * (1.0 - ampLfos.routes[r].values[i]) / 2.0;
    const double out = y * g * ampScale * lfoAmp;
    left[i] += float(out * panL);
    right[i] += float(out * panR);

    if (voice.ampEnv.state != EnvelopeState::Idle) {
      voice.tail = false;
    } else {
      // A finished voice renders silent frames up to the next grid point of the host block.
      const std::uint64_t next = pos + 1;
      if (next >= blockLength || next % kGrid == 0) {
        voice.tail = false;
        oscs.finish(voice, params, i + 1);
        return;
      }
      voice.tail = true;
    }
  }
  oscs.finish(voice, params, frames);
}

}  // namespace

LfoRoutes buildLfoRoutes(const std::int32_t* params, const LfoBuffers& lfoBuffers,
                         const LfoPitchSteps& lfoPitchSteps) {
  LfoRoutes routes{};
  for (int k = 0; k < 2; ++k) {
    if (!lfoActive(params, lfoBuffers, k)) continue;
    const LfoParams lfo = lfoParams(params, k);
    LfoRouteList& list = routes[std::clamp(lfo.dest, 1, 7)];
    list.routes[list.count++] = {lfoBuffers[k], lfoPitchSteps[k], lfo.depth, lfo.depth / 127.0};
  }
  return routes;
}

std::int32_t voiceRendererIndex(const std::int32_t* params, std::int32_t frames, const LfoBuffers& lfoBuffers,
                                const LfoPitchSteps& lfoPitchSteps) {
  bool crossMod = params[param::kOsc2Sync] != 0 || params[param::kOsc2Ring] != 0 || params[param::kOsc1Fm] > 0 ||
                  (params[param::kModEnvOn] != 0 && params[param::kModEnvDest] == 1);
  bool modulated = params[param::kModEnvOn] != 0;
  for (int k = 0; k < 2; ++k) {
    if (!lfoActive(params, lfoBuffers, k)) continue;
    const std::int32_t dest = lfoParams(params, k).dest;
    if (dest == kDestFm) crossMod = true;
    if (dest == kDestPulseWidth) modulated = true;
    if ((dest == kDestOsc2 || dest == kDestOsc12) && lfoPitchSteps[k]) {
      for (std::int32_t i = 0; i + 1 < frames; ++i)
        if (lfoPitchSteps[k][i] != lfoPitchSteps[k][i + 1]) {
          modulated = true;
          break;
        }
    }
  }
  const std::int32_t modClass = crossMod ? 2 : (modulated ? 1 : 0);
  const std::int32_t stack = params[param::kOsc1Detune] > 0 ? 1 : 0;
  const std::int32_t type = params[param::kFilterType];
  const std::int32_t family = type == 4 ? 2 : (type == 1 ? 1 : 0);
  return modClass * 6 + stack * 3 + family;
}

template <ModClass M, bool Stack, FilterFamily F>
void renderVoiceT(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                  std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                  const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp cutoffRamp,
                  double ampGain) {
  renderFrame<M, Stack, F>(voice, left, right, frames, position, blockLength, params, bendSemitones, lfoBuffers,
                           lfoPitchSteps, cutoffRamp, ampGain);
}

namespace {

template <std::size_t... I>
constexpr std::array<VoiceRenderer, 18> makeRendererTable(std::index_sequence<I...>) {
  return {&renderVoiceT<ModClass(I / 6), (I / 3) % 2 == 1, FilterFamily(I % 3)>...};
}

}  // namespace

const std::array<VoiceRenderer, 18> VoiceRendererTable = makeRendererTable(std::make_index_sequence<18>{});

void renderVoice(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                 std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                 const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp cutoffRamp,
                 double ampGain) {
  const std::int32_t index = voiceRendererIndex(params, frames, lfoBuffers, lfoPitchSteps);
  VoiceRendererTable[index](voice, left, right, frames, position, blockLength, params, bendSemitones, lfoBuffers,
                            lfoPitchSteps, cutoffRamp, ampGain);
}

}  // namespace vey::tv
