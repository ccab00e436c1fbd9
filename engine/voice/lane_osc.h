// The oscillators of W voices in SIMD lanes, run for the whole call before the laned frame loop
// (lane_kernel.h). Per lane every read, mix and phase advance is OscSection::frame's and the
// readers' of oscillator.h, operation for operation (single-precision cubic polynomial, the sine's
// series, the wrap), so the filter input and the phases and noise register left in the voice are
// bit for bit the scalar renderer's. The oscillators do not depend on one another, so each runs its
// reads and advances for all frames in a loop of its own, compiled per shape: the shapes come from
// the parameters and are the same for every voice of a call. Noise steps its register lane by lane.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// The conversions of the scalar reads (truncation to int32, int32 and float to double, double to
// float in the current rounding mode), by the instructions that do all lanes at once.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::N truncateLanes(typename LaneTypes<W>::D x) {
#if defined(__AVX512F__)
  if constexpr (W == 8) return typename LaneTypes<W>::N(_mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), 0xFF, __m512d(x)));
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return typename LaneTypes<W>::N(_mm256_cvttpd_epi32(__m256d(x)));
#endif
  return __builtin_convertvector(x, typename LaneTypes<W>::N);
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D widenLanes(typename LaneTypes<W>::N x) {
#if defined(__AVX512F__)
  if constexpr (W == 8) return typename LaneTypes<W>::D(_mm512_mask_cvtepi32_pd(_mm512_setzero_pd(), 0xFF, __m256i(x)));
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return typename LaneTypes<W>::D(_mm256_cvtepi32_pd(__m128i(x)));
#endif
  return __builtin_convertvector(x, typename LaneTypes<W>::D);
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D widenLanes(typename LaneTypes<W>::F x) {
#if defined(__AVX512F__)
  if constexpr (W == 8) return typename LaneTypes<W>::D(_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xFF, __m256(x)));
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return typename LaneTypes<W>::D(_mm256_cvtps_pd(__m128(x)));
#endif
#if defined(__SSE2__)
  if constexpr (W == 2) return typename LaneTypes<W>::D(_mm_cvtps_pd(__m128(__builtin_shufflevector(x, x, 0, 1, 0, 1))));
#endif
  return __builtin_convertvector(x, typename LaneTypes<W>::D);
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::F narrowLanes(typename LaneTypes<W>::D x) {
#if defined(__AVX512F__)
  if constexpr (W == 8) return typename LaneTypes<W>::F(_mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xFF, __m512d(x)));
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return typename LaneTypes<W>::F(_mm256_cvtpd_ps(__m256d(x)));
#endif
  return __builtin_convertvector(x, typename LaneTypes<W>::F);
}

// One table row per lane: its segments and size (rows differ between voices).
template <int W>
struct CubicRowLanes {
  const CubicSegment* segments[W];
  typename LaneTypes<W>::D size;

  void load(int l, const WaveTable& t) {
    segments[l] = t.segments.data();
    size[l] = double(t.size);
  }
};

// Each lane's segment i[l], transposed into its four coefficients.
template <int W>
VEY_FORCE_INLINE void fetchSegments(const CubicRowLanes<W>& row, typename LaneTypes<W>::N i,
                                    typename LaneTypes<W>::F& y, typename LaneTypes<W>::F& c1,
                                    typename LaneTypes<W>::F& c2, typename LaneTypes<W>::F& c3) {
#if defined(__SSE2__)
  // Byte offsets in one vector shift, rather than a shift per lane after the extraction.
  const typename LaneTypes<W>::N bytes = i << 4;
  const auto seg = [&](int l) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(row.segments[l]) +
                                                       std::uint32_t(bytes[l])));
  };
  if constexpr (W == 2) {
    const __m128 lo = _mm_unpacklo_ps(seg(0), seg(1));  // y0 y1 c1 c1
    const __m128 hi = _mm_unpackhi_ps(seg(0), seg(1));  // c2 c2 c3 c3
    y = __builtin_shufflevector(lo, lo, 0, 1);
    c1 = __builtin_shufflevector(lo, lo, 2, 3);
    c2 = __builtin_shufflevector(hi, hi, 0, 1);
    c3 = __builtin_shufflevector(hi, hi, 2, 3);
    return;
  } else if constexpr (W == 4) {
    __m128 r0 = seg(0), r1 = seg(1), r2 = seg(2), r3 = seg(3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    y = r0, c1 = r1, c2 = r2, c3 = r3;
    return;
  } else if constexpr (W == 8) {
    __m128 a0 = seg(0), a1 = seg(1), a2 = seg(2), a3 = seg(3);
    __m128 b0 = seg(4), b1 = seg(5), b2 = seg(6), b3 = seg(7);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    y = __builtin_shufflevector(a0, b0, 0, 1, 2, 3, 4, 5, 6, 7);
    c1 = __builtin_shufflevector(a1, b1, 0, 1, 2, 3, 4, 5, 6, 7);
    c2 = __builtin_shufflevector(a2, b2, 0, 1, 2, 3, 4, 5, 6, 7);
    c3 = __builtin_shufflevector(a3, b3, 0, 1, 2, 3, 4, 5, 6, 7);
    return;
  }
#endif
  for (int l = 0; l < W; ++l) {
    const CubicSegment& s = row.segments[l][std::uint32_t(i[l])];
    y[l] = s.y, c1[l] = s.c1, c2[l] = s.c2, c3[l] = s.c3;
  }
}

