// The oscillator section of a renderer call per modulation class: what runs before the frame loop,
// the per-frame oscillator reads, mix and phase advances that give the filter input, and what is
// stored when the call ends. The Static class holds one set of increments for the call; the
// Modulated class fills per-frame increments and pulse widths in two passes before the loop and
// rewinds the modulation envelope when the voice stops inside the call.
#pragma once

#include <cstdint>

#include "engine/param_table.h"
#include "engine/voice.h"
#include "engine/voice/cross_mod.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"
#include "engine/voice/stack_voice.h"

namespace vey::tv {

// Signed depth of the modulation envelope: -1 at amount 0, 0 at 64, +1 at 127.
double modEnvDepthOf(std::int32_t amount);

// Sum of the pitch steps at frame i over a route list (routes without steps count 0).
std::int32_t routePitchSteps(const LfoRouteList& list, std::int32_t i);

// The oscillator work of a call that no voice changes, worked out once for all its voices: the shared
// part of the oscillator set-up, the frequency ratios of the LFO pitch steps and the pulse widths from
// the LFOs. Where the modulation envelope drives pitch or width, that part stays with each voice.
struct OscShared {
  OscCall common;  // sharedOscillators
  const LfoRoutes* routes = nullptr;
  double sampleRate = 0.0;
  const WaveTableSet* tables = nullptr;
  bool envPitch = false;
  bool envWidth = false;
  double envDepth = 0.0;
  StepRatios first{};  // the Static class: ratios of the first frame's steps, for the whole call
  bool constantPitch = true;  // no LFO pitch routes and no envelope on pitch: one increment per call
  double ratio1[kStackMaxFrames];  // per frame: bend and steps of osc1 (and osc2), of osc2
  double ratio2[kStackMaxFrames];
  // Per frame: the pulse width, or with the envelope on width the LFOs' part before the envelope.
  double widths[kStackMaxFrames];

  // perFrame: the Modulated and CrossMod classes, which also take the per-frame ratios and widths.
  void prepare(bool perFrame, const std::int32_t* params, double bendSemitones, double rate,
               const WaveTableSet& waveTables, const LfoRoutes& routes, std::int32_t frames);
};

// Per-frame pitch: osc1's increments (multiples of 2^-27) and osc2's, from the shared ratios and the
// modulation envelope (stepped once per frame when it drives pitch); both rows hold kStackMaxFrames.
// With shared.constantPitch and not wholeRows, only the first entry of each row is written.
void modulatedPitchPass(const OscCall& osc, const OscShared& shared, Envelope& env, std::int32_t frames,
                        double* osc1Increments, double* osc2Increments, bool wholeRows = true);
// Per-frame pulse width: the shared widths, or with the envelope on width the widths of this voice
// in own (the envelope stepped once per frame); returns where they are.
const double* pulseWidthPass(const OscShared& shared, Envelope& env, std::int32_t frames, double* own);

template <ModClass M, bool Stack>
struct OscSection;

template <bool Stack>
struct OscSection<ModClass::Static, Stack> {
  OscIncrements inc{};
  bool readOsc2 = false;
  StackSection<Stack> stack;

  void prepare(Voice& voice, const OscCall& osc, const OscShared& shared, const std::int32_t* params,
               std::int32_t frames) {
    // The Static class holds the pitch steps of the first frame for the whole call.
    inc = staticIncrements(osc, shared.first);
    readOsc2 = osc.osc2Level != 0.0 || osc.osc2Shape == 4;
    stack.prepare(voice, osc, params, frames, inc.osc1);
  }

  VEY_FORCE_INLINE double frame(Voice& voice, const OscCall& osc, std::int32_t i) {
    const double w = osc.pulseWidth;
    const double u = readOsc2 ? osc.osc2(voice.osc2Phase, voice.noiseState, w) : 0.0;
    const double mix = stack.mix(osc, i, osc.osc1(voice.osc1Phase, w), osc.sub(voice.subPhase));
    advancePhases(voice.osc1Phase, voice.subPhase, voice.osc2Phase, inc);
    return mix * osc.osc1Level + u * osc.osc2Level;
  }

  void finish(Voice& voice, const std::int32_t*, std::int32_t rendered) { stack.finish(voice, rendered); }
};

template <bool Stack>
struct OscSection<ModClass::Modulated, Stack> {
  const double* pulseWidths = nullptr;  // the call's shared widths, or ownWidths
  double osc1Increments[kStackMaxFrames];
  double osc2Increments[kStackMaxFrames];
  double ownWidths[kStackMaxFrames];
  Envelope envCopy;
  std::int32_t frames = 0;
  // One increment each for the whole call, in the rows' first entries (and in the whole rows where
  // the stack or the cross-modulation reads them).
  bool constantIncrements = false;
  StackSection<Stack> stack;

  // The envelope copy and the pitch and pulse-width passes.
  void preparePasses(Voice& voice, const OscCall& osc, const OscShared& shared, std::int32_t callFrames,
                     bool wholeRows) {
    frames = callFrames;
    constantIncrements = shared.constantPitch;
    envCopy = voice.modEnv;
    modulatedPitchPass(osc, shared, voice.modEnv, frames, osc1Increments, osc2Increments, wholeRows);
    pulseWidths = pulseWidthPass(shared, voice.modEnv, frames, ownWidths);
  }

  // At a stop inside the call the envelope gets exactly one step per rendered frame.
  void rewindEnvelope(Voice& voice, const std::int32_t* params, std::int32_t rendered) const {
    if (rendered >= frames || params[param::kModEnvOn] == 0) return;
    voice.modEnv = envCopy;
    for (std::int32_t i = 0; i < rendered; ++i) voice.modEnv.step();
  }

