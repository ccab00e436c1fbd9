// The osc1 detune stack: ratios, accumulator layout, increments, kernels and the block forms.
#include "engine/voice/detune_stack.h"

#include <algorithm>
#include <cmath>

#include "engine/voice/force_inline.h"

namespace vey::tv {

namespace {

// Renders the detuned oscillators by uninterpolated table reads on 64-bit phase accumulators,
// where 2^64 is one cycle and integer overflow is the cycle's own wrap. Detune ratios and the osc1
// increment become integer steps, a kernel picked by shape and sub reads the tables, and the
// modulated forms work through runs of equal increments. The block forms return the moved phases
// and leave the start phases alone, but update the increment state in place. The accumulator
// layout and the state's octave factor must come from the same sub-octave setting, or the pitch is
// off by an octave.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kBelowOne = 0.9999999999999999;  // 1 - 2^-53
constexpr int kIndexShift = 53;                   // top 11 bits of the phase word
constexpr std::uint32_t kTableMask = kStackTableSize - 1;

// Frames of the stack on the accumulators `phase`, stepping by `step`.
template <bool Pulse, bool Dual>
VEY_FORCE_INLINE void stackFrames(std::int32_t frames, std::uint64_t* phase, const std::uint64_t* step, int shift,
                                  const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets,
                                  float* stackMain, float* stackSub) {
  for (std::int32_t i = 0; i < frames; ++i) {
    float a[kStackOscillators];
    float b[kStackOscillators];
    float s[kStackOscillators];
    for (int k = 0; k < kStackOscillators; ++k) {
      // With shift 1 the accumulator runs at half rate and the shift drops its top bit, so the
      // main table completes two cycles per sub cycle. At phase 0.75 the main index is 1024 and
      // the sub index, read unshifted, 1536.
      const auto p = static_cast<std::uint32_t>((phase[k] << shift) >> kIndexShift);
      a[k] = mainTable[p];
      // The mask wraps the displaced read: index 2000 with offset 1024 gives 976. A negative
      // offset wraps correctly too, through the unsigned cast.
      if constexpr (Pulse) b[k] = mainTable[(p + static_cast<std::uint32_t>(pulseOffsets[i])) & kTableMask];
      if constexpr (Dual) s[k] = subTable[phase[k] >> kIndexShift];
    }
    if constexpr (Pulse) {
      // The table minus a displaced copy of itself makes the pulse, and a constant level in the
      // table cancels out.
      stackMain[i] = (pairwiseSum(a) - pairwiseSum(b)) * 0.5f;
    } else {
      stackMain[i] = pairwiseSum(a);
    }
    if constexpr (Dual) stackSub[i] = pairwiseSum(s);
    // Stepping after the reads makes the first frame sound at the start phase and leaves the
    // accumulators at the next unrendered frame.
    for (int k = 0; k < kStackOscillators; ++k) phase[k] += step[k];
  }
}

template <bool Pulse, bool Dual>
void stackKernel(std::int32_t frames, std::uint64_t* acc, const std::uint64_t* increments, int shift,
                 const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets, float* stackMain,
                 float* stackSub) {
  // Runs are one frame long when the increment changes at every frame; copying the arrays in and
  // out would not pay there.
  if (frames == 1) {
    stackFrames<Pulse, Dual>(1, acc, increments, shift, mainTable, subTable, pulseOffsets, stackMain, stackSub);
    return;
  }
  // Longer runs on local copies, which nothing the loop stores can change: the accumulators stay in
  // registers instead of going through memory at every frame.
  std::uint64_t phase[kStackOscillators], step[kStackOscillators];
  for (int k = 0; k < kStackOscillators; ++k) {
    phase[k] = acc[k];
    step[k] = increments[k];
  }
  stackFrames<Pulse, Dual>(frames, phase, step, shift, mainTable, subTable, pulseOffsets, stackMain, stackSub);
  for (int k = 0; k < kStackOscillators; ++k) acc[k] = phase[k];
}

// Twice x truncated toward zero, as an unsigned 64-bit increment; |x| < 2^63 by the caller.
inline std::uint64_t doubledIncrement(double x) {
  // Going through a signed value lets a negative x step backward: -2^61 becomes 2^64 - 2^62, a
  // quarter cycle back after the wrap.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) * 2u;
}

// Width 0.25 gives an offset of 512 table samples; fractions are cut toward zero.
void pulseOffsetsOf(const double* pulseWidths, std::int32_t from, std::int32_t to, std::int32_t* out) {
  for (std::int32_t i = from; i < to; ++i) out[i] = static_cast<std::int32_t>(2048.0 * pulseWidths[i]);
}

// End of the run of equal increments that starts at frame i (a NaN ends a run).
std::int32_t runEnd(const double* osc1Increments, std::int32_t i, std::int32_t frames) {
  // Starting past i makes a run at least one frame long, even on a NaN, so the callers' loops
  // always advance.
  std::int32_t j = i + 1;
  while (j < frames && osc1Increments[j] == osc1Increments[i]) ++j;
  return j;
}

}  // namespace

void stackKernelPulseDual(std::int32_t frames, std::uint64_t* acc, const std::uint64_t* increments, int shift,
                          const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets,
                          float* stackMain, float* stackSub) {
  stackKernel<true, true>(frames, acc, increments, shift, mainTable, subTable, pulseOffsets, stackMain, stackSub);
}

void stackKernelPulse(std::int32_t frames, std::uint64_t* acc, const std::uint64_t* increments, int shift,
                      const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets,
                      float* stackMain, float* stackSub) {
  stackKernel<true, false>(frames, acc, increments, shift, mainTable, subTable, pulseOffsets, stackMain, stackSub);
}

void stackKernelTableDual(std::int32_t frames, std::uint64_t* acc, const std::uint64_t* increments, int shift,
                          const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets,
                          float* stackMain, float* stackSub) {
  stackKernel<false, true>(frames, acc, increments, shift, mainTable, subTable, pulseOffsets, stackMain, stackSub);
}

void stackKernelTable(std::int32_t frames, std::uint64_t* acc, const std::uint64_t* increments, int shift,
                      const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets,
                      float* stackMain, float* stackSub) {
  stackKernel<false, false>(frames, acc, increments, shift, mainTable, subTable, pulseOffsets, stackMain, stackSub);
}

// Kernels without the sub never write stackSub, and those for other shapes never read the pulse
// offsets.
StackKernel selectStackKernel(std::int32_t osc1Shape, bool subOn) {
  if (osc1Shape == 2) return subOn ? stackKernelPulseDual : stackKernelPulse;
  return subOn ? stackKernelTableDual : stackKernelTable;
}

StackIncrementState makeStackIncrementState(const double* ratios, std::int32_t subOctave) {
  StackIncrementState state;
  state.octaveFactor = subOctave != 0 ? 0.5 : 1.0;
  // The scale is 2^63, not 2^64, because doubledIncrement supplies the last factor of two after
  // the signed conversion.
  state.scale = state.octaveFactor * kTwo63;
  // Only the pointer is kept, so the ratios must outlive the state.
  state.ratios = ratios;
  return state;
}

void refreshStackRatios(std::int32_t& detuneCache, double* ratios, std::int32_t detune) {
  if (detune == detuneCache) return;
  detuneCache = detune;
  for (int k = 0; k < kStackOscillators; ++k) {
    // Detune 127 spreads by 20 cents per unit of offset, a ratio of about 1.0116 at offset 1;
    // detune 0 gives exactly 1.
    ratios[k] = std::exp2(((detune * 20.0) / 127.0) * StackDetuneOffsets[k] / 1200.0);
  }
}

void rescaleStackPhases(std::uint64_t* phases, std::uint8_t& shift, std::int32_t subOctave) {
  const std::uint8_t wanted = subOctave != 0 ? 1 : 0;
  if (wanted == shift) return;
  for (int k = 0; k < kStackOscillators; ++k) {
    // Go to full rate first, then halve if the sub-octave layout is wanted. Phase 0.5 becomes
    // 0.25, which the kernel's shift reads as 0.5 again, so the main table does not jump. Leaving
    // the layout discards which half of the sub cycle was playing.
    std::uint64_t x = phases[k] << shift;
    if (wanted == 1) x >>= 1;
    phases[k] = x;
  }
  shift = wanted;
}

void setStackIncrements(StackIncrementState& state, double a, double b) {
  // The comparison covers the two increments only; ratios changed behind the pointer do not
  // trigger a recompute by themselves.
  if (b == state.lastModulatedIncrement && a == state.lastIncrement) return;
  state.lastModulatedIncrement = b;
  state.lastIncrement = a;
  // The modulation deviation is added equally to every oscillator, not scaled by its ratio. With a
  // = 0.01, b = 0.012 and ratio 1.01, x is 0.0101 + 0.002 = 0.0121 at full rate.
  const double d = b - a;
  for (int k = 0; k < kStackOscillators; ++k) {
    // Cycles per frame at the accumulators' rate. The direct form needs |x| below one cycle so that
    // x * 2^63 fits a signed 64-bit value; under FM a large a with a small b can break that, and
    // then the wrap below gives the same pitch without the overflow.
    double x = (state.ratios[k] * a + d) * state.octaveFactor;
    if (std::fabs(b) < 0.9 && std::fabs(x) < 1.0) {
      state.increments[k] = doubledIncrement((state.ratios[k] * a + d) * state.scale);
      continue;
    }
    // Whole cycles per frame do not alter the phase: 2.25 becomes 0.25, and -1.25 becomes 0.75.
    if (x < 0.0 || x >= 1.0 || std::isnan(x)) x = x - std::floor(x);
    if (!(x >= 0.0)) x = 0.0;  // NaN, also from an infinite increment
    // A tiny negative x can round to exactly 1.0 in the wrap, and 2^63 would overflow the signed
    // conversion.
    state.increments[k] = doubledIncrement(std::min(x, kBelowOne) * kTwo63);
  }
}

StackPhases renderStackStatic(const StackPhases& start, int shift, std::int32_t frames, std::int32_t osc1Shape,
                              std::int32_t pulseOffset, double osc1Inc, StackIncrementState& state, bool subOn,
                              const float* mainTable, const float* subTable, float* stackMain, float* stackSub) {
  StackPhases work = start;
  if (frames <= 0) return work;
  // Longer requests are cut to the offset buffer's length, and the returned phases then cover only
  // the frames rendered.
  frames = std::min(frames, kStackMaxFrames);
  setStackIncrements(state, osc1Inc, osc1Inc);
  std::int32_t offsets[kStackMaxFrames];
  std::fill(offsets, offsets + frames, pulseOffset);
  selectStackKernel(osc1Shape, subOn)(frames, work.data(), state.increments.data(), shift, mainTable, subTable,
                                      offsets, stackMain, stackSub);
  return work;
}

StackPhases renderStackModulated(const StackPhases& start, int shift, std::int32_t frames, std::int32_t osc1Shape,
                                 const double* pulseWidths, const double* osc1Increments,
                                 StackIncrementState& state, bool subOn, const float* mainTable,
                                 const float* subTable, float* stackMain, float* stackSub) {
  StackPhases work = start;
  if (frames <= 0) return work;
  frames = std::min(frames, kStackMaxFrames);
  const StackKernel kernel = selectStackKernel(osc1Shape, subOn);
  std::int32_t offsets[kStackMaxFrames] = {};
  // Pulse widths are read for shape 2 alone; the other shapes keep zero offsets.
  if (osc1Shape == 2) pulseOffsetsOf(pulseWidths, 0, frames, offsets);
  for (std::int32_t i = 0; i < frames;) {
    const std::int32_t end = runEnd(osc1Increments, i, frames);
    setStackIncrements(state, osc1Increments[i], osc1Increments[i]);
    // The kernel moves the working phases itself, so each run continues where the previous one
    // ended.
    kernel(end - i, work.data(), state.increments.data(), shift, mainTable, subTable, offsets + i, stackMain + i,
           stackSub + i);
    i = end;
  }
  return work;
}

StackPhases advanceStackStatic(const StackPhases& start, std::int32_t frames, double osc1Inc,
                               StackIncrementState& state) {
  StackPhases work = start;
  if (frames <= 0) return work;
  setStackIncrements(state, osc1Inc, osc1Inc);
  // Multiplying modulo 2^64 equals adding the increment once per frame, so the phases match a
  // rendered block of the same length bit for bit.
  for (int k = 0; k < kStackOscillators; ++k) work[k] += static_cast<std::uint64_t>(frames) * state.increments[k];
  return work;
}

StackPhases advanceStackModulated(const StackPhases& start, std::int32_t frames, const double* osc1Increments,
                                  StackIncrementState& state) {
  StackPhases work = start;
  for (std::int32_t i = 0; i < frames;) {
    // Splitting into the same runs as the render keeps a skipped block's phases identical to a
    // rendered one's.
    const std::int32_t end = runEnd(osc1Increments, i, frames);
    setStackIncrements(state, osc1Increments[i], osc1Increments[i]);
    for (int k = 0; k < kStackOscillators; ++k) {
      work[k] += static_cast<std::uint64_t>(end - i) * state.increments[k];
    }
    i = end;
  }
  return work;
}

}  // namespace vey::tv
