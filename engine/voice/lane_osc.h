// The oscillator stage of the laned frame loop (lane_kernel.h): the oscillators of W voices in SIMD
// lanes, run for the whole call before the frame loop. Per lane every read, mix and phase advance is
// OscSection::frame's and the readers' of oscillator.h, operation for operation (lane_read.h), so the
// filter input and the phases and noise register left in the voice are bit for bit the scalar
// renderer's. The oscillators do not depend on one another, so each runs its reads and advances for
// all frames in a loop of its own (lane_osc_loops.h), compiled per shape: the shapes come from the
// parameters and are the same for every voice of a call. Noise steps its register lane by lane. The
// CrossMod class couples them frame by frame (lane_crossmod.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_crossmod.h"
#include "engine/voice/lane_osc_loops.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// The per-frame rows and per-call values of the Static and Modulated classes' voices.
template <int W>
struct SeparateRows {
  typename LaneTypes<W>::D inc1, inc2, width;
  const double* widthRows[W];
  const double* inc1Rows[W];
  const double* inc2Rows[W];
  const float* mainRows[W];
  const float* subRows[W];
  // With neither pitch modulation nor the envelope on width, the increments are the call's and the
  // widths one row for all voices (both rows hold the same values frame by frame).
  bool constantInc = true;
  bool sharedWidth = true;

  template <bool kModulated, bool Stack, class Setup>
  VEY_FORCE_INLINE void load(int l, const Setup& s) {
    const OscCall& c = s.osc;
    const auto& o = s.oscs;
    if constexpr (Stack) {
      mainRows[l] = &o.stack.stackMain[0];
      subRows[l] = &o.stack.stackSub[0];
    }
    if constexpr (kModulated) {
      widthRows[l] = o.pulseWidths;
      inc1Rows[l] = &o.osc1Increments[0];
      inc2Rows[l] = &o.osc2Increments[0];
      constantInc = constantInc && o.constantIncrements;
      sharedWidth = sharedWidth && o.pulseWidths == widthRows[0];
      inc1[l] = o.osc1Increments[0];
      inc2[l] = o.osc2Increments[0];
    } else {
      width[l] = c.pulseWidth;
      inc1[l] = o.inc.osc1;
      inc2[l] = o.inc.osc2;
    }
  }
};

// Where the separate oscillators' reads go: a row each, and the filter input.
template <int W>
struct SeparateOuts {
  typename LaneTypes<W>::D* out1;
  typename LaneTypes<W>::D* out2;
  typename LaneTypes<W>::D* outSub;
  typename LaneTypes<W>::D* input;
};

