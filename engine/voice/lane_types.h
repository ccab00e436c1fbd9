// The vector types of the laned renderer, W lanes wide in GCC vector types, and the small helpers
// over them, with the conversions between them. Included only by the laned frame loops (lane_*.h);
// internal linkage, since each per-instruction-set unit compiles them for its own width.
#pragma once

#include <cstdint>

#include "engine/voice/force_inline.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vey::tv {
namespace {

template <int W>
struct LaneTypes {
  typedef double D __attribute__((vector_size(W * 8)));
  typedef std::int64_t I __attribute__((vector_size(W * 8)));  // masks: all ones or zero per lane
  typedef std::uint64_t U __attribute__((vector_size(W * 8)));  // wrapping 64-bit accumulators
  typedef float F __attribute__((vector_size(W * 4)));
  typedef std::int32_t N __attribute__((vector_size(W * 4)));
};

// x in every lane, as one broadcast: GCC builds a lane-by-lane loop over a value known only at run
// time as a chain of masked inserts.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D splat(double x) {
  using D = typename LaneTypes<W>::D;
#if defined(__AVX512F__)
  if constexpr (W == 8) return D(_mm512_set1_pd(x));
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return D(_mm256_set1_pd(x));
#endif
#if defined(__SSE2__)
  if constexpr (W == 2) return D(_mm_set1_pd(x));
#endif
  D r;
  for (int l = 0; l < W; ++l) r[l] = x;
  return r;
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::I splatI(std::int64_t x) {
  using I = typename LaneTypes<W>::I;
#if defined(__AVX512F__)
  if constexpr (W == 8) return I(_mm512_set1_epi64(x));
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return I(_mm256_set1_epi64x(x));
#endif
#if defined(__SSE2__)
  if constexpr (W == 2) return I(_mm_set1_epi64x(x));
#endif
  I r;
  for (int l = 0; l < W; ++l) r[l] = x;
  return r;
}
// The lanes of a mask as bits, lane l at bit l: one instruction where the unit's instruction set has it.
template <int W>
VEY_FORCE_INLINE unsigned laneBits(typename LaneTypes<W>::I m) {
#if defined(__AVX512F__)
  if constexpr (W == 8) return _mm512_test_epi64_mask((__m512i)m, (__m512i)m);
#endif
#if defined(__AVX__)
  if constexpr (W == 4) return unsigned(_mm256_movemask_pd((__m256d)m));
#endif
#if defined(__SSE2__)
  if constexpr (W == 2) return unsigned(_mm_movemask_pd((__m128d)m));
#endif
  unsigned r = 0;
  for (int l = 0; l < W; ++l) r |= (m[l] != 0 ? 1u : 0u) << l;
  return r;
}
template <int W>
inline constexpr unsigned kAllLaneBits = (1u << W) - 1u;
template <int W>
VEY_FORCE_INLINE bool anyLane(typename LaneTypes<W>::I m) {
  return laneBits<W>(m) != 0;
}
template <int W>
VEY_FORCE_INLINE bool allLanes(typename LaneTypes<W>::I m) {
  return laneBits<W>(m) == kAllLaneBits<W>;
}
// The lanes of a 32-bit mask as bits, lane l at bit l.
template <int W>
VEY_FORCE_INLINE unsigned laneBitsN(typename LaneTypes<W>::N m) {
#if defined(__AVX__)
  if constexpr (W == 8) return unsigned(_mm256_movemask_ps((__m256)m));
#endif
#if defined(__SSE2__)
  if constexpr (W == 4) return unsigned(_mm_movemask_ps((__m128)m));
#endif
  unsigned r = 0;
  for (int l = 0; l < W; ++l) r |= (m[l] != 0 ? 1u : 0u) << l;
  return r;
}
// The smaller of x and m per lane, in one instruction where the instruction set has it.
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::N minLanes(typename LaneTypes<W>::N x, std::int32_t m) {
  using N [[maybe_unused]] = typename LaneTypes<W>::N;
#if defined(__AVX2__)
  if constexpr (W == 8) return N(_mm256_min_epi32(__m256i(x), _mm256_set1_epi32(m)));
  if constexpr (W == 4) return N(_mm_min_epi32(__m128i(x), _mm_set1_epi32(m)));
#endif
  return x < m ? x : m;
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D absLanes(typename LaneTypes<W>::D x) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  return (D)((I)x & splatI<W>(0x7FFFFFFFFFFFFFFFll));
}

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

}  // namespace
}  // namespace vey::tv
