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

template <bool On>
struct StackSection;

template <>
struct StackSection<false> {
  void prepare(Voice&, const OscCall&, const std::int32_t*, std::int32_t, double) {}
  double mix(const OscCall& osc, std::int32_t, double o1, double sub) const { return osc.blend(o1, sub); }
  void finish(Voice&, std::int32_t) {}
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

  // Static form: one increment and one pulse offset for the call.
  void prepare(Voice& voice, const OscCall& osc, const std::int32_t* params, std::int32_t callFrames,
               double osc1Increment);

  // osc1's blend with the stack: nine oscillators at G each, the sub section likewise.
  double mix(const OscCall& osc, std::int32_t i, double o1, double sub) const {
    if (muted) return 0.0;
    const double m = (o1 + double{stackMain[i]}) * gain;
    if (!osc.subOn) return m;
    const double s = (sub + double{stackSub[i]}) * gain;
    return m * (1.0 - osc.subFrac) + s * osc.subFrac;
  }

  // Stores the accumulators advanced by the frames rendered.
  void finish(Voice& voice, std::int32_t rendered);
};

// The stack's tables for this call: the osc1 stack's row and the sub stack's row.
struct StackTables {
  const float* main;
  const float* sub;
};
StackTables stackTablesFor(const WaveTableSet& tables, const OscCall& osc, const std::int32_t* params);

}  // namespace vey::tv