  void prepare(Voice& voice, const OscCall& osc, const OscShared& shared, const std::int32_t* params,
               std::int32_t callFrames) {
    preparePasses(voice, osc, shared, callFrames, Stack);
    stack.prepareModulated(voice, osc, params, frames, pulseWidths, osc1Increments);
  }

  VEY_FORCE_INLINE double frame(Voice& voice, const OscCall& osc, std::int32_t i) {
    const double w = pulseWidths[i];
    const double u = osc.osc2(voice.osc2Phase, voice.noiseState, w);
    const double mix = stack.mix(osc, i, osc.osc1(voice.osc1Phase, w), osc.sub(voice.subPhase));
    const std::int32_t k = constantIncrements ? 0 : i;
    advancePhases(voice.osc1Phase, voice.subPhase, voice.osc2Phase,
                  {osc1Increments[k], osc1Increments[k] * osc.octaveFactor, osc2Increments[k]});
    return mix * osc.osc1Level + u * osc.osc2Level;
  }

  void finish(Voice& voice, const std::int32_t* params, std::int32_t rendered) {
    stack.finishModulated(voice, rendered, osc1Increments);
    rewindEnvelope(voice, params, rendered);
  }
};

// CrossMod: the Modulated passes plus sync, ring modulation and FM of osc1 by osc2.
template <bool Stack>
struct OscSection<ModClass::CrossMod, Stack> {
  OscSection<ModClass::Modulated, false> mod;  // the passes and the envelope rewind
  double fmDepths[kStackMaxFrames];
  FmScale fmScale;
  bool fmInUse = false;
  bool ring = false;
  bool sync = false;
  double ringGain = 1.0;
  double noiseTrim = 1.0;
  StackSection<Stack> stack;

  void prepare(Voice& voice, const OscCall& osc, const OscShared& shared, const std::int32_t* params,
               std::int32_t frames) {
    mod.preparePasses(voice, osc, shared, frames, true);
    FmSources src;
    src.osc1Fm = params[param::kOsc1Fm];
    const LfoRouteList& fmLfos = (*shared.routes)[6];
    src.lfoCount = fmLfos.count;
    for (int r = 0; r < fmLfos.count; ++r) {
      src.lfoValues[r] = fmLfos.routes[r].values;
      src.lfoDepths[r] = fmLfos.routes[r].depth;
    }
    src.envelope = params[param::kModEnvOn] != 0 && params[param::kModEnvDest] == 1;
    src.envDepth = modEnvDepthOf(params[param::kModEnvAmount]);
    fmPass(src, voice.modEnv, frames, fmDepths);
    fmInUse = src.osc1Fm > 0 || src.lfoCount > 0 || (src.envelope && params[param::kModEnvAmount] >= 67);
    ring = params[param::kOsc2Ring] != 0;
    sync = params[param::kOsc2Sync] != 0;
    ringGain = ringGainOf(osc.osc2Shape);
    noiseTrim = noiseTrimOf(osc.osc2Shape);
    if constexpr (Stack) stack.prepareCrossMod(voice, osc, params, frames);
  }

  VEY_FORCE_INLINE double frame(Voice& voice, const OscCall& osc, std::int32_t i) {
    const double w = mod.pulseWidths[i];
    const double inc = mod.osc1Increments[i];
    double u = osc.osc2(voice.osc2Phase, voice.noiseState, w);
    // Ring modulation turns FM off; the deviation itself does not depend on osc1's pitch.
    const double modInc = ring ? inc : fmIncrement(fmScale, fmDepths[i], u, inc, noiseTrim);
    const double o1 = osc.osc1(voice.osc1Phase, w);
    const double s = osc.sub(voice.subPhase);
    double mix;
    double ringSource = o1;
    if constexpr (Stack) {
      float mainSum = 0.0f, subSum = 0.0f;
      stack.crossModFrame(w, inc, modInc, mainSum, subSum);
      const double m = stack.muted ? 0.0 : (o1 + double{mainSum}) * stack.gain;
      mix = m;
      if (osc.subOn && !stack.muted) {
        // With ring on the sub part enters without the stack gain.
        const double sub = ring ? s + double{subSum} : (s + double{subSum}) * stack.gain;
        mix = m * (1.0 - osc.subFrac) + sub * osc.subFrac;
      }
      ringSource = m;
    } else {
      mix = osc.blend(o1, s);
    }
    if (ring) u *= ringSource * (fmInUse || fmDepths[i] > 0.0 ? ringGain : 1.0);

    const double u1 = voice.osc1Phase + quantizeOsc1Increment(modInc);
    voice.osc1Phase = wrapPhase(u1);
    voice.subPhase = wrapPhase(voice.subPhase + modInc * osc.octaveFactor);
    if (sync && u1 >= 1.0) {
      voice.osc2Phase = 0.00007;  // osc1 wrapped forward
      voice.noiseState = kNoiseSeed;
    } else if (sync && u1 < 0.0) {
      voice.osc2Phase = 0.0;  // osc1 wrapped backward, under negative FM
      voice.noiseState = kNoiseSeed;
    } else {
      voice.osc2Phase = wrapPhase(voice.osc2Phase + mod.osc2Increments[i]);
    }
    return mix * osc.osc1Level + u * osc.osc2Level;
  }

  void finish(Voice& voice, const std::int32_t* params, std::int32_t rendered) {
    if constexpr (Stack) stack.finishCrossMod(voice);
    mod.rewindEnvelope(voice, params, rendered);
  }
};

}  // namespace vey::tv
