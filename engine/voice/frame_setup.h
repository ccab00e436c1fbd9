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

// The share of the room above the cutoff that the filter LFOs take at frame i (when there are any).
VEY_FORCE_INLINE double lfoCutoffShare(const LfoRouteList& lfos, int i) {
  double s = 0.0;
  for (int r = 0; r < lfos.count; ++r) s += (lfos.routes[r].values[i] + 1.0) / 2.0 * lfos.routes[r].depthNorm;
  return std::min(1.0, s);
}

// The gain of the amp LFOs at frame i.
VEY_FORCE_INLINE double lfoAmpGain(const LfoRouteList& lfos, int i) {
  double g = 1.0;
  for (int r = 0; r < lfos.count; ++r) g *= 1.0 - lfos.routes[r].depthNorm * (1.0 - lfos.routes[r].values[i]) / 2.0;
  return g;
}

// Filter cutoff of a frame from the envelope span and level, and the filter LFOs.
VEY_FORCE_INLINE double cutoffAt(CutoffSpan span, double level, const LfoRouteList& lfos, int i) {
  double c = span.lo + level * span.width;
  if (lfos.count > 0) c = c + lfoCutoffShare(lfos, i) * std::max(0.0, 125.0 - c);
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

// What every voice of a renderer call shares, worked out once for the call: the LFO routes, the
// oscillator work no voice changes (OscShared), the filter's per-patch values and the last velocity's
// gain. The lane renderer prepares one for all voices of a call; the scalar renderer one per voice.
struct CallSetup {
  LfoRoutes routes;
  OscShared osc;
  std::int32_t satParam;
  double sat;
  std::int32_t res;
  double resonance;
  std::int32_t velocity = -1;  // of velGain: voices of one chord or unison note share it
  double velGain = 1.0;

  CallSetup() = default;
  CallSetup(const CallSetup&) = delete;  // osc points into routes
  CallSetup& operator=(const CallSetup&) = delete;

  // For the variants of class m, at the voices' rate and tables.
  void prepare(ModClass m, std::int32_t frames, const std::int32_t* params, double bendSemitones,
               const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, double sampleRate,
               const WaveTableSet& tables) {
    routes = buildLfoRoutes(params, lfoBuffers, lfoPitchSteps);
    osc.prepare(m != ModClass::Static, params, bendSemitones, sampleRate, tables, routes, frames);
    satParam = params[param::kFilterSat];
    sat = SaturationTable[satParam];
    res = params[param::kFilterRes];
    resonance = VoiceFilter::ladderResonance(res);
    velocity = -1;
  }

  double velocityGain(const std::int32_t* params, std::int32_t v) {
    if (v != velocity) {
      velocity = v;
      const double dB = -15.0 * (params[param::kAmpVelSens] / 64.0) * (127 - v) / 126.0;
      velGain = std::pow(10.0, dB / 20.0);
    }
    return velGain;
  }
};

// The call's LFO routes as a voice's set-up reads them, by destination.
struct RouteView {
  const LfoRoutes* all = nullptr;
  const LfoRouteList& operator[](int dest) const { return (*all)[dest]; }
};

// The set-up of one voice for one call of one variant, in the renderer's order, on top of the call's
// CallSetup; prepare() writes into the voice what the set-up writes (stack ratios, envelope settings,
// sub-octave layout, filter mode and the coefficient of a constant cutoff) and returns false for a call
// of no frames.
template <ModClass M, bool Stack, FilterFamily F>
struct FrameSetup {
  RouteView routes;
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

  bool prepare(Voice& voice, CallSetup& call, std::int32_t frames, const std::int32_t* params, double bendSemitones,
               CutoffRamp ramp, double ampGain) {
    routes.all = &call.routes;
    const OscShared& shared = call.osc;
    const OscInputs in{voice.note, voice.glidePitch, voice.detune, voice.sampleRate, bendSemitones};
    if (voice.sampleRate == shared.sampleRate && voice.waveTables.get() == shared.tables) {
      osc = shared.common;
      completeOscillators(osc, in, params, *voice.waveTables);
    } else {
      osc = setupOscillators(in, params, *voice.waveTables);  // a voice of another rate
    }
    DetuneStack::refreshRatios(voice, params[param::kOsc1Detune]);

    keyTrack = double(float(voice.note - 48) * FilterKeyTrackTable[params[param::kFilterKbdTrack]]) * 1.052;
    const double velScale =
        params[param::kFilterVelSwitch] != 0 ? double(VelocityCurveTable[voice.velocity]) : 1.0;
    envRange = (params[param::kFilterAmount] - 64) * 1.984 * velScale;

    voice.configureEnvelopes(params);

    satParam = call.satParam;
    sat = call.sat;
    const double velGain = call.velocityGain(params, voice.velocity);
    DetuneStack::applySubOctave(voice, params[param::kSubOctave]);

    res = call.res;
    resonance = call.resonance;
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

    oscs.prepare(voice, osc, shared, params, frames);  // the shared ratios and widths hang on no rate
    ampScale = ampGain * 0.2 * velGain;
    panL = std::min(1.0, 1.0 - voice.pan);
    panR = std::min(1.0, 1.0 + voice.pan);
    return true;
  }
};

}  // namespace vey::tv
