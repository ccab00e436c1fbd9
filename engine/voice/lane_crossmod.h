// The CrossMod class's oscillators in SIMD lanes: the coupled loop of osc2, FM and sync frame after
// frame, osc1 and the sub oscillator on its increments, each voice's detune stack on them, then the
// ring modulation and the mix, per lane as OscSection<CrossMod>::frame does them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_osc_loops.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// quantizeOsc1Increment per lane: the truncation of inc x 2^27 toward zero, back to double. AVX-512
// converts as the scalar code does; AVX rounds toward zero, which gives the same for |x| < 2^63 (plus
// 0.0 turns a -0.0 into the 0.0 the integer gives), and marks the lanes beyond that in `outside`.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D quantizeIncrementLanes(typename LaneTypes<W>::D inc,
                                                               [[maybe_unused]] typename LaneTypes<W>::I& outside) {
  using D = typename LaneTypes<W>::D;
  [[maybe_unused]] const D x = inc * splat<W>(134217728.0);
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  if constexpr (W == 8)
    return D(_mm512_cvtepi64_pd(_mm512_cvttpd_epi64(__m512d(x)))) * splat<W>(1.0 / 134217728.0);
#endif
#if defined(__AVX__)
  if constexpr (W == 4) {
    outside |= ~(absLanes<W>(x) < splat<W>(9223372036854775808.0));
    const D t = D(_mm256_round_pd(__m256d(x), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)) + splat<W>(0.0);
    return t * splat<W>(1.0 / 134217728.0);
  }
#endif
  D q;
  for (int l = 0; l < W; ++l) q[l] = quantizeOsc1Increment(inc[l]);
  return q;
}

// What the coupled loop of the cross-modulation gives per frame: osc2's read before the ring
// modulation, osc1's increment under FM and its quantized form (osc1's own advance).
template <int W>
struct CrossModRows {
  typename LaneTypes<W>::D* osc2;
  typename LaneTypes<W>::D* modulated;
  typename LaneTypes<W>::D* quantized;
};

// OscSection<CrossMod>::frame's osc2 read, FM increment, osc1 phase and sync, frame after frame (with
// sync each hangs on the one before): osc2 of shape S2 (4: noise), FM when Fm, osc2 reset by osc1's
// wraps when Sync. osc1's read and the sub oscillator, which hang on nothing of it but the increments,
// run after it in loops of their own. Without Fm the increment is osc1's own, which is already
// quantized, and `rows` get none.
template <int W, int S2, bool Fm, bool Sync>
void crossModLanes(OscLanes<W>& osc2, std::uint32_t* noise, typename LaneTypes<W>::D phase1,
                   const typename LaneTypes<W>::D* inc1, const typename LaneTypes<W>::D* inc2,
                   const typename LaneTypes<W>::D* width, const typename LaneTypes<W>::D* depth,
                   const typename LaneTypes<W>::D* scale, typename LaneTypes<W>::D trim, CrossModRows<W> rows,
                   typename LaneTypes<W>::I& outside, std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  const CubicRowLanes<W> saw = osc2.saw, tri = osc2.tri;
  D p1 = phase1, p2 = osc2.phase;
  const I keep = ~osc2.muted;
  const D one = splat<W>(1.0), zero = splat<W>(0.0), unit = splat<W>(kFmUnit), forward = splat<W>(0.00007);
  for (std::int32_t i = 0; i < frames; ++i) {
    D u;
    if constexpr (S2 == 4) {
      for (int l = 0; l < W; ++l) u[l] = nextNoise(noise[l]);
    } else {
      u = (D)((I)readShapeLanes<W, S2>(saw, tri, p2, width[i]) & keep);
    }
    rows.osc2[i] = u;
    D q = inc1[i];
    if constexpr (Fm) {
      // fmIncrement: at a zero increment the deviation itself.
      const D inc = q;
      const D du = depth[i] * u;
      const D f = inc * (one + du * scale[i]);
      const D m = inc == zero ? (du * unit) * trim : f;
      rows.modulated[i] = m;
      q = quantizeIncrementLanes<W>(m, outside);
      rows.quantized[i] = q;
    }
    const D next2 = wrapPhaseLanes<W>(p2 + inc2[i]);
    if constexpr (Sync) {
      const D u1 = p1 + q;
      p1 = wrapPhaseLanes<W>(u1);
      const I ahead = u1 >= one, back = u1 < zero;
      p2 = ahead ? forward : (back ? zero : next2);
      if constexpr (S2 == 4) {
        for (unsigned bits = laneBits<W>(ahead | back); bits != 0; bits &= bits - 1)
          noise[__builtin_ctz(bits)] = kNoiseSeed;
      }
    } else {
      p2 = next2;
    }
  }
  osc2.phase = p2;
}

