// Flush-to-zero and denormals-are-zero for the span of a render call, restoring the caller's
// whole floating-point control word afterwards (it also holds the rounding mode and exception masks).
#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
#define VEY_HAS_MXCSR 1
#endif

namespace vey::tv {

class DenormalGuard {
public:
  DenormalGuard() {
#ifdef VEY_HAS_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | kFlushBits);
#endif
  }
  ~DenormalGuard() {
#ifdef VEY_HAS_MXCSR
    _mm_setcsr(saved_);
#endif
  }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

  static constexpr unsigned kFlushBits = 0x8040;  // FTZ (bit 15) and DAZ (bit 6)

private:
  unsigned saved_ = 0;
};

}  // namespace vey::tv
