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
#include <limits>
#include <type_traits>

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

// One table row per lane: its segments (also as addresses in a vector) and size (rows differ
// between voices).
template <int W>
struct CubicRowLanes {
  const CubicSegment* segments[W];
  typename LaneTypes<W>::I addresses;
  typename LaneTypes<W>::D size;

  void load(int l, const WaveTable& t) {
    segments[l] = t.segments.data();
    addresses[l] = std::int64_t(reinterpret_cast<std::uintptr_t>(segments[l]));
    size[l] = double(t.size);
  }
};

// A read's position in each lane's row: the segment (as a byte offset into the row) and the
// fraction, readCubicF's conversions. The position is at least 0 and at most the size, so the
// truncation to int32 is the scalar code's to uint32.
template <int W>
struct CubicAt {
  typename LaneTypes<W>::N bytes;
  typename LaneTypes<W>::F f;
};
template <int W>
VEY_FORCE_INLINE CubicAt<W> cubicAt(const CubicRowLanes<W>& row, typename LaneTypes<W>::D p) {
  const typename LaneTypes<W>::D x = row.size * p;
  const typename LaneTypes<W>::N i = truncateLanes<W>(x);
  return {i << 4, narrowLanes<W>(x - widenLanes<W>(i))};
}

// readCubicF's polynomial, the same operations in every lane whatever the vector's width.
template <class V>
VEY_FORCE_INLINE V cubicPolynomial(V y, V c1, V c2, V c3, V f) {
  return ((c3 * f + c2) * f + c1) * f + y;
}

#if defined(__SSE2__)
// Four segments per 128-bit block (one in each of r0..r3) to their coefficients across the block.
VEY_FORCE_INLINE void transposeSegments(__m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128& y, __m128& c1,
                                        __m128& c2, __m128& c3) {
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  y = r0, c1 = r1, c2 = r2, c3 = r3;
}
#endif
#if defined(__AVX__)
VEY_FORCE_INLINE void transposeSegments(__m256 r0, __m256 r1, __m256 r2, __m256 r3, __m256& y, __m256& c1,
                                        __m256& c2, __m256& c3) {
  const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1)), t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
  const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
  y = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2));
  c1 = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
  c2 = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
  c3 = _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3));
}
// Two segments as one vector, a in the low half.
VEY_FORCE_INLINE __m256 segmentPair(__m128 a, __m128 b) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(a), b, 1);
}
// The polynomial at f of the segments a(k) (low half) and b(k) (high half), k = 0..3.
template <class A, class B>
VEY_FORCE_INLINE __m256 cubicPairs(const A& a, const B& b, __m256 f) {
  __m256 y, c1, c2, c3;
  transposeSegments(segmentPair(a(0), b(0)), segmentPair(a(1), b(1)), segmentPair(a(2), b(2)),
                    segmentPair(a(3), b(3)), y, c1, c2, c3);
  return cubicPolynomial(y, c1, c2, c3, f);
}
#endif
#if defined(__AVX512F__)
VEY_FORCE_INLINE void transposeSegments(__m512 r0, __m512 r1, __m512 r2, __m512 r3, __m512& y, __m512& c1,
                                        __m512& c2, __m512& c3) {
  // The zero-masked forms: the plain ones trip GCC 12's uninitialised-value warning.
  const __m512d t0 = _mm512_castps_pd(_mm512_maskz_unpacklo_ps(0xFFFF, r0, r1));
  const __m512d t1 = _mm512_castps_pd(_mm512_maskz_unpackhi_ps(0xFFFF, r0, r1));
  const __m512d t2 = _mm512_castps_pd(_mm512_maskz_unpacklo_ps(0xFFFF, r2, r3));
  const __m512d t3 = _mm512_castps_pd(_mm512_maskz_unpackhi_ps(0xFFFF, r2, r3));
  y = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, t0, t2));
  c1 = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, t0, t2));
  c2 = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, t1, t3));
  c3 = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, t1, t3));
}
#endif