// readCubicF per lane. The position is at least 0 and at most the size, so the truncation to int32
// is the scalar code's to uint32.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::F readCubicLanes(const CubicRowLanes<W>& row,
                                                            typename LaneTypes<W>::D p) {
  using T = LaneTypes<W>;
  const typename T::D x = row.size * p;
  const typename T::N i = truncateLanes<W>(x);
  const typename T::F f = narrowLanes<W>(x - widenLanes<W>(i));
  typename T::F y, c1, c2, c3;
  fetchSegments<W>(row, i, y, c1, c2, c3);
  return ((c3 * f + c2) * f + c1) * f + y;
}

// readSine per lane: the same fold (fmin of two non-negative values without NaN is the smaller) and series.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D readSineLanes(typename LaneTypes<W>::D p) {
  using D = typename LaneTypes<W>::D;
  const D half = splat<W>(0.5);
  const D u = absLanes<W>(p - half);
  const D v = half - u;
  const D x = splat<W>(6.283185307179586) * (v < u ? v : u);
  const D x2 = x * x;
  const D s = x * (splat<W>(1.0) +
                   x2 * (splat<W>(-0.16666666666666666) +
                         x2 * (splat<W>(0.008333333333333333) +
                               x2 * (splat<W>(-0.0001984126984126984) +
                                     x2 * (splat<W>(2.7557319223985893e-6) + x2 * splat<W>(-2.505210838544172e-8))))));
  const D a = absLanes<W>(s);
  return p < half ? a : -a;
}

// readShape per lane for shape S (an OscShape code) at phases p with widths w.
template <int W, int S>
VEY_FORCE_INLINE typename LaneTypes<W>::D readShapeLanes(const CubicRowLanes<W>& saw, const CubicRowLanes<W>& tri,
                                                            typename LaneTypes<W>::D p,
                                                            typename LaneTypes<W>::D w) {
  using T = LaneTypes<W>;
  if constexpr (S == 0) {
    return readSineLanes<W>(p);
  } else if constexpr (S == 2) {
    typename T::D q = p + w;
    q = q >= splat<W>(1.0) ? q - splat<W>(1.0) : q;
    const typename T::F a = readCubicLanes<W>(saw, p);
    const typename T::F b = readCubicLanes<W>(saw, q);
    return widenLanes<W>(a - b) * splat<W>(0.5);
  } else if constexpr (S == 3) {
    return widenLanes<W>(readCubicLanes<W>(tri, p));
  } else {
    return widenLanes<W>(readCubicLanes<W>(saw, p));
  }
}

// Whether every lane is in [0, 1), the range wrapPhase leaves as it is.
template <int W>
VEY_FORCE_INLINE bool allInUnit(typename LaneTypes<W>::D v) {
#if defined(__AVX512F__)
  if constexpr (W == 8)
    return (_mm512_cmp_pd_mask(__m512d(v), _mm512_setzero_pd(), _CMP_GE_OQ) &
            _mm512_cmp_pd_mask(__m512d(v), _mm512_set1_pd(1.0), _CMP_LT_OQ)) == 0xFF;
#endif
#if defined(__AVX__)
  if constexpr (W == 4)
    return _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(__m256d(v), _mm256_setzero_pd(), _CMP_GE_OQ),
                                            _mm256_cmp_pd(__m256d(v), _mm256_set1_pd(1.0), _CMP_LT_OQ))) == 0xF;
#endif
#if defined(__SSE2__)
  if constexpr (W == 2)
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(__m128d(v), _mm_setzero_pd()),
                                      _mm_cmplt_pd(__m128d(v), _mm_set1_pd(1.0)))) == 3;
