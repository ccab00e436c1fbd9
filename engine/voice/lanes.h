// Voices rendered several at a time in SIMD lanes. Every lane does the scalar frame's operations in
// its order, so each voice's output and state are bit for bit those of renderVoice; the voices add
// into the outputs in the order given. The instruction set is chosen once at load from what the
// processor runs: SSE2 (2 voices of double), AVX2 (4) or AVX-512 (8).
#pragma once

#include <cstdint>

#include "engine/voice.h"
#include "engine/voice/renderer.h"

namespace vey::tv {

enum class LanePath : std::int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };
inline constexpr LanePath kLanePaths[] = {LanePath::Scalar, LanePath::Sse2, LanePath::Avx2, LanePath::Avx512};

const char* lanePathName(LanePath path);
std::int32_t laneWidth(LanePath path);  // voices per lane group; 1 for Scalar
// Whether this build and processor can run the path.
bool lanePathRuns(LanePath path);
// The path in use: the widest that runs, chosen at load.
LanePath lanePath();
// Chooses the path for tests and benchmarks (never while the engine renders); false, and nothing
// changes, when the path does not run here.
bool setLanePath(LanePath path);

// DiodeLadder::rebuild of up to laneWidth(path) ladders at once, as the laned renderer does it (for
// tests; a path that does not run here, or Scalar, rebuilds them one by one).
void rebuildDiodeLadders(LanePath path, DiodeLadder* const* ladders, std::int32_t count, const double* v,
                         const double* g, double sampleRate);

// Whether variant `index` of VoiceRendererTable has a laned renderer (the others render scalar).
bool variantHasLanes(std::int32_t index);

// renderVoice for `count` voices that share every other argument: the same sound and voice states,
// added into left and right voice after voice in the order of `voices`.
void renderVoices(Voice* const* voices, std::int32_t count, float* left, float* right, std::int32_t frames,
                  std::uint64_t position, std::uint64_t blockLength, const std::int32_t* params,
                  double bendSemitones, const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps,
                  CutoffRamp cutoffRamp, double ampGain);

}  // namespace vey::tv
