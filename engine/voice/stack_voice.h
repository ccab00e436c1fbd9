// The detune stack's part in one renderer call: the tables it reads, its output for the whole call
// computed before the frame loop, its share of osc1's mix per frame, and the accumulators stored
// back when the call ends (after the frames actually rendered when the voice stops early).
// StackSection<false> is the same interface doing nothing, for the variants without the stack.
#pragma once

#include <cstdint>

#include "engine/voice.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/oscillator.h"

namespace vey::tv {

// The stack's tables for this call: the osc1 stack's row and the sub stack's row.
struct StackTables {
  const float* main;
  const float* sub;
};
StackTables stackTablesFor(const WaveTableSet& tables, const OscCall& osc, const std::int32_t* params);

template <bool On>
struct StackSection;

template <>
struct StackSection<false> {
  void prepare(Voice&, const OscCall&, const std::int32_t*, std::int32_t, double) {}
  void prepareModulated(Voice&, const OscCall&, const std::int32_t*, std::int32_t, const double*, const double*) {}
  VEY_FORCE_INLINE double mix(const OscCall& osc, std::int32_t, double o1, double sub) const { return osc.blend(o1, sub); }
  void finish(Voice&, std::int32_t) {}
  void finishModulated(Voice&, std::int32_t, const double*) {}
};

template <>
struct StackSection<true> {
  float stackMain[kStackMaxFrames];
  float stackSub[kStackMaxFrames];
  StackIncrementState state;
  StackPhases start{};
  StackPhases end{};
  double gain = 0.0;  // G, per section
  double osc1Inc = 0.0;
  std::int32_t frames = 0;
  bool muted = false;

  // What both forms set up: gain, muting, a fresh increment state, the accumulators at the start.
  void begin(Voice& voice, const OscCall& osc, const std::int32_t* params, std::int32_t callFrames);
  // Static form: one increment and one pulse offset for the call.
  void prepare(Voice& voice, const OscCall& osc, const std::int32_t* params, std::int32_t callFrames,
               double osc1Increment);

  // Modulated form: per-frame increments and pulse widths, in runs of equal increment.
  void prepareModulated(Voice& voice, const OscCall& osc, const std::int32_t* params, std::int32_t callFrames,
                        const double* pulseWidths, const double* osc1Increments);

  // osc1's blend with the stack: nine oscillators at G each, the sub section likewise.
  VEY_FORCE_INLINE double mix(const OscCall& osc, std::int32_t i, double o1, double sub) const {
    if (muted) return 0.0;
    const double m = (o1 + double{stackMain[i]}) * gain;
    if (!osc.subOn) return m;
    const double s = (sub + double{stackSub[i]}) * gain;
    return m * (1.0 - osc.subFrac) + s * osc.subFrac;
  }

  // Stores the accumulators advanced by the frames rendered.
  void finish(Voice& voice, std::int32_t rendered);
  void finishModulated(Voice& voice, std::int32_t rendered, const double* osc1Increments);

  // CrossMod form: the stack frame by frame, its increments following osc1's FM.
  StackPhases work{};
  StackKernel kernel = nullptr;
  StackTables tables{};
  std::int32_t shift = 0;
  void prepareCrossMod(Voice& voice, const OscCall& osc, const std::int32_t* params, std::int32_t callFrames);
  // The stack's sums for this frame with the frame's pulse width; the accumulators then advance by
  // the increments of (osc1's increment, its modulated increment).
  void crossModFrame(double width, double inc, double modulatedInc, float& mainSum, float& subSum) {
    setStackIncrements(state, inc, modulatedInc);  // depends on neither the reads nor the sums
    const auto offset = static_cast<std::int32_t>(2048.0 * width);
    kernel(1, work.data(), state.increments.data(), shift, tables.main, tables.sub, &offset, &mainSum, &subSum);
  }
  void finishCrossMod(Voice& voice) {
    if (frames > 0) DetuneStack::storePhases(voice, work);
  }
};


}  // namespace vey::tv