template <int W, bool Fm, bool Sync>
void crossModLanesOf(std::int32_t shape2, OscLanes<W>& osc2, std::uint32_t* noise, typename LaneTypes<W>::D phase1,
                     const typename LaneTypes<W>::D* inc1, const typename LaneTypes<W>::D* inc2,
                     const typename LaneTypes<W>::D* width, const typename LaneTypes<W>::D* depth,
                     const typename LaneTypes<W>::D* scale, typename LaneTypes<W>::D trim, CrossModRows<W> rows,
                     typename LaneTypes<W>::I& outside, std::int32_t frames) {
  switch (shape2) {
    case 0: crossModLanes<W, 0, Fm, Sync>(osc2, noise, phase1, inc1, inc2, width, depth, scale, trim, rows, outside, frames); break;
    case 2: crossModLanes<W, 2, Fm, Sync>(osc2, noise, phase1, inc1, inc2, width, depth, scale, trim, rows, outside, frames); break;
    case 3: crossModLanes<W, 3, Fm, Sync>(osc2, noise, phase1, inc1, inc2, width, depth, scale, trim, rows, outside, frames); break;
    case 4: crossModLanes<W, 4, Fm, Sync>(osc2, noise, phase1, inc1, inc2, width, depth, scale, trim, rows, outside, frames); break;
    default: crossModLanes<W, 1, Fm, Sync>(osc2, noise, phase1, inc1, inc2, width, depth, scale, trim, rows, outside, frames); break;
  }
}

// Doubles as 64-bit integers truncated toward zero, for |x| < 2^63 (as the caller ensures). AVX2 has
// no instruction for it and builds the integer from the exponent and the mantissa (the shift out to
// the right drops the fraction, which truncates the magnitude).
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::I truncateTo64(typename LaneTypes<W>::D x) {
  using I = typename LaneTypes<W>::I;
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  if constexpr (W == 8) return I(_mm512_cvttpd_epi64(__m512d(x)));
#endif
#if defined(__AVX2__)
  if constexpr (W == 4) {
    const __m256i bits = _mm256_castpd_si256(__m256d(x));
    const __m256i sign = _mm256_cmpgt_epi64(_mm256_setzero_si256(), bits);
    const __m256i e = _mm256_srli_epi64(_mm256_and_si256(bits, _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)), 52);
    const __m256i m = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll)),
                                      _mm256_set1_epi64x(0x0010000000000000ll));
    const __m256i bias = _mm256_set1_epi64x(1075);
    const __m256i up = _mm256_sllv_epi64(m, _mm256_sub_epi64(e, bias));    // 0 where e < 1075 (the count wraps)
    const __m256i down = _mm256_srlv_epi64(m, _mm256_sub_epi64(bias, e));  // 0 where e > 1075
    const __m256i r = _mm256_or_si256(up, down);                           // e == 1075: m from both
    return I(_mm256_sub_epi64(_mm256_xor_si256(r, sign), sign));
  }
#endif
  return __builtin_convertvector(x, I);
}

