// The osc1 detune stack: eight detuned copies of osc1 (and of the sub oscillator while it sounds) on
// 64-bit integer phase accumulators, read from 2048-sample single-cycle rows without interpolation.
//
// One set of accumulators serves both stacks: the sub stack reads them as stored, the osc1 stack
// shifted left by the voice's subOctaveShift, so the sub stack sits an octave below with locked phases.
// The operations work on any voice record with the fields stackPhases, subOctaveShift,
// stackDetuneCache and stackRatios.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace vey::tv {

inline constexpr int kStackOscillators = 8;
inline constexpr int kStackTableSize = 2048;
inline constexpr int kStackMaxFrames = 64;  // a renderer call covers at most 64 frames

// Gain of the osc1 section and of the sub section in every stack variant: index 1 for the sine
// (osc1_shape 0), else index 0.
inline constexpr std::array<float, 2> StackGainTable = {0.297f, 0.288f};

// Offset of each stack oscillator in units of osc1_detune * 20 / 127 cents.
inline constexpr std::array<std::int32_t, kStackOscillators> StackDetuneOffsets = {-7, -5, -3, -1, 1, 3, 5, 7};

using StackPhases = std::array<std::uint64_t, kStackOscillators>;

// Eight values summed in the fixed pairwise order the stack is tuned with.
inline float pairwiseSum(const float (&v)[kStackOscillators]) {
  return ((v[7] + v[6]) + (v[5] + v[4])) + ((v[3] + v[2]) + (v[1] + v[0]));
}

// Increments of the eight oscillators for the current (base, modulated) increment pair.
struct StackIncrementState {
  double lastModulatedIncrement = std::numeric_limits<double>::quiet_NaN();
  double lastIncrement = std::numeric_limits<double>::quiet_NaN();
  StackPhases increments{};   // two's complement: a negative value steps backwards
  double octaveFactor = 1.0;  // 0.5 while sub_octave is on
  double scale = 9223372036854775808.0;  // octaveFactor * 2^63
  const double* ratios = nullptr;        // the voice's stackRatios
};

// A fresh state for one renderer call.
StackIncrementState makeStackIncrementState(const double* ratios, std::int32_t subOctave);

// A kernel: frames of the stack into stackMain (and stackSub for the dual ones), advancing the
// accumulators. shift is the voice's subOctaveShift, pulseOffsets one offset per frame.
using StackKernelFunction = void(std::int32_t frames, std::uint64_t* acc, const std::uint64_t* increments, int shift,
                                 const float* mainTable, const float* subTable, const std::int32_t* pulseOffsets,
                                 float* stackMain, float* stackSub);
using StackKernel = StackKernelFunction*;

// The four kernels, each of that signature.
StackKernelFunction stackKernelPulseDual;
StackKernelFunction stackKernelPulse;
StackKernelFunction stackKernelTableDual;
StackKernelFunction stackKernelTable;

// The kernel for an osc1 shape (2 is the pulse) and the sub oscillator's state.
StackKernel selectStackKernel(std::int32_t osc1Shape, bool subOn);

// The per-field cores of the operations below.
void refreshStackRatios(std::int32_t& detuneCache, double* ratios, std::int32_t detune);
void rescaleStackPhases(std::uint64_t* phases, std::uint8_t& shift, std::int32_t subOctave);
void setStackIncrements(StackIncrementState& state, double a, double b);

// Static form: the whole call with one increment and one pulse offset.
StackPhases renderStackStatic(const StackPhases& start, int shift, std::int32_t frames, std::int32_t osc1Shape,
                              std::int32_t pulseOffset, double osc1Inc, StackIncrementState& state, bool subOn,
                              const float* mainTable, const float* subTable, float* stackMain, float* stackSub);
// Modulated form: per-frame increments and pulse widths, in runs of equal increment.
StackPhases renderStackModulated(const StackPhases& start, int shift, std::int32_t frames, std::int32_t osc1Shape,
                                 const double* pulseWidths, const double* osc1Increments,
                                 StackIncrementState& state, bool subOn, const float* mainTable,
                                 const float* subTable, float* stackMain, float* stackSub);
// Accumulators advanced by frames frames without reading a table: the early stop of a voice.
StackPhases advanceStackStatic(const StackPhases& start, std::int32_t frames, double osc1Inc,
                               StackIncrementState& state);
StackPhases advanceStackModulated(const StackPhases& start, std::int32_t frames, const double* osc1Increments,
                                  StackIncrementState& state);

struct DetuneStack {
  // Recomputes the ratios when osc1_detune changed; every renderer variant runs it.
  template <class V>
  static void refreshRatios(V& voice, std::int32_t detune) {
    refreshStackRatios(voice.stackDetuneCache, &voice.stackRatios[0], detune);
  }

  // Re-encodes the accumulators when sub_octave changed; runs before anything reads them.
  template <class V>
  static void applySubOctave(V& voice, std::int32_t subOctave) {
    rescaleStackPhases(&voice.stackPhases[0], voice.subOctaveShift, subOctave);
  }

  static void setIncrements(StackIncrementState& state, double a, double b) { setStackIncrements(state, a, b); }

  template <class V>
  static StackPhases renderBlock(const V& voice, std::int32_t frames, std::int32_t osc1Shape,
                                 std::int32_t pulseOffset, double osc1Inc, StackIncrementState& state, bool subOn,
                                 const float* mainTable, const float* subTable, float* stackMain, float* stackSub) {
    return renderStackStatic(phasesOf(voice), voice.subOctaveShift, frames, osc1Shape, pulseOffset, osc1Inc, state,
                             subOn, mainTable, subTable, stackMain, stackSub);
  }

  template <class V>
  static StackPhases renderBlock(const V& voice, std::int32_t frames, std::int32_t osc1Shape,
                                 const double* pulseWidths, const double* osc1Increments, StackIncrementState& state,
                                 bool subOn, const float* mainTable, const float* subTable, float* stackMain,
                                 float* stackSub) {
    return renderStackModulated(phasesOf(voice), voice.subOctaveShift, frames, osc1Shape, pulseWidths,
                                osc1Increments, state, subOn, mainTable, subTable, stackMain, stackSub);
  }

  template <class V>
  static void storePhases(V& voice, const StackPhases& phases) {
    for (int k = 0; k < kStackOscillators; ++k) voice.stackPhases[k] = phases[k];
  }

  template <class V>
  static StackPhases phasesOf(const V& voice) {
    StackPhases p;
    for (int k = 0; k < kStackOscillators; ++k) p[k] = voice.stackPhases[k];
    return p;
  }
};

}  // namespace vey::tv
