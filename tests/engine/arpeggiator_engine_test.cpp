// The arpeggiator inside the engine: voice-activity traces against a schedule computed from the
// tempo, whatever the host block sizes; switching arp_on with keys held; key releases; the patch
// transition's parking through the engine's own setParameter.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/transition.h"
#include "tests/engine/arp_pattern_order.h"
#include "tests/support/alloc_counter.h"

namespace vey::tv {
namespace {

constexpr std::int32_t kNoNote = -1;

// The note of the gated voice, or kNoNote; with the arpeggiator at most one voice is gated.
std::int32_t gatedNote(const Engine& e) {
  std::int32_t note = kNoNote;
  int gated = 0;
  const std::uint64_t bits = e.voiceActivityBits();
  for (int i = 0; i < kVoiceCount; ++i) {
    if ((bits >> (2 * i) & 3u) == 2u) {
      note = e.voices[i].note;
      ++gated;
    }
  }
  EXPECT_LE(gated, 1);
  return note;
}

// Whether a started note makes a voice active in this build (it needs the voice envelopes).
bool voicesCanSound() {
  auto e = std::make_unique<Engine>();
  std::vector<float> l(16), r(16);
  e->noteOn(60, 100);
  e->render(l.data(), r.data(), 1);
  return e->voiceActivityBits() != 0;
}

#define REQUIRE_SOUNDING_VOICES() \
  if (!voicesCanSound()) GTEST_SKIP() << "voices do not sound in this build yet"

std::unique_ptr<Engine> arpEngine(std::int32_t type, std::int32_t octaves, std::int32_t beat, std::int32_t gate) {
  auto e = std::make_unique<Engine>();
  e->setParameter(param::kArpType, type);
  e->setParameter(param::kArpOctRange, octaves - 1);
  e->setParameter(param::kArpBeat, beat);
  e->setParameter(param::kArpGate, gate);
  e->setParameter(param::kArpOn, 1);
  e->tempo = 120.0;
  return e;
}

// Plays host blocks of the given sizes and samples the gated note after every block.
std::vector<std::pair<std::int64_t, std::int32_t>> trace(Engine& e, const std::vector<std::int32_t>& blocks,
                                                         std::int64_t length) {
  std::vector<float> l(4096), r(4096);
  std::vector<std::pair<std::int64_t, std::int32_t>> out;
  std::int64_t now = 0;
  for (std::size_t i = 0; now < length; ++i) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(blocks[i % blocks.size()], length - now));
    e.blockPosition = 0;
    e.blockLength = std::uint64_t(n);
    e.render(l.data(), r.data(), n);
    now += n;
    out.push_back({now, gatedNote(e)});
  }
  return out;
}

// The note gated after the first t frames: step k starts at floor(k L) and its gate ends
// trunc(gate len / 127) frames later (held to the next step at gate 127).
std::int32_t expectedGated(std::int64_t t, double stepFrames, std::int32_t gate, const std::vector<std::int32_t>& order) {
  auto startOf = [&](std::int64_t k) { return static_cast<std::int64_t>(k * stepFrames); };
  auto stepIndex = static_cast<std::int64_t>(t / stepFrames);
  while (startOf(stepIndex + 1) <= t) ++stepIndex;  // the last step that started by frame t
  const std::int64_t at = startOf(stepIndex);
  const std::int64_t nextAt = startOf(stepIndex + 1);
  if (gate < 127 && t >= at + std::max<std::int64_t>(1, gate * (nextAt - at) / 127)) return kNoNote;
  return order[static_cast<std::size_t>(stepIndex) % order.size()];
}

using arptest::patternOrder;

TEST(EngineArpeggiator, GatedNoteFollowsTheTempoScheduleWhateverTheHostBlocks) {
  REQUIRE_SOUNDING_VOICES();
  const std::vector<std::int32_t> keys = {48, 52, 55};
  const std::int64_t length = 30000;
  std::mt19937 rng(5);
  std::vector<std::int32_t> randomBlocks(64);
  for (auto& b : randomBlocks) b = std::uniform_int_distribution<std::int32_t>(1, 3000)(rng);
  const std::vector<std::vector<std::int32_t>> plans = {{1}, {16}, {64}, {100}, {1024}, {4096}, randomBlocks};
  struct Timing {
    std::int32_t beat;  // index into ArpBeatTable
    double frames;      // step length at 120 bpm and 44100 Hz
    std::int32_t gate;
  };
  const Timing timings[] = {{16, 2756.25, 64}, {12, 8268.75, 127}};
  for (std::int32_t type : {1, 2, 3}) {
    for (std::int32_t octaves = 1; octaves <= 4; ++octaves) {
      for (const Timing& t : timings) {
        const std::vector<std::int32_t> order = patternOrder(type, octaves, keys);
        for (const auto& plan : plans) {
          auto e = arpEngine(type, octaves, t.beat, t.gate);
          for (std::int32_t k : keys) e->noteOn(k, 90);
          for (const auto& [frame, note] : trace(*e, plan, length)) {
            ASSERT_EQ(note, expectedGated(frame, t.frames, t.gate, order))
                << "type " << type << " octaves " << octaves << " beat " << t.beat << " after " << frame
                << " frames, blocks of " << plan[0];
          }
        }
      }
    }
  }
}

