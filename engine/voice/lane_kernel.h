// The frame loop of the renderer over W voices at once, in GCC vector types. Included only by the
// per-instruction-set units, each compiling it for its own width; everything here has internal
// linkage, so no unit's code can stand in for another's. Per lane it does the scalar frame's
// operations in the same order (the units are built without contraction), including the min, max,
// clamp and fabs forms of the scalar code. A frame runs in stages, each the owner of its lanes'
// state: the oscillators (lane_osc.h, run in lanes for the whole call before the loop), the cutoff
// and the filter with its limiter (lane_filter.h, lane_diode.h), the amplitude (lane_envelope.h)
// and the output (lane_mix.h). What reads tables, calls pow or follows a branch that differs
// between voices (lookups, limiter, block smoothing at segment starts, the end test) runs lane by
// lane on the same scalar expressions.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_envelope.h"
#include "engine/voice/lane_filter.h"
#include "engine/voice/lane_mix.h"
#include "engine/voice/lane_osc.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// Which lanes still render: a voice's lane leaves when its amp envelope has gone idle and the call
// has reached the next grid point of the host block. Lanes past count are never live.
template <int W>
struct LaneLife {
  using I = typename LaneTypes<W>::I;
  bool live[W];
  I liveMask = splatI<W>(0);
  I tail = splatI<W>(0);
  int liveCount;
  std::int32_t* rendered;

  VEY_FORCE_INLINE LaneLife(int count, std::int32_t frames, std::int32_t* renderedOut)
      : liveCount(count), rendered(renderedOut) {
    for (int l = 0; l < W; ++l) {
      live[l] = l < count;
      liveMask[l] = l < count ? -1 : 0;
      if (l < count) rendered[l] = frames;
    }
  }

  // After frame i at pos, with the lanes whose envelope is idle: a finished voice renders silent
  // frames up to the next grid point of the host block, then end(l, frames rendered). False when the
  // last live voice has ended.
  template <class End>
  VEY_FORCE_INLINE bool endFrame(I idle, std::uint64_t pos, std::int32_t i, std::uint64_t blockLength, End end) {
    if (!anyLane<W>(idle & liveMask)) {
      tail = splatI<W>(0);
      return true;
    }
    for (int l = 0; l < W; ++l) {
      if (!live[l]) continue;
      if (!idle[l]) {
        tail[l] = 0;
        continue;  // the next lane
      }
      const std::uint64_t next = pos + 1;
      if (next >= blockLength || next % kAmpGrid == 0) {
        tail[l] = 0;
        rendered[l] = i + 1;
        end(l, i + 1);
        live[l] = false;
        liveMask[l] = 0;
        --liveCount;
      } else {
        tail[l] = -1;
      }
    }
    return liveCount > 0;
  }
};

// An envelope whose step leaves its level (to the bit) and state as they are stays so for good: when
// both envelopes of every live voice do, and none is idle, the call is steady.
inline bool isSteadyCall(Voice* const* v, int count) {
  bool steady = true;
  for (int l = 0; l < count; ++l) {
    const Voice& x = *v[l];
    steady = steady && x.ampEnv.state != EnvelopeState::Idle && x.ampEnv.isSteady() && x.filterEnv.isSteady();
  }
  return steady;
}