// Each lane's segment as a scalar address, through a store and scalar reloads: extracting lane by
// lane takes a shuffle per lane (two beyond the first 128 bits). Eight lanes add the offsets to the
// rows' addresses in a vector, which keeps the eight row pointers out of the general registers.
#if defined(__AVX512F__)
inline constexpr bool kAvx512Unit = true;
#else
inline constexpr bool kAvx512Unit = false;
#endif
template <int W>
struct SegmentAddresses {
  static constexpr bool kWhole = W == 8 && kAvx512Unit;  // addresses, else offsets into row.segments
  alignas(64) std::conditional_t<kWhole, std::uint64_t, std::uint32_t> at[W];

  SegmentAddresses([[maybe_unused]] const CubicRowLanes<W>& row, typename LaneTypes<W>::N bytes) {
#if defined(__AVX512F__)
    if constexpr (kWhole) {
      const __m512i offsets = _mm512_maskz_cvtepu32_epi64(0xFF, __m256i(bytes));
      _mm512_store_si512(at, _mm512_add_epi64(__m512i(row.addresses), offsets));
    }
#endif
    if constexpr (!kWhole) __builtin_memcpy(at, &bytes, sizeof at);
    __asm__("" : "+m"(at));  // else the compiler turns the reloads back into extractions
  }
  VEY_FORCE_INLINE const CubicSegment* of(const CubicRowLanes<W>& row, int l) const {
    if constexpr (kWhole) return reinterpret_cast<const CubicSegment*>(at[l]);
    return reinterpret_cast<const CubicSegment*>(reinterpret_cast<const char*>(row.segments[l]) + at[l]);
  }
#if defined(__SSE2__)
  VEY_FORCE_INLINE __m128 segment(const CubicRowLanes<W>& row, int l) const {
    return _mm_loadu_ps(reinterpret_cast<const float*>(of(row, l)));
  }
#endif
};

// readCubicF per lane at the positions `at`.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::F readCubicLanes(const CubicRowLanes<W>& row, CubicAt<W> at) {
  using F = typename LaneTypes<W>::F;
  const SegmentAddresses<W> a(row, at.bytes);
#if defined(__SSE2__)
  const auto seg = [&](int l) { return a.segment(row, l); };
#endif
#if defined(__AVX__)
  if constexpr (W == 8) {
    // Lanes l and l + 4 side by side: one transpose within the halves gives all eight in order.
    return F(cubicPairs(seg, [&](int l) { return seg(l + 4); }, __m256(at.f)));
  }
#endif
#if defined(__SSE2__)
  if constexpr (W == 4) {
    __m128 y, c1, c2, c3;
    transposeSegments(seg(0), seg(1), seg(2), seg(3), y, c1, c2, c3);
    return F(cubicPolynomial(y, c1, c2, c3, __m128(at.f)));
  }
  if constexpr (W == 2) {
    const __m128 lo = _mm_unpacklo_ps(seg(0), seg(1));  // y0 y1 c1 c1
    const __m128 hi = _mm_unpackhi_ps(seg(0), seg(1));  // c2 c2 c3 c3
    return cubicPolynomial(F(__builtin_shufflevector(lo, lo, 0, 1)), F(__builtin_shufflevector(lo, lo, 2, 3)),
                           F(__builtin_shufflevector(hi, hi, 0, 1)), F(__builtin_shufflevector(hi, hi, 2, 3)), at.f);
  }
#endif
  F y, c1, c2, c3;
  for (int l = 0; l < W; ++l) {
    const CubicSegment& s = *a.of(row, l);
    y[l] = s.y, c1[l] = s.c1, c2[l] = s.c2, c3[l] = s.c3;
  }
  return cubicPolynomial(y, c1, c2, c3, at.f);
}

