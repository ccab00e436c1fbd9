// The oscillator section of a renderer call per modulation class: what runs before the frame loop,
// the per-frame oscillator reads, mix and phase advances that give the filter input, and what is
// stored when the call ends. The Static class holds one set of increments for the call; the
// Modulated class fills per-frame increments and pulse widths in two passes before the loop and
// rewinds the modulation envelope when the voice stops inside the call.
#pragma once

#include <cstdint>

#include "engine/param_table.h"
#include "engine/voice.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"
#include "engine/voice/stack_voice.h"

namespace vey::tv {

// Signed depth of the modulation envelope: -1 at amount 0, 0 at 64, +1 at 127.
double modEnvDepthOf(std::int32_t amount);

// Sum of the pitch steps at frame i over a route list (routes without steps count 0).
std::int32_t routePitchSteps(const LfoRouteList& list, std::int32_t i);

// Per-frame pitch: osc1's increments (multiples of 2^-27) and osc2's, from the LFO pitch steps and the
// modulation envelope (stepped once per frame when it drives pitch).
void modulatedPitchPass(const OscCall& osc, const LfoRoutes& routes, bool envPitch, double envDepth, Envelope& env,
                        std::int32_t frames, double* osc1Increments, double* osc2Increments);
// Per-frame pulse width from the LFOs on p/w and the modulation envelope (stepped when it drives it).
void pulseWidthPass(std::int32_t pulseWidthParam, const LfoRoutes& routes, bool envWidth, double envDepth,
                    Envelope& env, std::int32_t frames, double* pulseWidths);

template <ModClass M, bool Stack>
struct OscSection;

template <bool Stack>
struct OscSection<ModClass::Static, Stack> {
  OscIncrements inc{};
  bool readOsc2 = false;
  StackSection<Stack> stack;

  void prepare(Voice& voice, const OscCall& osc, const LfoRoutes& routes, const std::int32_t* params,
               std::int32_t frames) {
    // The Static class holds the pitch steps of the first frame for the whole call.
    inc = staticIncrements(osc, routePitchSteps(routes[2], 0), routePitchSteps(routes[1], 0));
    readOsc2 = osc.osc2Level != 0.0 || osc.osc2Shape == 4;
    stack.prepare(voice, osc, params, frames, inc.osc1);
  }

  double frame(Voice& voice, const OscCall& osc, std::int32_t i) {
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
  double pulseWidths[kStackMaxFrames];
  double osc1Increments[kStackMaxFrames];
  double osc2Increments[kStackMaxFrames];
  Envelope envCopy;
  std::int32_t frames = 0;
  StackSection<Stack> stack;

  void prepare(Voice& voice, const OscCall& osc, const LfoRoutes& routes, const std::int32_t* params,
               std::int32_t callFrames) {
    frames = callFrames;
    const bool envOn = params[param::kModEnvOn] != 0;
    const double depth = modEnvDepthOf(params[param::kModEnvAmount]);
    envCopy = voice.modEnv;
    modulatedPitchPass(osc, routes, envOn && params[param::kModEnvDest] == 0, depth, voice.modEnv, frames,
                       osc1Increments, osc2Increments);
    pulseWidthPass(params[param::kOscPulseWidth], routes, envOn && params[param::kModEnvDest] == 2, depth,
                   voice.modEnv, frames, pulseWidths);
    stack.prepareModulated(voice, osc, params, frames, pulseWidths, osc1Increments);
  }

  double frame(Voice& voice, const OscCall& osc, std::int32_t i) {
    const double w = pulseWidths[i];
    const double u = osc.osc2(voice.osc2Phase, voice.noiseState, w);
    const double mix = stack.mix(osc, i, osc.osc1(voice.osc1Phase, w), osc.sub(voice.subPhase));
    advancePhases(voice.osc1Phase, voice.subPhase, voice.osc2Phase,
                  {osc1Increments[i], osc1Increments[i] * osc.octaveFactor, osc2Increments[i]});
    return mix * osc.osc1Level + u * osc.osc2Level;
  }

  // At a stop inside the call the envelope gets exactly one step per rendered frame.
  void finish(Voice& voice, const std::int32_t* params, std::int32_t rendered) {
    stack.finishModulated(voice, rendered, osc1Increments);
    if (rendered >= frames || params[param::kModEnvOn] == 0) return;
    voice.modEnv = envCopy;
    for (std::int32_t i = 0; i < rendered; ++i) voice.modEnv.step();
  }
};

// Sync, ring and FM are not written yet: the class renders as the Modulated one until they are.
template <bool Stack>
struct OscSection<ModClass::CrossMod, Stack> : OscSection<ModClass::Modulated, Stack> {};

}  // namespace vey::tv
