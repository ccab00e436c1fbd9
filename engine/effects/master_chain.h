// The master effect chain: effect unit, master pan, equalizer, tempo delay and chorus, run once
// per render call over the summed voices, in place. The engine keeps the records; the chain only
// orders them and couples the delay to the chorus through the aux buffers.
#pragma once

#include <cstdint>

#include "engine/effects/chorus.h"
#include "engine/effects/effect_unit.h"
#include "engine/effects/equalizer.h"
#include "engine/effects/tempo_delay.h"

namespace vey::tv {

// Frames per slice when the delay hands its echoes to the chorus; the size of each aux buffer.
inline constexpr int kAuxFrames = 256;

// The engine's effect records and aux buffers (kAuxFrames floats each) for one call.
struct MasterEffects {
  EffectUnit& effectUnit;
  Equalizer& equalizer;
  TempoDelay& tempoDelay;
  Chorus& chorus;
  float* auxLeft;
  float* auxRight;
};

// What the chain reads besides the buffers: the effective parameter values, the host tempo and,
// when lfoPan is set, the per-frame LFO pan gains of the call.
struct MasterInputs {
  const std::int32_t* params;
  double tempo;
  const float* lfoPanLeft;
  const float* lfoPanRight;
  bool lfoPan;
};

void runMasterChain(const MasterEffects& fx, const MasterInputs& in, float* left, float* right,
                    std::int32_t frames);

// Master pan gains for `pan` 0..127: {1, 0} at 0, {1, 1} at 64, {0, 1} at 127.
void masterPanGains(int pan, double& gainLeft, double& gainRight);

// Sample-rate set-up of all four records: every line is allocated before any record changes, so
// a failed allocation leaves the chain as it was (and propagates).
void setMasterSampleRate(const MasterEffects& fx, double rate);

}  // namespace vey::tv