// readCubicF(p) - readCubicF(q) per lane, both reads of one row: the two sets of segments go through
// one transpose and one polynomial twice as wide.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::F readCubicDifferenceLanes(const CubicRowLanes<W>& row, CubicAt<W> p,
                                                                   CubicAt<W> q) {
  using F = typename LaneTypes<W>::F;
#if defined(__SSE2__)
  const SegmentAddresses<W> ap(row, p.bytes), aq(row, q.bytes);
  const auto segP = [&](int l) { return ap.segment(row, l); };
  const auto segQ = [&](int l) { return aq.segment(row, l); };
#if defined(__AVX512F__)
  if constexpr (W == 8) {
    // Per 128-bit block: lanes l and l + 4 of p, then the same of q.
    const auto four = [&](int l) {
      return _mm512_insertf32x8(_mm512_castps256_ps512(segmentPair(segP(l), segP(l + 4))),
                                segmentPair(segQ(l), segQ(l + 4)), 1);
    };
    __m512 y, c1, c2, c3;
    transposeSegments(four(0), four(1), four(2), four(3), y, c1, c2, c3);
    const __m512 f = _mm512_insertf32x8(_mm512_castps256_ps512(__m256(p.f)), __m256(q.f), 1);
    const __m512 r = cubicPolynomial(y, c1, c2, c3, f);
    return F(__builtin_shufflevector(r, r, 0, 1, 2, 3, 4, 5, 6, 7)) -
           F(__builtin_shufflevector(r, r, 8, 9, 10, 11, 12, 13, 14, 15));
  }
#endif
#if defined(__AVX__)
  if constexpr (W == 4) {
    const __m256 r = cubicPairs(segP, segQ, segmentPair(__m128(p.f), __m128(q.f)));
    return F(_mm256_castps256_ps128(r)) - F(_mm256_extractf128_ps(r, 1));
  }
#endif
  if constexpr (W == 2) {
    __m128 y, c1, c2, c3;
    transposeSegments(segP(0), segP(1), segQ(0), segQ(1), y, c1, c2, c3);
    const __m128 f = __builtin_shufflevector(p.f, q.f, 0, 1, 2, 3);
    const __m128 r = cubicPolynomial(y, c1, c2, c3, f);
    return F(__builtin_shufflevector(r, r, 0, 1)) - F(__builtin_shufflevector(r, r, 2, 3));
  }
#endif
  return readCubicLanes<W>(row, p) - readCubicLanes<W>(row, q);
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
    return widenLanes<W>(readCubicDifferenceLanes<W>(saw, cubicAt<W>(saw, p), cubicAt<W>(saw, q))) * splat<W>(0.5);
  } else if constexpr (S == 3) {
    return widenLanes<W>(readCubicLanes<W>(tri, cubicAt<W>(tri, p)));
  } else {
    return widenLanes<W>(readCubicLanes<W>(saw, cubicAt<W>(saw, p)));
  }
}

// Whether every lane of a (and of b) is in [0, 1), the range wrapPhase leaves as it is. A lane passes
// when it is below 1 and its sign bit is clear, so -0.0 fails here although wrapPhase keeps it; the
// exact wrap after a failed test keeps it too.
#if defined(__AVX512F__)
VEY_FORCE_INLINE __mmask8 inUnitBits(__mmask8 k, __m512d v) {
  k = _mm512_mask_cmp_pd_mask(k, v, _mm512_set1_pd(1.0), _CMP_LT_OQ);
  return _mm512_mask_cmp_pd_mask(k, v, _mm512_setzero_pd(), _CMP_GE_OQ);
}
#endif
#if defined(__AVX__)
VEY_FORCE_INLINE __m256d inUnitSigns(__m256d v) {  // the sign bit set where a lane passes
  return _mm256_andnot_pd(v, _mm256_cmp_pd(v, _mm256_set1_pd(1.0), _CMP_LT_OQ));
}
#endif
#if defined(__SSE2__)
VEY_FORCE_INLINE __m128d inUnitSigns(__m128d v) { return _mm_andnot_pd(v, _mm_cmplt_pd(v, _mm_set1_pd(1.0))); }
#endif
template <int W, bool Two>
VEY_FORCE_INLINE bool allInUnit(typename LaneTypes<W>::D a, typename LaneTypes<W>::D b) {
#if defined(__AVX512F__)
  if constexpr (W == 8) {
    const __mmask8 k = inUnitBits(0xFF, __m512d(a));
    return (Two ? inUnitBits(k, __m512d(b)) : k) == 0xFF;
  }
#endif
#if defined(__AVX__)
  if constexpr (W == 4) {
    const __m256d m = inUnitSigns(__m256d(a));
    return _mm256_movemask_pd(Two ? _mm256_and_pd(m, inUnitSigns(__m256d(b))) : m) == 0xF;
  }
#endif
#if defined(__SSE2__)
  if constexpr (W == 2) {
    const __m128d m = inUnitSigns(__m128d(a));
    return _mm_movemask_pd(Two ? _mm_and_pd(m, inUnitSigns(__m128d(b))) : m) == 3;
  }
#endif
  bool all = true;
  for (int l = 0; l < W; ++l) all = all && a[l] >= 0.0 && a[l] < 1.0 && (!Two || (b[l] >= 0.0 && b[l] < 1.0));
  return all;
}

