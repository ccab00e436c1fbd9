// The engine's effect members: set up with the rate, cleared by reset, and run by render through
// the master chain (effect unit, pan, equalizer, delay, chorus) without allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/support/alloc_counter.h"

namespace vey::tv {
namespace {

bool allZero(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

TEST(EngineEffects, SampleRateSizesAndResetClearsTheLines) {
  auto engine = test::makeEngine();
  EXPECT_EQ(engine->chorus().lines[0].size(), 3532u);  // 80 ms + 4 at 44.1 kHz
  engine->setSampleRate(96000.0);
  EXPECT_EQ(engine->chorus().lines[3].size(), 7684u);
  EXPECT_EQ(engine->chorus().sampleRate, 96000.0);
  EXPECT_EQ(engine->tempoDelay().lineL.size(), 864004u);
  EXPECT_EQ(engine->equalizer().sampleRate, 96000.0);
  EXPECT_EQ(engine->effectUnit().sampleRate, 96000.0);

  test::EngineProbe::chorus(*engine).lines[1][5] = 0.5f;
  test::EngineProbe::chorus(*engine).asleep = true;
  engine->reset();
  EXPECT_TRUE(allZero(engine->chorus().lines[1]));
  EXPECT_FALSE(engine->chorus().asleep);
}

TEST(EngineEffects, RenderRunsTheChainWithoutAllocating) {
  auto engine = test::makeEngine();
  for (auto [id, v] : {std::pair{param::kEffectOn, 1}, std::pair{param::kEffectType, int(kEffectPh4)},
                       std::pair{param::kDelayOn, 1}, std::pair{param::kChorusOn, 0},
                       std::pair{param::kChorusRate, 90}})
    engine->setParameter(id, v);
  std::vector<float> l(1000), r(1000);
  vey::test::AllocationCounter counter;
  engine->render(l.data(), r.data(), 1000);
  engine->setParameter(param::kChorusOn, 1);
  engine->render(l.data(), r.data(), 1000);
  EXPECT_EQ(counter.count(), 0u);
  // The chorus LFO ran through the first call while the chorus was off, and on through the second.
  EXPECT_NEAR(engine->chorus().lfoPhase, frac(2000 * Chorus::lfoRate(90) / 44100.0), 1e-12);
  // A patch change flushes the delay; with the delay off the flush is dropped at the next call.
  test::EngineProbe::tempoDelay(*engine).startFlush();
  engine->setParameter(param::kDelayOn, 0);
  engine->render(l.data(), r.data(), 64);
  EXPECT_EQ(engine->tempoDelay().flushCountdown, 0);
}

}  // namespace
}  // namespace vey::tv
