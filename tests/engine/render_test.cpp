// The block rendering loop: zero-length calls, clocks, the smoothers, the floating-point mode,
// and no allocation while rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/lane_paths.h"
#include "engine/fp_mode.h"
#include "tests/support/alloc_counter.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using namespace vey::tv;
using vey::tv::test::makeEngine;

// Without frames there is nothing to ramp over, so the master gain jumps straight to its target. A
// negative count is handled like zero. The buffers are filled with markers to show that they are
// not written.
TEST(Render, ZeroFramesTouchesNothingButTheMasterGain) {
  auto e = makeEngine();
  float left[4] = {5, 5, 5, 5}, right[4] = {6, 6, 6, 6};
  e->masterGainTarget = 0.3;
  e->render(left, right, 0);
  ASSERT_EQ(e->smoothers().masterGain(), 0.3);
  e->masterGainTarget = 0.7;
  e->render(left, right, 0);
  e->render(left, right, -12);
  EXPECT_EQ(left[0], 5.0f);
  EXPECT_EQ(right[3], 6.0f);
  EXPECT_EQ(e->smoothers().masterGain(), 0.7);
  EXPECT_EQ(e->sampleClock(), 0u);
  EXPECT_EQ(e->blockPosition, 0u);
}

// The buffers start at 3.0, so zeros prove that render overwrites them and does not add. The block
// position restarts when the host sets it to 0, while the sample clock runs on to 10017.
TEST(Render, AdvancesTheClocksAndOverwritesTheBuffers) {
  auto e = makeEngine();
  std::vector<float> left(10000, 3.0f), right(10000, 3.0f);
  e->render(left.data(), right.data(), 10000);
  EXPECT_EQ(e->sampleClock(), 10000u);
  EXPECT_EQ(e->blockPosition, 10000u);
  for (std::size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f) << i;
  e->blockPosition = 0;
  e->render(left.data(), right.data(), 17);
  EXPECT_EQ(e->sampleClock(), 10017u);
  EXPECT_EQ(e->blockPosition, 17u);
}

// With no voice sounding, one call is enough for cutoff and amplifier gain to reach their targets
// exactly; there is nothing audible to smooth.
TEST(Render, CutoffJumpsWhenNothingSounds) {
  auto e = makeEngine();
  e->setParameter(param::kFilterFreq, 100);
  float l[64], r[64];
  e->render(l, r, 64);
  EXPECT_EQ(e->smoothers().cutoff().current(), 100.0);
  EXPECT_EQ(e->smoothers().cutoff().target(), 100.0);
  e->setParameter(param::kAmpGain, 0);
  e->render(l, r, 64);
  EXPECT_EQ(e->smoothers().ampGain().current(), double(AmpGainTable[0]));
}

TEST(Render, DenormalGuardFlushesAndRestores) {
#if defined(__SSE__) || defined(_M_X64)
  // The flush bits are off and the rounding mode is unusual, so the test sees both that the guard
  // turns flushing on and that it puts back the whole register.
  const unsigned callerMode = (_mm_getcsr() & ~DenormalGuard::kFlushBits) | 0x6000;  // round toward zero
  const unsigned original = _mm_getcsr();
  _mm_setcsr(callerMode);
  {
    DenormalGuard guard;
    // Volatile keeps the compiler from working out the product itself. 1e-30 * 1e-10 = 1e-40 is
    // below the smallest normal float, about 1.2e-38, so the processor has to flush it to 0.
    volatile float tiny = 1e-30f;
    volatile float product = tiny * 1e-10f;
    EXPECT_EQ(product, 0.0f);
    EXPECT_EQ(_mm_getcsr() & DenormalGuard::kFlushBits, DenormalGuard::kFlushBits);
  }
  EXPECT_EQ(_mm_getcsr(), callerMode);

  auto e = makeEngine();
  float l[300], r[300];
  _mm_setcsr(callerMode);
  e->render(l, r, 300);
  // Read before the original mode is put back, and compared afterwards, so a failed check does not
  // leave the odd rounding mode on for later tests.
  const unsigned after = _mm_getcsr();
  _mm_setcsr(original);
  EXPECT_EQ(after, callerMode);
#else
  GTEST_SKIP() << "no SSE control register on this processor";
#endif
}

