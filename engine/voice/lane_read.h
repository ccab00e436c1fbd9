// The oscillators' readers in SIMD lanes: readCubicF over each lane's table row, readSine, readShape
// and wrapPhase of oscillator.h, operation for operation (single-precision cubic polynomial, the
// sine's series, the wrap), so that every lane reads what the scalar oscillator reads.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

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

}  // namespace
}  // namespace vey::tv
