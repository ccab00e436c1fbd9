// The output stage of the laned frame loop (lane_kernel.h): each frame's voices, a lane each, added
// into the host's buffers in voice order, as adding them voice after voice does.
#pragma once

#include <cstdint>

#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// out[k] plus the lanes of rows[k] (a frame's voices), lane after lane, for W frames: the rows are
// transposed so that a frame's sum runs down one lane of W-frame vectors.
template <int W>
VEY_FORCE_INLINE void addLanesInOrder(float* out, const typename LaneTypes<W>::F* rows) {
#if defined(__AVX__)
  if constexpr (W == 8) {
    const __m256 r0 = __m256(rows[0]), r1 = __m256(rows[1]), r2 = __m256(rows[2]), r3 = __m256(rows[3]);
    const __m256 r4 = __m256(rows[4]), r5 = __m256(rows[5]), r6 = __m256(rows[6]), r7 = __m256(rows[7]);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 a = _mm256_loadu_ps(out);
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u0, u4, 0x20));  // voice 0 of the W frames
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u1, u5, 0x20));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u2, u6, 0x20));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u3, u7, 0x20));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u0, u4, 0x31));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u1, u5, 0x31));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u2, u6, 0x31));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u3, u7, 0x31));
    _mm256_storeu_ps(out, a);
    return;
  }
#endif
#if defined(__SSE2__)
  if constexpr (W == 4) {
    __m128 r0 = __m128(rows[0]), r1 = __m128(rows[1]), r2 = __m128(rows[2]), r3 = __m128(rows[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    __m128 a = _mm_loadu_ps(out);
    a = _mm_add_ps(a, r0);
    a = _mm_add_ps(a, r1);
    a = _mm_add_ps(a, r2);
    a = _mm_add_ps(a, r3);
    _mm_storeu_ps(out, a);
    return;
  }
#endif
  for (int k = 0; k < W; ++k) {
    float a = out[k];
    for (int l = 0; l < W; ++l) a += rows[k][l];
    out[k] = a;
  }
}

// Each frame takes the voices in their order, as adding them voice after voice does. When every
// voice rendered the whole call, a frame's sums run in registers (the two sides are apart).
template <int W>
VEY_FORCE_INLINE void mixLanes(const typename LaneTypes<W>::F* outL, const typename LaneTypes<W>::F* outR, int count,
                               std::int32_t frames, const std::int32_t* rendered, float* left, float* right) {
  std::int32_t longest = 0, shortest = frames;
  for (int l = 0; l < count; ++l) {
    longest = rendered[l] > longest ? rendered[l] : longest;
    shortest = rendered[l] < shortest ? rendered[l] : shortest;
  }
  if (shortest == frames && left != right) {
    std::int32_t i = 0;
    if (count == W) {
      for (; i + W <= frames; i += W) {
        addLanesInOrder<W>(left + i, outL + i);
        addLanesInOrder<W>(right + i, outR + i);
      }
    }
    for (; i < frames; ++i) {
      float a = left[i], b = right[i];
      if (count == W) {
        for (int l = 0; l < W; ++l) {
          a += outL[i][l];
          b += outR[i][l];
        }
      } else {
        for (int l = 0; l < count; ++l) {
          a += outL[i][l];
          b += outR[i][l];
        }
      }
      left[i] = a;
      right[i] = b;
    }
    return;
  }
  for (std::int32_t i = 0; i < longest; ++i) {
    for (int l = 0; l < count; ++l) {
      if (i >= rendered[l]) continue;
      left[i] += outL[i][l];
      right[i] += outR[i][l];
    }
  }
}

}  // namespace
}  // namespace vey::tv