// osc1, the sub oscillator and osc2 for the call, each in a loop of its own, on the feeds given.
// When plain (neither the stack nor the sub oscillator), the mix is osc1's read: osc1's loop puts it
// times its level, osc2's adds its own times its level, and the filter input is done.
template <int W, class Inc, class Inc2, class Width>
VEY_FORCE_INLINE void runSeparateOscillators(const OscCall& c0, VoiceOscLanes<W>& lanes, bool readOsc2, bool plain,
                                             Inc inc1Feed, Inc2 inc2Feed, Width widthFeed, SeparateOuts<W> to,
                                             std::int32_t frames) {
  if (c0.subOn) {
    oscillatorLanesOf<W, Inc, Width>(c0.osc1Shape, lanes.osc1, inc1Feed, widthFeed, ToRow<W>{to.out1}, frames);
    const auto subInc = scaledBy<W>(inc1Feed, lanes.octave);
    oscillatorLanesOf<W, decltype(subInc), CallValue<W>>(c0.subCode, lanes.sub, subInc, CallValue<W>{splat<W>(0.5)},
                                                         ToRow<W>{to.outSub}, frames);
  } else if (plain) {
    // Nothing reads the sub oscillator: its phase advances in osc1's loop.
    oscillatorLanesOf<W, Inc, Width, true>(c0.osc1Shape, lanes.osc1, inc1Feed, widthFeed,
                                           ToRowScaled<W>{to.out1, lanes.level1}, frames, &lanes.sub.phase,
                                           lanes.octave);
  } else {
    oscillatorLanesOf<W, Inc, Width, true>(c0.osc1Shape, lanes.osc1, inc1Feed, widthFeed, ToRow<W>{to.out1}, frames,
                                           &lanes.sub.phase, lanes.octave);
  }
  if (plain) {
    const ToSum<W> sum{to.input, to.out1, lanes.level2};
    if (c0.osc2Shape == 4) {
      noiseLanes<W>(lanes.osc2.phase, lanes.noise, inc2Feed, sum, frames);
    } else {
      oscillatorLanesOf<W, Inc2, Width>(c0.osc2Shape, lanes.osc2, inc2Feed, widthFeed,
                                        ToSum<W>{readOsc2 ? to.input : nullptr, to.out1, lanes.level2}, frames);
      if (!readOsc2)
        for (std::int32_t i = 0; i < frames; ++i) sum.put(i, splat<W>(0.0));
    }
    return;
  }
  if (c0.osc2Shape == 4) {
    noiseLanes<W>(lanes.osc2.phase, lanes.noise, inc2Feed, ToRow<W>{to.out2}, frames);
  } else {
    oscillatorLanesOf<W, Inc2, Width>(c0.osc2Shape, lanes.osc2, inc2Feed, widthFeed,
                                      ToRow<W>{readOsc2 ? to.out2 : nullptr}, frames);
    if (!readOsc2)
      for (std::int32_t i = 0; i < frames; ++i) to.out2[i] = splat<W>(0.0);
  }
}

// The mix of the separate oscillators' reads: StackSection::mix (or OscCall::blend) and the two levels.
template <int W, bool Stack>
VEY_FORCE_INLINE void mixSeparateOscillators(const VoiceOscLanes<W>& lanes, bool subOn, const SeparateRows<W>& rows,
                                             SeparateOuts<W> from, std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  D stackMain[Stack ? kStackMaxFrames : 1], stackSub[Stack ? kStackMaxFrames : 1];
  if constexpr (Stack) {
    transposeRows<W>(rows.mainRows, stackMain, frames);
    if (subOn) transposeRows<W>(rows.subRows, stackSub, frames);
  }
  const D one = splat<W>(1.0);
  for (std::int32_t i = 0; i < frames; ++i) {
    const D o1 = from.out1[i];
    D mix;
    if constexpr (Stack) {
      mix = (o1 + stackMain[i]) * lanes.stackGain;
      if (subOn) {
        const D s = (from.outSub[i] + stackSub[i]) * lanes.stackGain;
        mix = mix * (one - lanes.subFrac) + s * lanes.subFrac;
      }
      mix = (D)((I)mix & ~lanes.stackMuted);
    } else {
      mix = subOn ? o1 * (one - lanes.subFrac) + from.outSub[i] * lanes.subFrac : o1;
    }
    from.input[i] = mix * lanes.level1 + from.out2[i] * lanes.level2;
  }
}