// wrapPhase per lane for a vector with a lane outside [0, 1): the vector floor where the instruction
// set has one (it is exact), else the scalar floor lane by lane. Lanes inside stay as they are.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D wrapOutsideLanes(typename LaneTypes<W>::D v) {
  using T [[maybe_unused]] = LaneTypes<W>;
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

// wrapPhase per lane. Lanes leave [0, 1) about once a cycle, so the common case is a test and a
// predicted branch, which keeps the wrap off the phase's chain of dependent operations.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D wrapPhaseLanes(typename LaneTypes<W>::D v) {
  if (__builtin_expect(allInUnit<W, false>(v, v), 1)) return v;
  return wrapOutsideLanes<W>(v);
}

// Where an oscillator loop takes a per-frame input from: a vector per frame (each lane its own row),
// one row that all lanes share (a broadcast per frame), or one vector for the whole call.
template <int W>
struct LaneRows {
  const typename LaneTypes<W>::D* rows;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t i) const { return rows[i]; }
};
template <int W>
struct SharedRow {
  const double* row;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t i) const { return splat<W>(row[i]); }
};
template <int W>
struct CallValue {
  typename LaneTypes<W>::D value;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t) const { return value; }
};
// Rows scaled per lane: the sub oscillator's increments, osc1's times the octave factor.
template <int W>
struct ScaledRows {
  const typename LaneTypes<W>::D* rows;
  typename LaneTypes<W>::D factor;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t i) const { return rows[i] * factor; }
};

// One oscillator of W voices: its phase, rows and muting.
template <int W>
struct OscLanes {
  typename LaneTypes<W>::D phase;
  CubicRowLanes<W> saw, tri;
  typename LaneTypes<W>::I muted;
};

// Where an oscillator loop puts its read of frame i: into a row as it is, times a level, or times a
// level added to another row (osc1's part of the filter input, as the mix adds it). A null row: no reads.
template <int W>
struct ToRow {
  typename LaneTypes<W>::D* row;
  VEY_FORCE_INLINE void put(std::int32_t i, typename LaneTypes<W>::D r) const { row[i] = r; }
};
template <int W>
struct ToRowScaled {
  typename LaneTypes<W>::D* row;
  typename LaneTypes<W>::D level;
  VEY_FORCE_INLINE void put(std::int32_t i, typename LaneTypes<W>::D r) const { row[i] = r * level; }
};
template <int W>
struct ToSum {
  typename LaneTypes<W>::D* row;
  const typename LaneTypes<W>::D* base;
  typename LaneTypes<W>::D level;
  VEY_FORCE_INLINE void put(std::int32_t i, typename LaneTypes<W>::D r) const { row[i] = base[i] + r * level; }
};

// One oscillator for the call: out.put(i, the read at frame i) with 0.0 in the muted lanes (no reads
// when out's row is null), then the phase advanced by inc. With AdvanceSub the loop also advances the
// phase *sub by inc times octave, the sub oscillator's advance when nothing reads it.
template <int W, int S, class Inc, class Width, bool AdvanceSub, class Out>
void oscillatorLanes(OscLanes<W>& o, Inc inc, Width width, typename LaneTypes<W>::D* sub,
                     typename LaneTypes<W>::D octave, Out out, std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  // Copies: the stores into out could otherwise alias the rows, which would be read again every frame.
  const CubicRowLanes<W> saw = o.saw, tri = o.tri;
  D p = o.phase;
  D ps = AdvanceSub ? *sub : p;
  const I keep = ~o.muted;
  const auto advance = [&](std::int32_t i) {
    const D step = inc.at(i);
    p = p + step;
    if constexpr (AdvanceSub) {
      ps = ps + step * octave;
      if (__builtin_expect(!allInUnit<W, true>(p, ps), 0)) {
        p = wrapOutsideLanes<W>(p);
        ps = wrapOutsideLanes<W>(ps);
      }
    } else {
      p = wrapPhaseLanes<W>(p);
    }
  };
  if (out.row == nullptr) {
    for (std::int32_t i = 0; i < frames; ++i) advance(i);
  } else {
    for (std::int32_t i = 0; i < frames; ++i) {
      const D r = readShapeLanes<W, S>(saw, tri, p, width.at(i));
      out.put(i, (D)((I)r & keep));  // 0.0 where muted (a mask select: SSE2 has no 64-bit compare)
      advance(i);
    }
  }
  o.phase = p;
  if constexpr (AdvanceSub) *sub = ps;
}

