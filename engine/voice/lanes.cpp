// The choice of the lane path, and the grouping of a call's voices into lanes: the set-up of every
// voice and the end of its call run here in scalar code, the frame loops in the unit of the path.
#include "engine/voice/lanes.h"

#include <algorithm>
#include <array>

#include "engine/voice/lane_abi.h"

namespace vey::tv {

namespace {

// Sizes the set-up and result arrays in renderGroups, so it must be at least the largest value
// laneWidth() returns, now 8 for AVX-512.
constexpr int kMaxLanes = 8;

// On other processors or compilers only Scalar passes, so widestPath() ends there and
// setLanePath() refuses the rest.
bool cpuRuns(LanePath path) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The first call comes from the initializer of currentPath, during static initialization, so the
  // CPU data that __builtin_cpu_supports reads is set up here first.
  __builtin_cpu_init();
  switch (path) {
    // SSE2 belongs to the x86-64 baseline and needs no test.
    case LanePath::Scalar:
    case LanePath::Sse2:
      return true;
    case LanePath::Avx2:
      return __builtin_cpu_supports("avx2");
    case LanePath::Avx512:
      // All four extensions must be present; with avx512f alone the path is refused, and
      // widestPath() goes on to test Avx2.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  }
  return false;
#else
  return path == LanePath::Scalar;
#endif
}

LanePath widestPath() {
  for (LanePath p : {LanePath::Avx512, LanePath::Avx2, LanePath::Sse2})
    if (cpuRuns(p)) return p;
  return LanePath::Scalar;
}

LanePath currentPath = widestPath();  // once, at load; the audio thread only reads it

// Holds the LFO data by reference, so it must not outlive the renderVoices() call that builds it
// on its stack.
struct SharedArgs {
  LaneArgs lane;
  const std::int32_t* params;
  double bendSemitones;
  const LfoBuffers& lfoBuffers;
  const LfoPitchSteps& lfoPitchSteps;
  double ampGain;
};

// Takes the voices in groups of the path's width: 11 voices on AVX2 go as 4, 4 and 3. Each voice
// of a group is prepared, then the group is rendered together, then finish() gets each voice with
// its own entry of rendered.
template <ModClass M, bool Stack, FilterFamily F>
void renderGroups(LanePath path, Voice* const* voices, std::int32_t count, float* left, float* right,
                  const SharedArgs& a) {
  if (count <= 0) return;
  const std::int32_t width = laneWidth(path);
  CallSetup call;  // what no voice changes, once for the call
  const Voice& lead = *voices[0];
  // The first voice's sample rate and wave tables stand for the whole call, so its voices must
  // share them.
  call.prepare(M, a.lane.frames, a.params, a.bendSemitones, a.lfoBuffers, a.lfoPitchSteps, lead.sampleRate,
                  *lead.waveTables);
  std::array<FrameSetup<M, Stack, F>, kMaxLanes> setups;  // each group's prepare() sets what it reads
  for (std::int32_t first = 0; first < count; first += width) {
    const std::int32_t n = std::min(width, count - first);
    // Only a leftover branches off, such as the ninth of 9 voices at width 8; a call with one
    // voice in total still goes through the lane loop.
    if (n == 1 && count > 1) {
      // A last voice alone costs more in a lane group than on its own.
      CallRendererTable[rendererIndex(M, Stack, F)](*voices[first], call, left, right, a.lane.frames, a.lane.position,
                                              a.lane.blockLength, a.params, a.bendSemitones, a.lane.ramp, a.ampGain);
      continue;
    }
    for (std::int32_t k = 0; k < n; ++k)
      setups[k].prepare(*voices[first + k], call, a.lane.frames, a.params, a.bendSemitones, a.lane.ramp, a.ampGain);
    std::int32_t rendered[kMaxLanes];
    Voice* const* group = voices + first;
    switch (path) {
      case LanePath::Avx512:
        lanes_avx512::render<M, Stack, F>(setups.data(), group, n, a.lane, left, right, rendered);
        break;
      case LanePath::Avx2:
        lanes_avx2::render<M, Stack, F>(setups.data(), group, n, a.lane, left, right, rendered);
        break;
      // Sse2 lands here; renderVoices() has already handled Scalar.
      default:
        lanes_sse2::render<M, Stack, F>(setups.data(), group, n, a.lane, left, right, rendered);
        break;
    }
    for (std::int32_t k = 0; k < n; ++k) setups[k].oscs.finish(*voices[first + k], a.params, rendered[k]);
  }
}

using GroupRenderer = void (*)(LanePath, Voice* const*, std::int32_t, float*, float*, const SharedArgs&);

// Variants that VEY_LANE_VARIANTS doesn't list keep the null of the value-initialized array, which
// renderVoices() and variantHasLanes() test for.
std::array<GroupRenderer, 18> makeGroupTable() {
  std::array<GroupRenderer, 18> t{};
#define VEY_LANE_ENTRY(M, S, F) t[rendererIndex(M, S, F)] = &renderGroups<M, S, F>;
  VEY_LANE_VARIANTS(VEY_LANE_ENTRY)
#undef VEY_LANE_ENTRY
  return t;
}

const std::array<GroupRenderer, 18> GroupTable = makeGroupTable();

}  // namespace

const char* lanePathName(LanePath path) {
  switch (path) {
    case LanePath::Sse2: return "SSE2";
    case LanePath::Avx2: return "AVX2";
    case LanePath::Avx512: return "AVX-512";
    default: return "scalar";
  }
}

std::int32_t laneWidth(LanePath path) {
  switch (path) {
    case LanePath::Sse2: return 2;
    case LanePath::Avx2: return 4;
    case LanePath::Avx512: return 8;
    default: return 1;
  }
}

bool lanePathRuns(LanePath path) { return cpuRuns(path); }

LanePath lanePath() { return currentPath; }

// A path the CPU can't run leaves the current one in place and returns false.
bool setLanePath(LanePath path) {
  if (!cpuRuns(path)) return false;
  currentPath = path;
  return true;
}

// Handles at most one group: ladders past laneWidth(path) stay untouched, so a caller with more
// must split them.
void rebuildDiodeLadders(LanePath path, DiodeLadder* const* ladders, std::int32_t count, const double* v,
                         const double* g, double sampleRate) {
  if (count <= 0) return;
  // Clamped to the width of the requested path, before the fallback: 8 ladders asked for on
  // AVX-512 are all rebuilt by the scalar loop if the CPU lacks it, where clamping afterwards
  // would leave 1.
  count = std::min(count, laneWidth(path));
  if (!cpuRuns(path)) path = LanePath::Scalar;
  switch (path) {
    case LanePath::Avx512: lanes_avx512::rebuildDiode(ladders, count, v, g, sampleRate); break;
    case LanePath::Avx2: lanes_avx2::rebuildDiode(ladders, count, v, g, sampleRate); break;
    case LanePath::Sse2: lanes_sse2::rebuildDiode(ladders, count, v, g, sampleRate); break;
    default:
      for (std::int32_t k = 0; k < count; ++k) ladders[k]->rebuild(v[k], g[k], sampleRate);
  }
}

// The range test comes first, so an index outside the table gives false without a read.
bool variantHasLanes(std::int32_t index) { return index >= 0 && index < 18 && GroupTable[index] != nullptr; }

void renderVoices(Voice* const* voices, std::int32_t count, float* left, float* right, std::int32_t frames,
                  std::uint64_t position, std::uint64_t blockLength, const std::int32_t* params,
                  double bendSemitones, const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps,
                  CutoffRamp cutoffRamp, double ampGain) {
  // Every argument of the selection is shared, so one variant serves all voices of the call.
  const std::int32_t index = voiceRendererIndex(params, frames, lfoBuffers, lfoPitchSteps);
  // Read once, so the whole call keeps to one path.
  const LanePath path = currentPath;
  // A lone voice of a variant without lanes has no one to share a CallSetup with. Returning here
  // also guarantees at least two voices where voices[0] is read below.
  if (path == LanePath::Scalar || frames <= 0 || (GroupTable[index] == nullptr && count < 2)) {
    for (std::int32_t k = 0; k < count; ++k)
      VoiceRendererTable[index](*voices[k], left, right, frames, position, blockLength, params, bendSemitones,
                                lfoBuffers, lfoPitchSteps, cutoffRamp, ampGain);
    return;
  }
  if (GroupTable[index] == nullptr) {
    // A variant without lanes renders voice by voice, on the set-up the call's voices share.
    CallSetup call;
    // The modulation class is the leading part of the index, six variants to each: index 13 gives
    // class 2.
    call.prepare(ModClass(index / 6), frames, params, bendSemitones, lfoBuffers, lfoPitchSteps,
                 voices[0]->sampleRate, *voices[0]->waveTables);
    for (std::int32_t k = 0; k < count; ++k)
      CallRendererTable[index](*voices[k], call, left, right, frames, position, blockLength, params, bendSemitones,
                               cutoffRamp, ampGain);
    return;
  }
  const SharedArgs a{{frames, position, blockLength, cutoffRamp}, params, bendSemitones, lfoBuffers, lfoPitchSteps,
                     ampGain};
  GroupTable[index](path, voices, count, left, right, a);
}

}  // namespace vey::tv