// Inside render the flush mode is on whatever the caller's mode: a master gain far below the
// smallest normal float leaves exact zeros in the output, never subnormal samples.
TEST(Render, OutputHasNoSubnormalsWhateverTheCallersMode) {
#if defined(__SSE__) || defined(_M_X64)
  const unsigned original = _mm_getcsr();
  auto e = makeEngine();
  e->noteOn(60, 100);
  std::vector<float> l(2048), r(2048);
  e->render(l.data(), r.data(), 2048);
  // 1e-42 is itself subnormal as a float, so any audible sample times this gain would be subnormal
  // without flushing.
  e->masterGainTarget = 1e-42;
  _mm_setcsr(original & ~DenormalGuard::kFlushBits);
  e->render(l.data(), r.data(), 2048);  // ramps down to the tiny gain
  e->render(l.data(), r.data(), 2048);  // stays there
  _mm_setcsr(original);
  int subnormal = 0;
  // Render overwrites the buffers, so this looks at the last call, where the gain has settled.
  for (std::size_t i = 0; i < l.size(); ++i)
    subnormal += (std::fpclassify(l[i]) == FP_SUBNORMAL) + (std::fpclassify(r[i]) == FP_SUBNORMAL);
  EXPECT_EQ(subnormal, 0);
#else
  GTEST_SKIP() << "no SSE control register on this processor";
#endif
}

TEST(Render, AllocatesNothing) {
  auto e = makeEngine();
  std::vector<float> left(10000), right(10000);
  for (int n = 0; n < 12; ++n) e->noteOn(40 + 3 * n, 100);
  // Each path runs all the call sizes, among them both sides of 64 frames and an empty call. The
  // counter starts after the path is chosen, so that choice is not counted.
  for (LanePath path : vey::tv::test::runnableLanePaths()) {
    vey::tv::test::UseLanePath use(path);
    vey::test::AllocationCounter counter;
    for (int frames : {1, 15, 64, 65, 512, 4096, 10000, 0}) e->render(left.data(), right.data(), frames);
    EXPECT_EQ(counter.count(), 0u) << lanePathName(path);
  }
}

// Values set during the fade-out are held back: the cutoff still reads 32 until the output is
// silent, then becomes 200 limited to 127. This hides the jump between patches.
TEST(Render, PatchTransitionRunsInsideRender) {
  auto e = makeEngine();
  std::vector<float> l(4096), r(4096);
  e->beginPatchTransition();
  EXPECT_EQ(e->transition().state(), TransitionState::FadeOut);
  EXPECT_EQ(e->tempoDelay().flushCountdown, e->tempoDelay().flushLength);
  e->setParameter(param::kFilterFreq, 200);
  EXPECT_EQ(e->params()[param::kFilterFreq], 32);
  // At 44.1 kHz, 25 ms is about 1103 frames, so 1200 frames end the fade but leave the silence,
  // 441 frames, unfinished.
  e->render(l.data(), r.data(), 1200);  // the 25 ms fade ends within these frames
  EXPECT_EQ(e->transition().state(), TransitionState::Silent);
  EXPECT_EQ(e->params()[param::kFilterFreq], 127);
  e->render(l.data(), r.data(), 1000);  // 10 ms of silence after the last value
  EXPECT_EQ(e->transition().state(), TransitionState::FadeIn);
  for (int i = 0; i < 3; ++i) e->render(l.data(), r.data(), 4096);
  EXPECT_EQ(e->transition().state(), TransitionState::Idle);
  EXPECT_EQ(e->transition().gain(), 1.0);
}