// StackSection<true>::crossModFrame for every frame of the call, for the voice in lane l: the eight
// oscillators' increments (setStackIncrements' direct form, which is all but always the one taken; the
// scalar function where it is not) and accumulators in vectors of the unit's width, their reads and
// sums as the stack kernels do them (Pulse: osc1's pulse, Dual: the sub section as well).
template <int W, bool Pulse, bool Dual>
void stackCrossModLanes(StackSection<true>& st, int l, const typename LaneTypes<W>::D* inc,
                        const typename LaneTypes<W>::D* modulated, const typename LaneTypes<W>::D* widths,
                        std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using U = typename LaneTypes<W>::U;
  constexpr int P = kStackOscillators / W;  // vectors per eight oscillators
  StackIncrementState& state = st.state;
  D ratios[P];
  U phase[P], step[P]{};
  for (int k = 0; k < kStackOscillators; ++k) {
    ratios[k / W][k % W] = state.ratios[k];
    phase[k / W][k % W] = st.work[k];
  }
  const D octave = splat<W>(state.octaveFactor), scale = splat<W>(state.scale), one = splat<W>(1.0);
  const int shift = st.shift;
  const float* mainTable = st.tables.main;
  const float* subTable = st.tables.sub;
  double lastA = std::numeric_limits<double>::quiet_NaN(), lastB = lastA;
  // The table positions through a store and scalar reloads (lane extractions cost more).
  alignas(64) std::uint64_t at[kStackOscillators];
  const auto positions = [&](int by) {
    for (int p = 0; p < P; ++p) *reinterpret_cast<U*>(at + p * W) = (phase[p] << by) >> 53;
    __asm__("" : "+m"(at));
  };
  for (std::int32_t i = 0; i < frames; ++i) {
    const double a = inc[i][l], b = modulated[i][l];
    if (!(b == lastB && a == lastA)) {
      lastA = a, lastB = b;
      const D da = splat<W>(a), d = splat<W>(b - a);
      D y[P];
      bool direct = std::fabs(b) < 0.9;
      for (int p = 0; p < P; ++p) {
        y[p] = ratios[p] * da + d;
        direct = direct && allLanes<W>(absLanes<W>(y[p] * octave) < one);
      }
      if (direct) {
        for (int p = 0; p < P; ++p) step[p] = U(truncateTo64<W>(y[p] * scale)) * 2u;
      } else {
        setStackIncrements(state, a, b);
        for (int k = 0; k < kStackOscillators; ++k) step[k / W][k % W] = state.increments[k];
      }
    }
    positions(shift);
    float x[kStackOscillators];
    for (int k = 0; k < kStackOscillators; ++k) x[k] = mainTable[at[k]];
    if constexpr (Pulse) {
      const auto offset = static_cast<std::uint64_t>(static_cast<std::int32_t>(2048.0 * widths[i][l]));
      float y[kStackOscillators];
      for (int k = 0; k < kStackOscillators; ++k) y[k] = mainTable[(at[k] + offset) & (kStackTableSize - 1)];
      st.stackMain[i] = (pairwiseSum(x) - pairwiseSum(y)) * 0.5f;
    } else {
      st.stackMain[i] = pairwiseSum(x);
    }
    if constexpr (Dual) {
      positions(0);
      float y[kStackOscillators];
      for (int k = 0; k < kStackOscillators; ++k) y[k] = subTable[at[k]];
      st.stackSub[i] = pairwiseSum(y);
    }
    for (int p = 0; p < P; ++p) phase[p] += step[p];
  }
  for (int k = 0; k < kStackOscillators; ++k) st.work[k] = phase[k / W][k % W];
}