#endif
  bool all = true;
  for (int l = 0; l < W; ++l) all = all && v[l] >= 0.0 && v[l] < 1.0;
  return all;
}

// wrapPhase per lane. Lanes leave [0, 1) about once a cycle, so the common case is a test and a
// predicted branch, which keeps the wrap off the phase's chain of dependent operations; then the
// vector floor where the instruction set has one (it is exact), else the scalar floor lane by lane.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D wrapPhaseLanes(typename LaneTypes<W>::D v) {
  using T [[maybe_unused]] = LaneTypes<W>;
  if (__builtin_expect(allInUnit<W>(v), 1)) return v;
#if defined(__AVX512F__)
  if constexpr (W == 8) {
    const typename T::I in = (v >= splat<W>(0.0)) & (v < splat<W>(1.0));
    return in ? v : v - typename T::D(_mm512_floor_pd(__m512d(v)));
  }
#endif
#if defined(__AVX__)
  if constexpr (W == 4) {
    const typename T::I in = (v >= splat<W>(0.0)) & (v < splat<W>(1.0));
    return in ? v : v - typename T::D(_mm256_floor_pd(__m256d(v)));
  }
#endif
  for (int l = 0; l < W; ++l) v[l] = wrapPhase(v[l]);
  return v;
}

// One oscillator for the call: out[i] the read at frame i (0.0 in the muted lanes; no reads when
// out is null), then the phase advanced by inc (per frame or, for the Static class, inc[0]).
template <int W, int S, bool IncPerFrame, bool WidthPerFrame>
void oscillatorLanes(typename LaneTypes<W>::D& phase, const CubicRowLanes<W>& saw, const CubicRowLanes<W>& tri,
                     const typename LaneTypes<W>::D* width, const typename LaneTypes<W>::D* inc,
                     typename LaneTypes<W>::I muted, typename LaneTypes<W>::D* out, std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  D p = phase;
  for (std::int32_t i = 0; i < frames; ++i) {
    if (out != nullptr) {
      const D r = readShapeLanes<W, S>(saw, tri, p, width[WidthPerFrame ? i : 0]);
      out[i] = (D)((I)r & ~muted);  // 0.0 where muted (a mask select: SSE2 has no 64-bit compare)
    }
    p = wrapPhaseLanes<W>(p + inc[IncPerFrame ? i : 0]);
  }
  phase = p;
}

// oscillatorLanes for the shape code of the call.
template <int W, bool IncPerFrame, bool WidthPerFrame>
void oscillatorLanesOf(std::int32_t shape, typename LaneTypes<W>::D& phase, const CubicRowLanes<W>& saw,
                       const CubicRowLanes<W>& tri, const typename LaneTypes<W>::D* width,
                       const typename LaneTypes<W>::D* inc, typename LaneTypes<W>::I muted,
                       typename LaneTypes<W>::D* out, std::int32_t frames) {
  switch (shape) {
    case 0: oscillatorLanes<W, 0, IncPerFrame, WidthPerFrame>(phase, saw, tri, width, inc, muted, out, frames); break;
    case 2: oscillatorLanes<W, 2, IncPerFrame, WidthPerFrame>(phase, saw, tri, width, inc, muted, out, frames); break;
    case 3: oscillatorLanes<W, 3, IncPerFrame, WidthPerFrame>(phase, saw, tri, width, inc, muted, out, frames); break;
    default: oscillatorLanes<W, 1, IncPerFrame, WidthPerFrame>(phase, saw, tri, width, inc, muted, out, frames); break;
  }
}

// Noise in place of osc2: the register steps lane by lane every frame, the phase advances as ever.
template <int W, bool IncPerFrame>
void noiseLanes(typename LaneTypes<W>::D& phase, std::uint32_t* noise, const typename LaneTypes<W>::D* inc,
                typename LaneTypes<W>::D* out, std::int32_t frames) {
  typename LaneTypes<W>::D p = phase;
  for (std::int32_t i = 0; i < frames; ++i) {
    for (int l = 0; l < W; ++l) out[i][l] = nextNoise(noise[l]);
    p = wrapPhaseLanes<W>(p + inc[IncPerFrame ? i : 0]);
  }
  phase = p;
}

