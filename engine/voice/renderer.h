// The voice renderer: adds one voice, for a stretch of at most 64 frames, into the engine's output
// buffers. renderVoice picks one of 18 variants by modulation class, detune stack and filter family,
// so each variant's frame loop holds only the work its settings need.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voice.h"

namespace vey::tv {

// The cutoff smoother at the call's first frame (filter_freq units) and its increment per frame.
struct CutoffRamp {
  double start;
  double step;
};

// One LFO as it acts on one destination during one call.
struct LfoRoute {
  const double* values;
  const std::int32_t* pitchSteps;
  std::int32_t depth;
  double depthNorm;  // depth / 127
};

// At most two routes per LfoDest 1..7, LFO 1 before LFO 2; index 0 unused.
struct LfoRouteList {
  std::array<LfoRoute, 2> routes;
  std::int32_t count;
};
using LfoRoutes = std::array<LfoRouteList, 8>;

enum class ModClass : std::int32_t { Static = 0, Modulated = 1, CrossMod = 2 };
enum class FilterFamily : std::int32_t { Svf = 0, Ladder = 1, DiodeLadder = 2 };

// Per LFO: its values in -1..1 from the call's first frame, null while the LFO is off.
using LfoBuffers = std::array<const double*, 2>;
// Per LFO: its pitch offsets in 9.375-cent steps, present only while it is on and aimed at osc2 or osc1+2.
using LfoPitchSteps = std::array<const std::int32_t*, 2>;

using VoiceRenderer = void (*)(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                               std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                               const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps,
                               CutoffRamp cutoffRamp, double ampGain);

// The 18 variants, index ModClass * 6 + Stack * 3 + FilterFamily.
constexpr std::int32_t rendererIndex(ModClass m, bool stack, FilterFamily f) {
  return std::int32_t(m) * 6 + (stack ? 3 : 0) + std::int32_t(f);
}
extern const std::array<VoiceRenderer, 18> VoiceRendererTable;

// The same variants on a set-up the voices of one call share (frame_setup.h; prepared for the
// variant's class), for callers that render several voices of a call.
struct CallSetup;
using CallRenderer = void (*)(Voice& voice, CallSetup& call, float* left, float* right, std::int32_t frames,
                              std::uint64_t position, std::uint64_t blockLength, const std::int32_t* params,
                              double bendSemitones, CutoffRamp cutoffRamp, double ampGain);
extern const std::array<CallRenderer, 18> CallRendererTable;

// The variant index for this call (selection rule of the renderer).
std::int32_t voiceRendererIndex(const std::int32_t* params, std::int32_t frames, const LfoBuffers& lfoBuffers,
                                const LfoPitchSteps& lfoPitchSteps);

// The route lists of the call: every active LFO (buffer present, depth above 0) on its destination.
LfoRoutes buildLfoRoutes(const std::int32_t* params, const LfoBuffers& lfoBuffers,
                         const LfoPitchSteps& lfoPitchSteps);

// Adds the voice into left and right for `frames` frames from host-block position `position`.
// Allocates nothing, takes no lock; reads only the voice's shared tables and the arguments.
void renderVoice(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                 std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                 const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp cutoffRamp,
                 double ampGain);

// The variants, one per (class, stack, family). Those not written yet run the nearest written one.
template <ModClass M, bool Stack, FilterFamily F>
void renderVoiceT(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                  std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                  const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp cutoffRamp,
                  double ampGain);

}  // namespace vey::tv