// Each voice's detune stack for the call on its own increments (stackCrossModLanes), the sums of
// all voices transposed into lanes: the main section's into main, the sub section's into sub.
template <int W, class Setup>
VEY_FORCE_INLINE void stackCrossModPass(Setup* const* set, int count, const OscCall& c0,
                                        const typename LaneTypes<W>::D* inc1, const typename LaneTypes<W>::D* mod,
                                        const typename LaneTypes<W>::D* widths, typename LaneTypes<W>::D* main,
                                        typename LaneTypes<W>::D* sub, std::int32_t frames) {
  const bool subOn = c0.subOn;
  const float* mainRows[W];
  const float* subRows[W];
  for (int l = 0; l < W; ++l) {
    auto& st = set[l]->oscs.stack;
    if (l < count && frames > 0) {
      if (c0.osc1Shape == 2) {
        if (subOn) stackCrossModLanes<W, true, true>(st, l, inc1, mod, widths, frames);
        else stackCrossModLanes<W, true, false>(st, l, inc1, mod, widths, frames);
      } else {
        if (subOn) stackCrossModLanes<W, false, true>(st, l, inc1, mod, widths, frames);
        else stackCrossModLanes<W, false, false>(st, l, inc1, mod, widths, frames);
      }
    }
    mainRows[l] = st.stackMain;
    subRows[l] = st.stackSub;
  }
  transposeRows<W>(mainRows, main, frames);
  if (subOn) transposeRows<W>(subRows, sub, frames);
}

// What the cross-modulation's mix reads per frame: osc1's and the sub oscillator's reads, the
// stack's sums (with the stack), osc2's read before the ring modulation and the FM depth.
template <int W>
struct CrossModMixRows {
  const typename LaneTypes<W>::D* out1;
  const typename LaneTypes<W>::D* outSub;
  const typename LaneTypes<W>::D* stackMain;
  const typename LaneTypes<W>::D* stackSub;
  const typename LaneTypes<W>::D* osc2;
  const typename LaneTypes<W>::D* depth;
};

// The ring modulation and the mix into the filter input, as OscSection<CrossMod>::frame does them.
template <int W, bool Stack, class Section>
VEY_FORCE_INLINE void mixCrossMod(const Section& s0, const VoiceOscLanes<W>& lanes, bool subOn, CrossModMixRows<W> in,
                                  typename LaneTypes<W>::D* input, std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  const bool ring = s0.ring;
  const D one = splat<W>(1.0);
  const D ringGain = splat<W>(s0.ringGain);
  const bool fmInUse = s0.fmInUse;
  for (std::int32_t i = 0; i < frames; ++i) {
    const D o1 = in.out1[i];
    D mix, ringSource = o1;
    if constexpr (Stack) {
      const D m = (D)((I)((o1 + in.stackMain[i]) * lanes.stackGain) & ~lanes.stackMuted);
      mix = m;
      if (subOn) {
        const D subSum = in.outSub[i] + in.stackSub[i];
        const D s = ring ? subSum : subSum * lanes.stackGain;
        mix = (D)((I)(m * (one - lanes.subFrac) + s * lanes.subFrac) & ~lanes.stackMuted);
      }
      ringSource = m;
    } else {
      mix = subOn ? o1 * (one - lanes.subFrac) + in.outSub[i] * lanes.subFrac : o1;
    }
    D r = in.osc2[i];
    if (ring) r = r * (ringSource * (fmInUse ? ringGain : (in.depth[i] > splat<W>(0.0) ? ringGain : one)));
    input[i] = mix * lanes.level1 + r * lanes.level2;
  }
}