// The Static and Modulated classes, whose oscillators hang on nothing of each other: each runs for the
// whole call in a loop of its own. Lanes past count repeat the last voice (their results are finite
// and never stored).
template <int W, ModClass M, bool Stack, class Setup>
void separateOscillatorsPass(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                             typename LaneTypes<W>::D* input) {
  using D = typename LaneTypes<W>::D;
  constexpr bool kModulated = M == ModClass::Modulated;
  if (count == 1 || 4 * count <= W) {
    scalarOscillatorFrames<W>(set, v, count, frames, input);
    return;
  }
  const OscCall& c0 = set[0]->osc;  // the shapes and switches, from the parameters
  bool readOsc2 = true;
  if constexpr (!kModulated) readOsc2 = set[0]->oscs.readOsc2;
  VoiceOscLanes<W> lanes;
  SeparateRows<W> rows;
  for (int l = 0; l < W; ++l) {
    lanes.template load<Stack>(l, *set[l], *v[l]);
    rows.template load<kModulated, Stack>(l, *set[l]);
  }

  D out1[kStackMaxFrames], out2[kStackMaxFrames], outSub[kStackMaxFrames];
  const SeparateOuts<W> outs{out1, out2, outSub, input};
  const bool plain = !Stack && !c0.subOn;
  const auto run = [&](auto inc1Feed, auto inc2Feed, auto widthFeed) {
    runSeparateOscillators<W>(c0, lanes, readOsc2, plain, inc1Feed, inc2Feed, widthFeed, outs, frames);
  };
  if constexpr (kModulated) {
    D widthLanes[kStackMaxFrames], inc1Lanes[kStackMaxFrames], inc2Lanes[kStackMaxFrames];
    if (!rows.sharedWidth) transposeRows<W>(rows.widthRows, widthLanes, frames);
    if (!rows.constantInc) {
      transposeRows<W>(rows.inc1Rows, inc1Lanes, frames);
      transposeRows<W>(rows.inc2Rows, inc2Lanes, frames);
    }
    const auto byWidth = [&](auto inc1Feed, auto inc2Feed) {
      if (rows.sharedWidth) run(inc1Feed, inc2Feed, SharedRow<W>{rows.widthRows[0]});
      else run(inc1Feed, inc2Feed, LaneRows<W>{widthLanes});
    };
    if (rows.constantInc) byWidth(CallValue<W>{rows.inc1}, CallValue<W>{rows.inc2});
    else byWidth(LaneRows<W>{inc1Lanes}, LaneRows<W>{inc2Lanes});
  } else {
    run(CallValue<W>{rows.inc1}, CallValue<W>{rows.inc2}, CallValue<W>{rows.width});
  }
  if (!plain) mixSeparateOscillators<W, Stack>(lanes, c0.subOn, rows, outs, frames);
  lanes.store(count, v);
}

// The oscillators' state of each voice at the start of the call. A voice that ends inside the call
// is rewound to it and runs its own scalar frames again for the frames it rendered.
template <int W>
struct OscStarts {
  struct Start {
    double osc1, osc2, sub;
    std::uint32_t noise;
  };
  Start at[W];

  VEY_FORCE_INLINE OscStarts(Voice* const* v, int count) {
    for (int l = 0; l < count; ++l) {
      const Voice& x = *v[l];
      at[l] = {x.osc1Phase, x.osc2Phase, x.subPhase, x.noiseState};
    }
  }
  template <ModClass M, bool Stack, class Setup>
  VEY_FORCE_INLINE void rewind(int l, std::int32_t done, Setup* const* set, Voice* const* v) const {
    Voice& x = *v[l];
    x.osc1Phase = at[l].osc1;
    x.osc2Phase = at[l].osc2;
    x.subPhase = at[l].sub;
    x.noiseState = at[l].noise;
    if constexpr (M == ModClass::CrossMod && Stack) set[l]->oscs.stack.work = set[l]->oscs.stack.start;
    for (std::int32_t i = 0; i < done; ++i) set[l]->oscs.frame(x, set[l]->osc, i);
  }
};

// OscSection<M, Stack>::frame for every frame of the call, in lanes: the filter input of frame i in
// input[i], the phases and noise registers (and the stack's accumulators) of the first `count` lanes
// stored in their voices and sections.
template <int W, ModClass M, bool Stack, class Setup>
void oscillatorPass(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                    typename LaneTypes<W>::D* input) {
  if constexpr (M == ModClass::CrossMod) {
    // Mostly empty lanes cost more than the voices' own scalar frames.
    if (count == 1 || 4 * count <= W || !crossModPass<W, Stack>(set, v, count, frames, input))
      scalarOscillatorFrames<W>(set, v, count, frames, input);
  } else {
    separateOscillatorsPass<W, M, Stack>(set, v, count, frames, input);
  }
}

}  // namespace
}  // namespace vey::tv