// Per-frame values of W voices (rows[l][i]) as one vector per frame (out[i][l]), four frames and four
// lanes at a time by a 4x4 transpose where the instruction set has it.
template <int W>
VEY_FORCE_INLINE void transposeRows(const double* const* rows, typename LaneTypes<W>::D* out, std::int32_t frames) {
  std::int32_t i = 0;
#if defined(__AVX__)
  if constexpr (W == 4 || W == 8) {
    const auto block = [&](int first, std::int32_t at, __m256d& o0, __m256d& o1, __m256d& o2, __m256d& o3) {
      const __m256d r0 = _mm256_loadu_pd(rows[first] + at), r1 = _mm256_loadu_pd(rows[first + 1] + at);
      const __m256d r2 = _mm256_loadu_pd(rows[first + 2] + at), r3 = _mm256_loadu_pd(rows[first + 3] + at);
      const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
      const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
      o0 = _mm256_permute2f128_pd(t0, t2, 0x20);
      o1 = _mm256_permute2f128_pd(t1, t3, 0x20);
      o2 = _mm256_permute2f128_pd(t0, t2, 0x31);
      o3 = _mm256_permute2f128_pd(t1, t3, 0x31);
    };
    for (; i + 4 <= frames; i += 4) {
      __m256d a[4], b[4];
      block(0, i, a[0], a[1], a[2], a[3]);
      if constexpr (W == 4) {
        for (int k = 0; k < 4; ++k) out[i + k] = typename LaneTypes<W>::D(a[k]);
      } else {
        block(4, i, b[0], b[1], b[2], b[3]);
        for (int k = 0; k < 4; ++k) out[i + k] = __builtin_shufflevector(a[k], b[k], 0, 1, 2, 3, 4, 5, 6, 7);
      }
    }
  }
#endif
  for (; i < frames; ++i)
    for (int l = 0; l < W; ++l) out[i][l] = rows[l][i];
}

// The same for float rows, widened to double (exactly, as the scalar mix does).
template <int W>
VEY_FORCE_INLINE void transposeRows(const float* const* rows, typename LaneTypes<W>::D* out, std::int32_t frames) {
  std::int32_t i = 0;
#if defined(__AVX__)
  if constexpr (W == 4 || W == 8) {
    const auto block = [&](int first, std::int32_t at, __m256d* o) {
      __m128 r0 = _mm_loadu_ps(rows[first] + at), r1 = _mm_loadu_ps(rows[first + 1] + at);
      __m128 r2 = _mm_loadu_ps(rows[first + 2] + at), r3 = _mm_loadu_ps(rows[first + 3] + at);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      o[0] = _mm256_cvtps_pd(r0), o[1] = _mm256_cvtps_pd(r1), o[2] = _mm256_cvtps_pd(r2), o[3] = _mm256_cvtps_pd(r3);
    };
    for (; i + 4 <= frames; i += 4) {
      __m256d a[4], b[4];
      block(0, i, a);
      if constexpr (W == 4) {
        for (int k = 0; k < 4; ++k) out[i + k] = typename LaneTypes<W>::D(a[k]);
      } else {
        block(4, i, b);
        for (int k = 0; k < 4; ++k) out[i + k] = __builtin_shufflevector(a[k], b[k], 0, 1, 2, 3, 4, 5, 6, 7);
      }
    }
  }
#endif
  for (; i < frames; ++i)
    for (int l = 0; l < W; ++l) out[i][l] = double{rows[l][i]};
}

