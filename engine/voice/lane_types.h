// The vector types of the laned renderer, W lanes wide in GCC vector types, and the small helpers
// over them. Included only by the laned frame loops (lane_kernel.h, lane_osc.h); internal linkage,
// since each per-instruction-set unit compiles them for its own width.
#pragma once

#include <cstdint>

#include "engine/voice/force_inline.h"

namespace vey::tv {
namespace {

template <int W>
struct LaneTypes {
  typedef double D __attribute__((vector_size(W * 8)));
  typedef std::int64_t I __attribute__((vector_size(W * 8)));  // masks: all ones or zero per lane
  typedef float F __attribute__((vector_size(W * 4)));
  typedef std::int32_t N __attribute__((vector_size(W * 4)));
};

template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D splat(double x) {
  typename LaneTypes<W>::D r;
  for (int l = 0; l < W; ++l) r[l] = x;
  return r;
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::I splatI(std::int64_t x) {
  typename LaneTypes<W>::I r;
  for (int l = 0; l < W; ++l) r[l] = x;
  return r;
}
template <int W>
VEY_FORCE_INLINE bool anyLane(typename LaneTypes<W>::I m) {
  std::int64_t r = 0;
  for (int l = 0; l < W; ++l) r |= m[l];
  return r != 0;
}
template <int W>
VEY_FORCE_INLINE bool allLanes(typename LaneTypes<W>::I m) {
  std::int64_t r = -1;
  for (int l = 0; l < W; ++l) r &= m[l];
  return r != 0;
}
template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D absLanes(typename LaneTypes<W>::D x) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  return (D)((I)x & splatI<W>(0x7FFFFFFFFFFFFFFFll));
}

}  // namespace
}  // namespace vey::tv