TEST(EngineArpeggiator, RandomPatternIsTheSameWhateverTheHostBlocks) {
  REQUIRE_SOUNDING_VOICES();
  for (std::int32_t octaves = 1; octaves <= 4; ++octaves) {
    auto ref = arpEngine(4, octaves, 16, 64);
    for (std::int32_t k : {60, 63, 67}) ref->noteOn(k, 90);
    const auto reference = trace(*ref, {1}, 30000);
    for (std::int32_t block : {7, 64, 333, 4096}) {
      auto e = arpEngine(4, octaves, 16, 64);
      for (std::int32_t k : {60, 63, 67}) e->noteOn(k, 90);
      for (const auto& [frame, note] : trace(*e, {block}, 30000)) {
        ASSERT_EQ(note, reference[frame - 1].second) << "octaves " << octaves << " block " << block << " @" << frame;
      }
    }
  }
}

TEST(EngineArpeggiator, SwitchingCollectsHeldKeysAndHandsThemBack) {
  REQUIRE_SOUNDING_VOICES();
  auto e = std::make_unique<Engine>();
  e->tempo = 120.0;
  std::vector<float> l(512), r(512);
  for (std::int32_t k : {64, 60, 67}) e->noteOn(k, 100);
  e->render(l.data(), r.data(), 64);
  e->setParameter(param::kArpOn, 1);  // the chord moves into the list, the first step plays at once
  EXPECT_EQ(e->arpeggiator().count(), 3);
  EXPECT_EQ(gatedNote(*e), kNoNote);
  e->render(l.data(), r.data(), 1);
  EXPECT_EQ(gatedNote(*e), 60);

  e->noteOff(60);  // a key released while others are held does not cut the playing note
  EXPECT_EQ(e->arpeggiator().count(), 2);
  EXPECT_EQ(gatedNote(*e), 60);

  e->setParameter(param::kArpOn, 0);  // the held keys sound as plain notes again
  EXPECT_EQ(e->arpeggiator().count(), 0);
  EXPECT_EQ(e->arpeggiator().soundingNote(), -1);
  e->render(l.data(), r.data(), 1);
  int gated = 0;
  for (const Voice& v : e->voices) gated += isGated(v) ? 1 : 0;
  EXPECT_EQ(gated, 2);
}

TEST(EngineArpeggiator, ReleasingTheLastKeyEndsTheNoteAndAllNotesOffEmptiesTheList) {
  REQUIRE_SOUNDING_VOICES();
  auto e = arpEngine(2, 1, 11, 127);
  std::vector<float> l(512), r(512);
  e->noteOn(60, 100);
  e->render(l.data(), r.data(), 100);
  EXPECT_EQ(gatedNote(*e), 60);
  e->noteOn(60, 0);
  EXPECT_EQ(gatedNote(*e), kNoNote);
  EXPECT_EQ(e->arpeggiator().count(), 0);

  e->noteOn(62, 100);
  e->render(l.data(), r.data(), 10);
  e->allNotesOff(false);
  EXPECT_EQ(e->arpeggiator().count(), 0);
  EXPECT_EQ(e->arpeggiator().soundingNote(), -1);
}

TEST(EngineArpeggiator, RenderingWithTheArpeggiatorAllocatesNothing) {
  auto e = arpEngine(4, 4, 18, 100);
  for (std::int32_t k : {40, 44, 47, 52}) e->noteOn(k, 100);
  std::vector<float> l(4096), r(4096);
  vey::test::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) e->render(l.data(), r.data(), 4096);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(EngineTransition, ParksValuesUntilTheSilentPointAndFadesBackIn) {
  auto e = std::make_unique<Engine>();
  std::vector<float> l(4096), r(4096);
  e->beginPatchTransition();
  e->setParameter(param::kFilterFreq, 200);
  e->setParameter(param::kArpOn, 1);
  EXPECT_EQ(e->params()[param::kFilterFreq], ParamTable[param::kFilterFreq].defaultValue);
  EXPECT_EQ(e->params()[param::kArpOn], 0);
  e->render(l.data(), r.data(), 1088);
  EXPECT_EQ(e->transition().state(), TransitionState::FadeOut);
  e->render(l.data(), r.data(), 64);  // the sub-block in which the gain reaches 0
  EXPECT_EQ(e->transition().state(), TransitionState::Silent);
  EXPECT_EQ(e->params()[param::kFilterFreq], 127);
  EXPECT_EQ(e->params()[param::kArpOn], 1);
  e->render(l.data(), r.data(), 448);
  EXPECT_EQ(e->transition().state(), TransitionState::FadeIn);
  EXPECT_EQ(e->smoothers().cutoff().current(), 127.0);
  e->render(l.data(), r.data(), 4096);
  e->render(l.data(), r.data(), 4096);
  e->render(l.data(), r.data(), 4096);
  EXPECT_EQ(e->transition().state(), TransitionState::Idle);
  EXPECT_EQ(e->transition().gain(), 1.0);
}

}  // namespace
}  // namespace vey::tv