// OscSection<M, Stack>::frame for every frame of the call, in lanes: the filter input of frame i in
// input[i], the phases and noise registers of the first `count` lanes stored in their voices. Lanes
// past count repeat the last voice (their results are finite and never stored).
template <int W, ModClass M, bool Stack, class Setup>
void oscillatorPass(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                    typename LaneTypes<W>::D* input) {
  using T = LaneTypes<W>;
  using D = typename T::D;
  using I = typename T::I;
  constexpr bool kModulated = M == ModClass::Modulated;
  if (count == 1 || 4 * count <= W) {
    // Mostly empty lanes cost more than the voices' own scalar frames.
    for (int l = 0; l < W; ++l) {
      for (std::int32_t i = 0; i < frames; ++i)
        input[i][l] = l < count ? set[l]->oscs.frame(*v[l], set[l]->osc, i) : 0.0;
    }
    return;
  }
  const OscCall& c0 = set[0]->osc;  // the shapes and switches, from the parameters
  const bool subOn = c0.subOn;
  bool readOsc2 = true;
  if constexpr (!kModulated) readOsc2 = set[0]->oscs.readOsc2;

  CubicRowLanes<W> saw1, tri1, saw2, tri2, sawSub, triSub;
  D phase1, phase2, phaseSub;
  std::uint32_t noise[W];
  I muted1, muted2;
  D subFrac, level1, level2, stackGain;
  I stackMuted;
  D width[kModulated ? kStackMaxFrames : 1], inc1[kModulated ? kStackMaxFrames : 1],
      inc2[kModulated ? kStackMaxFrames : 1], incSub[kModulated ? kStackMaxFrames : 1];
  const double* widthRows[W];
  const double* inc1Rows[W];
  const double* inc2Rows[W];
  D octave;
  const float* mainRows[W];
  const float* subRows[W];
  for (int l = 0; l < W; ++l) {
    const OscCall& c = set[l]->osc;
    const auto& o = set[l]->oscs;
    const Voice& x = *v[l];
    saw1.load(l, *c.osc1Saw);
    tri1.load(l, *c.osc1Tri);
    saw2.load(l, *c.osc2Saw);
    tri2.load(l, *c.osc2Tri);
    sawSub.load(l, *c.subSaw);
    triSub.load(l, *c.subTri);
    phase1[l] = x.osc1Phase;
    phase2[l] = x.osc2Phase;
    phaseSub[l] = x.subPhase;
    noise[l] = x.noiseState;
    muted1[l] = c.osc1Muted ? -1 : 0;
    muted2[l] = c.osc2Muted ? -1 : 0;
    subFrac[l] = c.subFrac;
    level1[l] = c.osc1Level;
    level2[l] = c.osc2Level;
    if constexpr (Stack) {
      stackGain[l] = o.stack.gain;
      stackMuted[l] = o.stack.muted ? -1 : 0;
      mainRows[l] = &o.stack.stackMain[0];
      subRows[l] = &o.stack.stackSub[0];
    }
    if constexpr (kModulated) {
      widthRows[l] = &o.pulseWidths[0];
      inc1Rows[l] = &o.osc1Increments[0];
      inc2Rows[l] = &o.osc2Increments[0];
      octave[l] = c.octaveFactor;
    } else {
      width[0][l] = c.pulseWidth;
      inc1[0][l] = o.inc.osc1;
      incSub[0][l] = o.inc.sub;
      inc2[0][l] = o.inc.osc2;
    }
  }

  if constexpr (kModulated) {
    transposeRows<W>(widthRows, width, frames);
    transposeRows<W>(inc1Rows, inc1, frames);
    transposeRows<W>(inc2Rows, inc2, frames);
    for (std::int32_t i = 0; i < frames; ++i) incSub[i] = inc1[i] * octave;
  }

  D out1[kStackMaxFrames], out2[kStackMaxFrames], outSub[kStackMaxFrames];
  const D half = splat<W>(0.5);
  oscillatorLanesOf<W, kModulated, kModulated>(c0.osc1Shape, phase1, saw1, tri1, width, inc1, muted1, out1, frames);
  oscillatorLanesOf<W, kModulated, false>(c0.subCode, phaseSub, sawSub, triSub, &half, incSub, muted1,
                                          subOn ? outSub : nullptr, frames);
  if (c0.osc2Shape == 4) {
    noiseLanes<W, kModulated>(phase2, noise, inc2, out2, frames);
  } else {
    oscillatorLanesOf<W, kModulated, kModulated>(c0.osc2Shape, phase2, saw2, tri2, width, inc2, muted2,
                                                 readOsc2 ? out2 : nullptr, frames);
    if (!readOsc2)
      for (std::int32_t i = 0; i < frames; ++i) out2[i] = splat<W>(0.0);
  }

  // The mix: StackSection::mix (or OscCall::blend) and the two levels.
  D stackMain[Stack ? kStackMaxFrames : 1], stackSub[Stack ? kStackMaxFrames : 1];
  if constexpr (Stack) {
    transposeRows<W>(mainRows, stackMain, frames);
    if (subOn) transposeRows<W>(subRows, stackSub, frames);
  }
  const D one = splat<W>(1.0);
  for (std::int32_t i = 0; i < frames; ++i) {
    const D o1 = out1[i];
    D mix;
    if constexpr (Stack) {
      mix = (o1 + stackMain[i]) * stackGain;
      if (subOn) {
        const D s = (outSub[i] + stackSub[i]) * stackGain;
        mix = mix * (one - subFrac) + s * subFrac;
      }
      mix = (D)((I)mix & ~stackMuted);
    } else {
      mix = subOn ? o1 * (one - subFrac) + outSub[i] * subFrac : o1;
    }
    input[i] = mix * level1 + out2[i] * level2;
  }

  for (int l = 0; l < count; ++l) {
    Voice& x = *v[l];
    x.osc1Phase = phase1[l];
    x.osc2Phase = phase2[l];
    x.subPhase = phaseSub[l];
    x.noiseState = noise[l];
  }
}

}  // namespace
}  // namespace vey::tv