// oscillatorLanes for the shape code of the call; only the pulse reads the width.
template <int W, class Inc, class Width, bool AdvanceSub = false, class Out>
void oscillatorLanesOf(std::int32_t shape, OscLanes<W>& o, Inc inc, Width width, Out out, std::int32_t frames,
                       typename LaneTypes<W>::D* sub = nullptr,
                       typename LaneTypes<W>::D octave = typename LaneTypes<W>::D{}) {
  const CallValue<W> none{};
  switch (shape) {
    case 0: oscillatorLanes<W, 0, Inc, CallValue<W>, AdvanceSub>(o, inc, none, sub, octave, out, frames); break;
    case 2: oscillatorLanes<W, 2, Inc, Width, AdvanceSub>(o, inc, width, sub, octave, out, frames); break;
    case 3: oscillatorLanes<W, 3, Inc, CallValue<W>, AdvanceSub>(o, inc, none, sub, octave, out, frames); break;
    default: oscillatorLanes<W, 1, Inc, CallValue<W>, AdvanceSub>(o, inc, none, sub, octave, out, frames); break;
  }
}

// Noise in place of osc2: the register steps lane by lane every frame, the phase advances as ever.
template <int W, class Inc, class Out>
void noiseLanes(typename LaneTypes<W>::D& phase, std::uint32_t* noise, Inc inc, Out out, std::int32_t frames) {
  typename LaneTypes<W>::D p = phase;
  for (std::int32_t i = 0; i < frames; ++i) {
    typename LaneTypes<W>::D r;
    for (int l = 0; l < W; ++l) r[l] = nextNoise(noise[l]);
    out.put(i, r);
    p = wrapPhaseLanes<W>(p + inc.at(i));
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

// The sub oscillator's increments from osc1's: times the octave factor, as the scalar frame does.
template <int W>
VEY_FORCE_INLINE CallValue<W> scaledBy(CallValue<W> inc, typename LaneTypes<W>::D octave) {
  return {inc.value * octave};
}
template <int W>
VEY_FORCE_INLINE ScaledRows<W> scaledBy(LaneRows<W> inc, typename LaneTypes<W>::D octave) {
  return {inc.rows, octave};
}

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

// The oscillators of W voices as the laned passes hold them, loaded from each voice's set-up and
// phases, and the phases and noise registers of the first `count` stored back.
template <int W>
struct VoiceOscLanes {
  OscLanes<W> osc1, osc2, sub;
  std::uint32_t noise[W];
  typename LaneTypes<W>::D subFrac, level1, level2, octave;
  typename LaneTypes<W>::D stackGain;  // with the stack only
  typename LaneTypes<W>::I stackMuted;

  template <bool Stack, class Setup>
  void load(int l, const Setup& s, const Voice& x) {
    if constexpr (Stack) {
      stackGain[l] = s.oscs.stack.gain;
      stackMuted[l] = s.oscs.stack.muted ? -1 : 0;
    }
    const OscCall& c = s.osc;
    osc1.saw.load(l, *c.osc1Saw);
    osc1.tri.load(l, *c.osc1Tri);
    osc2.saw.load(l, *c.osc2Saw);
    osc2.tri.load(l, *c.osc2Tri);
    sub.saw.load(l, *c.subSaw);
    sub.tri.load(l, *c.subTri);
    osc1.phase[l] = x.osc1Phase;
    osc2.phase[l] = x.osc2Phase;
    sub.phase[l] = x.subPhase;
    noise[l] = x.noiseState;
    osc1.muted[l] = c.osc1Muted ? -1 : 0;
    osc2.muted[l] = c.osc2Muted ? -1 : 0;
    sub.muted[l] = osc1.muted[l];
    subFrac[l] = c.subFrac;
    level1[l] = c.osc1Level;
    level2[l] = c.osc2Level;
    octave[l] = c.octaveFactor;
  }
  void store(int count, Voice* const* v) const {
    for (int l = 0; l < count; ++l) {
      Voice& x = *v[l];
      x.osc1Phase = osc1.phase[l];
      x.osc2Phase = osc2.phase[l];
      x.subPhase = sub.phase[l];
      x.noiseState = noise[l];
    }
  }
};

// The voices' own scalar frames into the lanes of input (0.0 past count).
template <int W, class Setup>
void scalarOscillatorFrames(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                            typename LaneTypes<W>::D* input) {
  for (int l = 0; l < W; ++l) {
    for (std::int32_t i = 0; i < frames; ++i)
      input[i][l] = l < count ? set[l]->oscs.frame(*v[l], set[l]->osc, i) : 0.0;
  }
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
  if constexpr (Stack) {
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
    transposeRows<W>(mainRows, stackMain, frames);
    if (subOn) transposeRows<W>(subRows, stackSub, frames);
  }

  const D one = splat<W>(1.0);
  const D ringGain = splat<W>(s0.ringGain);
  const bool fmInUse = s0.fmInUse;
  for (std::int32_t i = 0; i < frames; ++i) {
    const D o1 = out1[i];
    D mix, ringSource = o1;
    if constexpr (Stack) {
      const D m = (D)((I)((o1 + stackMain[i]) * lanes.stackGain) & ~lanes.stackMuted);
      mix = m;
      if (subOn) {
        const D subSum = outSub[i] + stackSub[i];
        const D s = ring ? subSum : subSum * lanes.stackGain;
        mix = (D)((I)(m * (one - lanes.subFrac) + s * lanes.subFrac) & ~lanes.stackMuted);
      }
      ringSource = m;
    } else {
      mix = subOn ? o1 * (one - lanes.subFrac) + outSub[i] * lanes.subFrac : o1;
    }
    D r = u[i];
    if (ring) r = r * (ringSource * (fmInUse ? ringGain : (depth[i] > splat<W>(0.0) ? ringGain : one)));
    input[i] = mix * lanes.level1 + r * lanes.level2;
  }

  lanes.store(count, v);
  return true;
}

// The Static and Modulated classes, whose oscillators hang on nothing of each other: each runs for the
// whole call in a loop of its own. Lanes past count repeat the last voice (their results are finite
// and never stored).
template <int W, ModClass M, bool Stack, class Setup>
void separateOscillatorsPass(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                             typename LaneTypes<W>::D* input) {
  using T = LaneTypes<W>;
  using D = typename T::D;
  using I = typename T::I;
  constexpr bool kModulated = M == ModClass::Modulated;
  if (count == 1 || 4 * count <= W) {
    scalarOscillatorFrames<W>(set, v, count, frames, input);
    return;
  }
  const OscCall& c0 = set[0]->osc;  // the shapes and switches, from the parameters
  const bool subOn = c0.subOn;
  bool readOsc2 = true;
  if constexpr (!kModulated) readOsc2 = set[0]->oscs.readOsc2;
  // With neither pitch modulation nor the envelope on width, the increments are the call's and the
  // widths one row for all voices (both rows hold the same values frame by frame).
  bool constantInc = true;
  bool sharedWidth = true;

  VoiceOscLanes<W> lanes;
  D inc1, inc2, width;
  const double* widthRows[W];
  const double* inc1Rows[W];
  const double* inc2Rows[W];
  const float* mainRows[W];
  const float* subRows[W];
  for (int l = 0; l < W; ++l) {
    const OscCall& c = set[l]->osc;
    const auto& o = set[l]->oscs;
    lanes.template load<Stack>(l, *set[l], *v[l]);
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

  D out1[kStackMaxFrames], out2[kStackMaxFrames], outSub[kStackMaxFrames];
  // Without the stack and the sub oscillator the mix is osc1's read: osc1's loop puts it times its
  // level, osc2's adds its own times its level, and the filter input is done.
  const bool plain = !Stack && !subOn;
  const auto run = [&](auto inc1Feed, auto inc2Feed, auto widthFeed) {
    using Inc = decltype(inc1Feed);
    using Width = decltype(widthFeed);
    if (subOn) {
      oscillatorLanesOf<W, Inc, Width>(c0.osc1Shape, lanes.osc1, inc1Feed, widthFeed, ToRow<W>{out1}, frames);
      const auto subInc = scaledBy<W>(inc1Feed, lanes.octave);
      oscillatorLanesOf<W, decltype(subInc), CallValue<W>>(c0.subCode, lanes.sub, subInc, CallValue<W>{splat<W>(0.5)},
                                                           ToRow<W>{outSub}, frames);
    } else if (plain) {
      // Nothing reads the sub oscillator: its phase advances in osc1's loop.
      oscillatorLanesOf<W, Inc, Width, true>(c0.osc1Shape, lanes.osc1, inc1Feed, widthFeed,
                                             ToRowScaled<W>{out1, lanes.level1}, frames, &lanes.sub.phase,
                                             lanes.octave);
    } else {
      oscillatorLanesOf<W, Inc, Width, true>(c0.osc1Shape, lanes.osc1, inc1Feed, widthFeed, ToRow<W>{out1}, frames,
                                             &lanes.sub.phase, lanes.octave);
    }
    using Inc2 = decltype(inc2Feed);
    if (plain) {
      const ToSum<W> sum{input, out1, lanes.level2};
      if (c0.osc2Shape == 4) {
        noiseLanes<W>(lanes.osc2.phase, lanes.noise, inc2Feed, sum, frames);
      } else {
        oscillatorLanesOf<W, Inc2, Width>(c0.osc2Shape, lanes.osc2, inc2Feed, widthFeed,
                                          ToSum<W>{readOsc2 ? input : nullptr, out1, lanes.level2}, frames);
        if (!readOsc2)
          for (std::int32_t i = 0; i < frames; ++i) sum.put(i, splat<W>(0.0));
      }
      return;
    }
    if (c0.osc2Shape == 4) {
      noiseLanes<W>(lanes.osc2.phase, lanes.noise, inc2Feed, ToRow<W>{out2}, frames);
    } else {
      oscillatorLanesOf<W, Inc2, Width>(c0.osc2Shape, lanes.osc2, inc2Feed, widthFeed,
                                        ToRow<W>{readOsc2 ? out2 : nullptr}, frames);
      if (!readOsc2)
        for (std::int32_t i = 0; i < frames; ++i) out2[i] = splat<W>(0.0);
    }
  };
  if constexpr (kModulated) {
    D widthLanes[kStackMaxFrames], inc1Lanes[kStackMaxFrames], inc2Lanes[kStackMaxFrames];
    if (!sharedWidth) transposeRows<W>(widthRows, widthLanes, frames);
    if (!constantInc) {
      transposeRows<W>(inc1Rows, inc1Lanes, frames);
      transposeRows<W>(inc2Rows, inc2Lanes, frames);
    }
    const auto byWidth = [&](auto inc1Feed, auto inc2Feed) {
      if (sharedWidth) run(inc1Feed, inc2Feed, SharedRow<W>{widthRows[0]});
      else run(inc1Feed, inc2Feed, LaneRows<W>{widthLanes});
    };
    if (constantInc) byWidth(CallValue<W>{inc1}, CallValue<W>{inc2});
    else byWidth(LaneRows<W>{inc1Lanes}, LaneRows<W>{inc2Lanes});
  } else {
    run(CallValue<W>{inc1}, CallValue<W>{inc2}, CallValue<W>{width});
  }

  // The mix: StackSection::mix (or OscCall::blend) and the two levels.
  D stackMain[Stack ? kStackMaxFrames : 1], stackSub[Stack ? kStackMaxFrames : 1];
  if constexpr (Stack) {
    transposeRows<W>(mainRows, stackMain, frames);
    if (subOn) transposeRows<W>(subRows, stackSub, frames);
  }
  const D one = splat<W>(1.0);
  for (std::int32_t i = 0; i < (plain ? 0 : frames); ++i) {
    const D o1 = out1[i];
    D mix;
    if constexpr (Stack) {
      mix = (o1 + stackMain[i]) * lanes.stackGain;
      if (subOn) {
        const D s = (outSub[i] + stackSub[i]) * lanes.stackGain;
        mix = mix * (one - lanes.subFrac) + s * lanes.subFrac;
      }
      mix = (D)((I)mix & ~lanes.stackMuted);
    } else {
      mix = subOn ? o1 * (one - lanes.subFrac) + outSub[i] * lanes.subFrac : o1;
    }
    input[i] = mix * lanes.level1 + out2[i] * lanes.level2;
  }

  lanes.store(count, v);
}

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