// The CrossMod class's oscillators for the call in lanes (count of at least 2, W at most 4 times it):
// the coupled loop, osc1's and the sub oscillator's reads on its increments, each voice's detune stack
// on its increments, then the ring modulation and the mix as OscSection<CrossMod>::frame does them.
// False, and nothing stored, when an increment left the range the vector truncation covers: the
// caller then renders the scalar frames.
template <int W, bool Stack, class Setup>
bool crossModPass(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                  typename LaneTypes<W>::D* input) {
  using T = LaneTypes<W>;
  using D = typename T::D;
  using I = typename T::I;
  const auto& s0 = set[0]->oscs;
  const OscCall& c0 = set[0]->osc;
  const bool subOn = c0.subOn;
  const bool ring = s0.ring, sync = s0.sync;

  VoiceOscLanes<W> lanes;
  const double* widthRows[W];
  const double* inc1Rows[W];
  const double* inc2Rows[W];
  const double* depthRows[W];
  bool zeroInc = false, anyDepth = false;
  for (int l = 0; l < W; ++l) {
    const auto& o = set[l]->oscs;
    lanes.template load<Stack>(l, *set[l], *v[l]);
    widthRows[l] = o.mod.pulseWidths;
    inc1Rows[l] = o.mod.osc1Increments;
    inc2Rows[l] = o.mod.osc2Increments;
    depthRows[l] = o.fmDepths;
    for (std::int32_t i = 0; i < frames; ++i) {
      zeroInc = zeroInc || o.mod.osc1Increments[i] == 0.0;
      anyDepth = anyDepth || o.fmDepths[i] != 0.0;
    }
  }
  // With ring modulation, or a depth of 0 throughout, osc1's increment stays its own: inc x (1 + 0) is
  // inc (the reads are finite), except at a zero increment.
  const bool fm = !ring && (anyDepth || zeroInc);

  // Rows that are done with share their storage with later ones, which keeps the audio thread's stack
  // short: the FM scale is read frame by frame just before that frame's increment replaces it, osc2's
  // increments end with the coupled loop (osc1's reads follow), the quantized increments with osc1's
  // loop (the stack's sums follow).
  D widths[kStackMaxFrames], inc1[kStackMaxFrames], inc2[kStackMaxFrames], depth[kStackMaxFrames];
  D u[kStackMaxFrames], modulated[kStackMaxFrames], quantized[kStackMaxFrames], outSub[kStackMaxFrames];
  D* const scale = modulated;
  D* const out1 = inc2;
  transposeRows<W>(widthRows, widths, frames);
  transposeRows<W>(inc1Rows, inc1, frames);
  transposeRows<W>(inc2Rows, inc2, frames);
  if (fm || ring) transposeRows<W>(depthRows, depth, frames);
  const D trim = splat<W>(s0.noiseTrim);
  if (fm)
    for (std::int32_t i = 0; i < frames; ++i) scale[i] = splat<W>(kFmUnit) / inc1[i] * trim;
  const CrossModRows<W> rows{u, modulated, quantized};
  I outside = splatI<W>(0);
  const auto coupled = [&](auto fmOn, auto syncOn) {
    crossModLanesOf<W, decltype(fmOn)::value, decltype(syncOn)::value>(c0.osc2Shape, lanes.osc2, lanes.noise,
                                                                      lanes.osc1.phase, inc1, inc2, widths, depth,
                                                                      scale, trim, rows, outside, frames);
  };
  if (fm) {
    if (sync) coupled(std::true_type{}, std::true_type{});
    else coupled(std::true_type{}, std::false_type{});
  } else {
    if (sync) coupled(std::false_type{}, std::true_type{});
    else coupled(std::false_type{}, std::false_type{});
  }
  if (anyLane<W>(outside)) return false;
  const D* mod = fm ? modulated : inc1;

  const LaneRows<W> widthFeed{widths};
  oscillatorLanesOf<W, LaneRows<W>, LaneRows<W>>(c0.osc1Shape, lanes.osc1, LaneRows<W>{fm ? quantized : inc1},
                                                widthFeed, ToRow<W>{out1}, frames);
  oscillatorLanesOf<W, ScaledRows<W>, CallValue<W>>(c0.subCode, lanes.sub, ScaledRows<W>{mod, lanes.octave},
                                                    CallValue<W>{splat<W>(0.5)}, ToRow<W>{subOn ? outSub : nullptr},
                                                    frames);

  // Each voice's stack, frame by frame on its own increments.
  D* const stackMain = quantized;
  D stackSub[Stack ? kStackMaxFrames : 1];
  if constexpr (Stack) stackCrossModPass<W>(set, count, c0, inc1, mod, widths, stackMain, stackSub, frames);
  mixCrossMod<W, Stack>(s0, lanes, subOn, CrossModMixRows<W>{out1, outSub, stackMain, stackSub, u, depth}, input,
                        frames);

  lanes.store(count, v);
  return true;
}

}  // namespace
}  // namespace vey::tv
