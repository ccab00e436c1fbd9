// What the baseline code hands the laned frame loops, which are compiled once per instruction set
// (lanes_sse2.cpp, lanes_avx2.cpp, lanes_avx512.cpp): the voices' set-ups, done in scalar code
// beforehand, and the arguments all voices of a call share.
#pragma once

#include <cstdint>

#include "engine/voice/frame_setup.h"

namespace vey::tv {

struct LaneArgs {
  std::int32_t frames;
  std::uint64_t position;
  std::uint64_t blockLength;
  CutoffRamp ramp;
};

// Renders up to the path's width of voices whose set-ups are done; adds them into left and right in
// order and gives each voice's rendered frame count (fewer than frames when it ended in the call).
#define VEY_LANE_RENDERER(ns)                                                                              \
  namespace ns {                                                                                           \
  template <ModClass M, bool Stack, FilterFamily F>                                                        \
  void render(FrameSetup<M, Stack, F>* setups, Voice* const* voices, std::int32_t count, const LaneArgs& args, \
              float* left, float* right, std::int32_t* rendered);                                          \
  void rebuildDiode(DiodeLadder* const* ladders, std::int32_t count, const double* v, const double* g,    \
                    double sampleRate);                                                                    \
  }
VEY_LANE_RENDERER(lanes_sse2)
VEY_LANE_RENDERER(lanes_avx2)
VEY_LANE_RENDERER(lanes_avx512)
#undef VEY_LANE_RENDERER

// The laned variants: every class, with or without the stack, every filter family.
#define VEY_LANE_VARIANTS(X)                                                                                \
  X(ModClass::Static, false, FilterFamily::Svf)                                                            \
  X(ModClass::Static, false, FilterFamily::Ladder)                                                         \
  X(ModClass::Static, false, FilterFamily::DiodeLadder)                                                    \
  X(ModClass::Static, true, FilterFamily::Svf)                                                             \
  X(ModClass::Static, true, FilterFamily::Ladder)                                                          \
  X(ModClass::Static, true, FilterFamily::DiodeLadder)                                                     \
  X(ModClass::Modulated, false, FilterFamily::Svf)                                                         \
  X(ModClass::Modulated, false, FilterFamily::Ladder)                                                      \
  X(ModClass::Modulated, false, FilterFamily::DiodeLadder)                                                 \
  X(ModClass::Modulated, true, FilterFamily::Svf)                                                          \
  X(ModClass::Modulated, true, FilterFamily::Ladder)                                                       \
  X(ModClass::Modulated, true, FilterFamily::DiodeLadder)                                                 \
  X(ModClass::CrossMod, false, FilterFamily::Svf)                                                          \
  X(ModClass::CrossMod, false, FilterFamily::Ladder)                                                       \
  X(ModClass::CrossMod, false, FilterFamily::DiodeLadder)                                                  \
  X(ModClass::CrossMod, true, FilterFamily::Svf)                                                           \
  X(ModClass::CrossMod, true, FilterFamily::Ladder)                                                        \
  X(ModClass::CrossMod, true, FilterFamily::DiodeLadder)

}  // namespace vey::tv