template <int W, ModClass M, bool Stack, FilterFamily F>
void renderLanes(FrameSetup<M, Stack, F>* setups, Voice* const* voices, std::int32_t count, const LaneArgs& args,
                 float* left, float* right, std::int32_t* rendered) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  const std::int32_t frames = args.frames;

  // Lanes past count repeat the last voice's values so they stay finite; they are never stored.
  Voice* v[W];
  FrameSetup<M, Stack, F>* set[W];
  for (int l = 0; l < W; ++l) {
    const int k = l < count ? l : count - 1;
    v[l] = voices[k];
    set[l] = &setups[k];
  }
  LaneLife<W> life(count, frames, rendered);
  const FrameSetup<M, Stack, F>& s0 = setups[0];  // what the call's shared arguments decide
  const LfoRouteList& filterLfos = s0.routes[kLfoDestFilter];
  const LfoRouteList& ampLfos = s0.routes[kLfoDestAmp];
  const bool stillRamp = s0.stillRamp;

  CutoffLanes<W> cutoff;
  FilterLanes<W, F> filter(s0, *v[0]);
  AmpLanes<W> amp;
  bool allConstant = true;
  for (int l = 0; l < W; ++l) {
    cutoff.load(l, *set[l], *v[l]);
    amp.load(l, *set[l], *v[l]);
    if (l < count && !set[l]->constantCoef) allConstant = false;
    filter.load(l, v[l]->filter);
  }
  const auto store = [&](int l) __attribute__((always_inline)) {
    Voice& x = *v[l];
    cutoff.env.store(l, x.filterEnv);
    amp.store(l, x);
    x.tail = life.tail[l] != 0;
    filter.store(l, x.filter);
  };

  const bool saturate = s0.satParam != 0;
  const D satLanes = splat<W>(s0.sat), satGain = splat<W>(1.0 + s0.sat);
  using Floats = typename LaneTypes<W>::F;
  Floats outL[kStackMaxFrames];  // by frame, a lane per voice
  Floats outR[kStackMaxFrames];

  // The oscillators hang on nothing the filter or the envelopes do, so they run in lanes for the
  // whole call first; a voice that ends inside the call runs them again from its first frame, in
  // scalar code, for the frames it rendered.
  const OscStarts<W> oscStart(v, count);
  D input[kStackMaxFrames];
  oscillatorPass<W, M, Stack>(set, v, count, frames, input);

  // A frame; false when the last live voice has ended. In a steady call neither envelope moves and no
  // voice ends, so the frame leaves out the steps and the end test.
  const auto frame = [&](auto steadyCall, std::int32_t i) __attribute__((always_inline)) -> bool {
    constexpr bool kSteady = decltype(steadyCall)::value;
    const std::uint64_t pos = args.position + std::uint64_t(i);
    const D in = input[i];
    if (!allConstant)
      filter.setCutoff(cutoff.template at<kSteady>(i, args.ramp, stillRamp, filterLfos), life.liveMask, v);
    D y = filter.tick(in, v);
    if (saturate) y = satGain * y / (splat<W>(1.0) + satLanes * absLanes<W>(y));
    const D g = amp.template gain<kSteady>(pos, args.blockLength, life.live, life.liveMask, v, count, frames);
    const double lfoAmp = lfoAmpGain(ampLfos, i);
    const D out = y * g * amp.scale * splat<W>(lfoAmp);
    const D l2 = out * amp.panL;
    const D r2 = out * amp.panR;
    outL[i] = narrowLanes<W>(l2);
    outR[i] = narrowLanes<W>(r2);
    if constexpr (kSteady) return true;
    const I idle = amp.env.state == splat<W>(0.0);
    const auto end = [&](int l, std::int32_t done) __attribute__((always_inline)) {
      store(l);
      oscStart.template rewind<M, Stack>(l, done, set, v);
    };
    return life.endFrame(idle, pos, i, args.blockLength, end);
  };

  if (isSteadyCall(v, count)) {
    amp.runLeft = amp.rampRun(count, frames);
    for (std::int32_t i = 0; i < frames; ++i) frame(std::true_type{}, i);
  } else {
    for (std::int32_t i = 0; i < frames; ++i)
      if (!frame(std::false_type{}, i)) break;
  }
  for (int l = 0; l < W; ++l)
    if (life.live[l]) store(l);
  mixLanes<W>(outL, outR, count, frames, rendered, left, right);
}

}  // namespace
}  // namespace vey::tv

// The explicit per-variant entry points of one unit, in namespace ns, at width w.
#define VEY_LANE_INSTANCE(M, S, F)                                                                         \
  template void render<M, S, F>(FrameSetup<M, S, F>*, Voice* const*, std::int32_t, const LaneArgs&, float*, \
                                float*, std::int32_t*);
#define VEY_LANE_UNIT(ns, w)                                                                               \
  namespace vey::tv::ns {                                                                                  \
  template <ModClass M, bool Stack, FilterFamily F>                                                        \
  void render(FrameSetup<M, Stack, F>* setups, Voice* const* voices, std::int32_t count, const LaneArgs& args, \
              float* left, float* right, std::int32_t* rendered) {                                         \
    renderLanes<w, M, Stack, F>(setups, voices, count, args, left, right, rendered);                       \
  }                                                                                                        \
  VEY_LANE_VARIANTS(VEY_LANE_INSTANCE)                                                                     \
  void rebuildDiode(DiodeLadder* const* ladders, std::int32_t count, const double* v, const double* g,    \
                    double sampleRate) {                                                                   \
    LaneTypes<w>::D vs, gs, rates;                                                                         \
    for (int l = 0; l < w; ++l) {                                                                          \
      const int k = l < count ? l : count - 1;                                                             \
      vs[l] = v[k];                                                                                        \
      gs[l] = g[k];                                                                                        \
      rates[l] = sampleRate;                                                                               \
    }                                                                                                      \
    DiodeMatricesLanes<w> m;                                                                               \
    rebuildLanes<w>(vs, gs, rates, m);                                                                     \
    for (int l = 0; l < count; ++l) m.store(l, *ladders[l]);                                               \
  }                                                                                                        \
  }
