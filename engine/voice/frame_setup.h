// What a renderer call works out before its frame loop, and the cutoff and filter helpers of the
// frame. The scalar renderer and the renderer of voices in SIMD lanes share both, so the two
// compute every per-call value in one place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "engine/voice.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/force_inline.h"
#include "engine/voice/osc_sections.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"

namespace vey::tv {

inline constexpr std::uint64_t kAmpGrid = 256;
inline constexpr int kLfoDestFilter = 3;
inline constexpr int kLfoDestAmp = 4;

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

// The set-up of one call of one variant, in the renderer's order; prepare() writes into the voice what
// the set-up writes (stack ratios, envelope settings, sub-octave layout, filter mode and the
// coefficient of a constant cutoff) and returns false for a call of no frames.
template <ModClass M, bool Stack, FilterFamily F>
struct FrameSetup {
  LfoRoutes routes;
  OscCall osc;
  double keyTrack;
  double envRange;
  std::int32_t satParam;
  double sat;
  std::int32_t res;
  double resonance;
  bool stillRamp;
  bool constantCoef;
  CutoffSpan stillSpan;
  double ampScale;
  double panL;
  double panR;
  OscSection<M, Stack> oscs;

  bool prepare(Voice& voice, std::int32_t frames, const std::int32_t* params, double bendSemitones,
               const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp ramp, double ampGain) {
    routes = buildLfoRoutes(params, lfoBuffers, lfoPitchSteps);
    osc = setupOscillators({voice.note, voice.glidePitch, voice.detune, voice.sampleRate, bendSemitones}, params,
                           *voice.waveTables);
    DetuneStack::refreshRatios(voice, params[param::kOsc1Detune]);

    keyTrack = double(float(voice.note - 48) * FilterKeyTrackTable[params[param::kFilterKbdTrack]]) * 1.052;
    const double velScale =
        params[param::kFilterVelSwitch] != 0 ? double(VelocityCurveTable[voice.velocity]) : 1.0;
    envRange = (params[param::kFilterAmount] - 64) * 1.984 * velScale;

    voice.configureEnvelopes(params);

    satParam = params[param::kFilterSat];
    sat = SaturationTable[satParam];
    const double dB = -15.0 * (params[param::kAmpVelSens] / 64.0) * (127 - voice.velocity) / 126.0;
    const double velGain = std::pow(10.0, dB / 20.0);
    DetuneStack::applySubOctave(voice, params[param::kSubOctave]);

    res = params[param::kFilterRes];
    resonance = VoiceFilter::ladderResonance(res);
    VoiceFilter& filter = voice.filter;
    if constexpr (F == FilterFamily::Svf) {
      filter.mode = params[param::kFilterType];
      filter.svfResonance(res);
    }
    const LfoRouteList& filterLfos = routes[kLfoDestFilter];
    stillRamp = ramp.step == 0.0;
    constantCoef = stillRamp && filterLfos.count == 0 && voice.filterEnv.isSteady();
    stillSpan = cutoffSpan(ramp.start + keyTrack, envRange);
    if (constantCoef)
      filterLookup<F>(filter, cutoffAt(stillSpan, voice.filterEnv.level, filterLfos, 0), res, resonance);
    if (frames <= 0) return false;

    oscs.prepare(voice, osc, routes, params, frames);
    ampScale = ampGain * 0.2 * velGain;
    panL = std::min(1.0, 1.0 - voice.pan);
    panR = std::min(1.0, 1.0 + voice.pan);
    return true;
  }
};

}  // namespace vey::tv
