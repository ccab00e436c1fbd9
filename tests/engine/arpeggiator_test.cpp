// Arpeggiator: note list, patterns over one to four octaves, step and gate timing, and frame-exact
// events whatever the host block sizes, against a schedule computed from the tempo.
#include "engine/arpeggiator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "tests/engine/arp_pattern_order.h"

namespace vey::tv {
namespace {

// Equality covers all three fields, so comparing two event vectors also checks their order: a
// release and a start at one frame must come in the same sequence on both sides.
struct Event {
  std::int64_t frame;
  bool start;  // else a release
  std::int32_t note;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << (e.start ? "start " : "release ") << e.note << " @" << e.frame;
}

// Drives the arpeggiator the way the block rendering loop does: one advance at the start of every
// render call, sub-blocks of at most 64 frames cut at its events, one advance after each.
struct Driver {
  Arpeggiator arp;
  ArpSettings settings;
  double tempo = 120.0;
  double rate = 44100.0;
  // Counts frames over successive render calls, so event frames don't start again from 0 with each
  // host block.
  std::int64_t now = 0;
  std::vector<Event> events;

  // The caller adds the elapsed frames to now first, so an event is stamped with the frame just
  // reached. A negative note means no event. When one call returns both, the release is recorded
  // before the start.
  std::int32_t advance(std::int32_t elapsed) {
    const ArpActions a = arp.advance(elapsed, settings, tempo, rate);
    if (a.release >= 0) events.push_back({now, false, a.release});
    if (a.start >= 0) events.push_back({now, true, a.start});
    return a.framesToNext;
  }

  // The opening advance(0) lets key or setting changes made since the last call take effect, and
  // fires a step that is already due. The advance after the last sub-block belongs to this call
  // too, so an event exactly at the end of the block is recorded here. The loop moves on only if
  // each returned distance is at least 1.
  void render(std::int32_t frames) {
    std::int32_t next = advance(0);
    for (std::int32_t pos = 0; pos < frames;) {
      // With a gate end 5555 frames away, 86 sub-blocks of 64 cover 5504 frames and the next is
      // cut to 51, so the event falls on a sub-block edge.
      const std::int32_t n = std::min({64, frames - pos, next});
      pos += n;
      now += n;
      next = advance(n);
    }
  }

  std::vector<std::int32_t> startedNotes() const {
    std::vector<std::int32_t> out;
    for (const Event& e : events)
      if (e.start) out.push_back(e.note);
    return out;
  }
};

// With the defaults at 120 bpm and 44100 Hz a step is 0.5 * 60 / 120 * 44100 = 11025 frames, the
// unit the tests below use for their render lengths. Gate 64 ends a note after 64 * 11025 / 127 =
// 5555 frames, truncated.
Driver driverWith(std::initializer_list<std::int32_t> keys, std::int32_t type, std::int32_t octaves,
                  double beats = 0.5, std::int32_t gate = 64) {
  Driver d;
  d.settings = {true, type, octaves, beats, gate};
  for (std::int32_t k : keys) d.arp.insert(k, 100);
  return d;
}

TEST(ArpeggiatorList, StaysSortedWithoutDuplicatesAndTakesTheNewVelocity) {
  Arpeggiator a;
  // Insert returns true for the key that enters an empty list and false for the ones that join it.
  EXPECT_TRUE(a.insert(67, 90));
  EXPECT_FALSE(a.insert(60, 80));
  EXPECT_FALSE(a.insert(64, 70));
  EXPECT_FALSE(a.insert(60, 20));  // already there: velocity not taken
  EXPECT_EQ(a.count(), 3);
  EXPECT_EQ(a.notes()[0], 60);
  EXPECT_EQ(a.notes()[1], 64);
  EXPECT_EQ(a.notes()[2], 67);
  EXPECT_EQ(a.velocity(), 70);
  // Offers keys 20 to 59 with three of the 32 places taken: 20 to 48 fill the list and 49 to 59
  // are turned away. Key 64 keeps its place, which the removal below needs.
  for (std::int32_t k = 0; k < 40; ++k) a.insert(20 + k, 33);
  EXPECT_EQ(a.count(), kArpMaxNotes);
  EXPECT_EQ(a.velocity(), 33);  // a key beyond the 32nd is not added but its velocity is taken
  EXPECT_TRUE(std::is_sorted(a.notes().begin(), a.notes().end()));
  EXPECT_TRUE(a.remove(64));
  EXPECT_FALSE(a.remove(64));
  EXPECT_FALSE(a.contains(64));
  EXPECT_EQ(a.count(), kArpMaxNotes - 1);
}

TEST(ArpeggiatorList, FirstKeyRestartsThePatternWithTheStepDue) {
  Driver d = driverWith({60, 62, 64, 65}, 1, 2);  // up&down over 8 positions
  d.render(11025 * 8 + 100);                       // nine steps: up to 7 and turning back to 6
  ASSERT_EQ(d.arp.position(), 6);
  ASSERT_EQ(d.arp.direction(), -1);
  ASSERT_GT(d.arp.stepCountdown(), 0);
  // No advance runs between emptying the list and the new key, so the restart can't come from a
  // step.
  for (std::int32_t k : {60, 62, 64, 65}) d.arp.remove(k);
  EXPECT_TRUE(d.arp.insert(50, 100));
  // Position -1 lies before the first note, and a countdown of 0 makes the step due at the next
  // advance instead of after the rest of the old one.
  EXPECT_EQ(d.arp.position(), -1);
  EXPECT_EQ(d.arp.direction(), 1);
  EXPECT_EQ(d.arp.stepCountdown(), 0);
}

TEST(ArpeggiatorPatterns, PlayTheListOverTheOctaves) {
  struct Case {
    std::int32_t type, octaves;
    std::vector<std::int32_t> expected;
  };
  // Position p plays key p mod 3, raised by 12 for each full pass through the list: position 4 is
  // 64 + 12 = 76. Up&down doesn't repeat the note at either turn.
  const Case cases[] = {
      {2, 2, {60, 64, 67, 72, 76, 79, 60, 64}},
      {3, 2, {79, 76, 72, 67, 64, 60, 79, 76}},
      {1, 1, {60, 64, 67, 64, 60, 64, 67, 64}},
      {1, 2, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
      {2, 4, {60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 60}},
      {3, 4, {103, 100, 96, 91, 88, 84, 79, 76, 72, 67, 64, 60, 103}},
      {7, 1, {60, 64, 67, 64, 60}},  // an unknown type plays up&down
  };
  for (const Case& c : cases) {
    Driver d = driverWith({60, 64, 67}, c.type, c.octaves);
    // Stops one frame short of the next step, because a start on the final frame would be recorded
    // as one note too many.
    d.render(static_cast<std::int32_t>(11025 * c.expected.size() - 1));
    EXPECT_EQ(d.startedNotes(), c.expected) << "type " << c.type << " octaves " << c.octaves;
  }
  // One key over one octave gives up&down a single position with nowhere to turn. Starts at 0,
  // 11025, 22050 and 33075 make four notes.
  Driver single = driverWith({48}, 1, 1);
  single.render(11025 * 3);
  EXPECT_EQ(single.startedNotes(), (std::vector<std::int32_t>{48, 48, 48, 48}));
}

TEST(ArpeggiatorPatterns, RandomDrawsPositionsFromTheGenerator) {
  Driver d = driverWith({60, 64, 67}, 4, 1);
  d.render(11025 * 8 - 1);
  // xorshift32 from 0x9E3779B9, position = state mod 3
  std::uint32_t s = 0x9E3779B9u;
  std::vector<std::int32_t> expected;
  const std::int32_t notes[] = {60, 64, 67};
  for (int i = 0; i < 8; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    expected.push_back(notes[s % 3]);
  }
  EXPECT_EQ(d.startedNotes(), expected);
  // The matching state shows that eight steps advanced the generator by eight draws, with none
  // spent on the advances between steps.
  EXPECT_EQ(d.arp.rng(), s);
}

TEST(ArpeggiatorPatterns, DownStaysInRangeWhenTheListShrinks) {
  Driver d = driverWith({60, 62, 64, 65}, 3, 4);  // 16 positions, the first step plays position 15
  d.render(100);
  EXPECT_EQ(d.startedNotes().back(), 65 + 36);
  // One key over four octaves leaves positions 0 to 3, so stepping down from 15 to 14 would be out
  // of range. The pattern resumes at 3, which is 60 + 36 = 96.
  for (std::int32_t k : {62, 64, 65}) d.arp.remove(k);
  d.render(11025 * 6);
  const std::vector<std::int32_t> played = d.startedNotes();
  // Skips the first note, 101, which started before the list shrank.
  for (std::size_t i = 1; i < played.size(); ++i) {
    EXPECT_GE(played[i], 60);
    EXPECT_LE(played[i], 60 + 36);
  }
  EXPECT_EQ(played[1], 96);  // from the top of the shrunken pattern
  EXPECT_EQ(played[2], 84);
}

TEST(ArpeggiatorPatterns, UpAndUpDownStayInRangeWhenTheOctavesShrink) {
  for (std::int32_t type : {1, 2, 4}) {
    Driver d = driverWith({60, 64}, type, 4);
    // Eight steps bring the rising patterns to position 7, the last of 2 keys over 4 octaves. One
    // octave then leaves just positions 0 and 1.
    d.render(11025 * 7 + 100);
    d.settings.octaves = 1;
    const std::size_t before = d.startedNotes().size();
    d.render(11025 * 6);
    const std::vector<std::int32_t> played = d.startedNotes();
    for (std::size_t i = before; i < played.size(); ++i) {
      EXPECT_TRUE(played[i] == 60 || played[i] == 64) << "type " << type << ": " << played[i];
    }
  }
}

TEST(ArpeggiatorTiming, StepAndGateLengthsFollowTempoAndGate) {
  Driver d = driverWith({60}, 2, 1, 0.5, 64);
  d.render(11025 * 2);
  const std::vector<Event> expected = {{0, true, 60},         {5555, false, 60}, {11025, true, 60},
                                       {16580, false, 60},    {22050, true, 60}};
  EXPECT_EQ(d.events, expected);

  struct LengthCase {
    double beats, tempo, rate;
    std::int32_t frames;
  };
  // 4/3 has no exact binary value, yet the length must come out as the whole frame count and not
  // one short.
  const LengthCase lengths[] = {{4.0 / 3, 120, 44100, 29400}, {4.0 / 3, 120, 48000, 32000}, {4, 120, 44100, 88200}};
  for (const LengthCase& c : lengths) {
    // A fresh instance for each case, since stepLength carries a fraction of a frame from one call
    // to the next.
    Arpeggiator a;
    EXPECT_EQ(a.stepLength(c.beats, c.tempo, c.rate), c.frames);
  }
}

TEST(ArpeggiatorTiming, FractionalStepsKeepTheExactAverage) {
  Arpeggiator a;
  std::int64_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t len = a.stepLength(1.0, 150.0, 44100.0 + 0.3);
    EXPECT_TRUE(len == 17640 || len == 17641);
    total += len;
  }
  // A step is 17640.12 frames. Truncating each one would lose 120 frames over 1000 steps, so the
  // fraction has to be carried.
  EXPECT_NEAR(static_cast<double>(total), 1000 * 60 / 150.0 * 44100.3, 1.0);
}

TEST(ArpeggiatorTiming, StepLengthIsBoundedForAnyTempo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Tiny tempos give lengths far beyond 32 bits, zero divides, a negative one turns the length
  // negative, NaN fails ordinary comparisons, and 1e300 gives less than a frame.
  const double tempos[] = {1e-300, 1e-9, 0.0, -5.0, nan, 1e300};
  for (double t : tempos) {
    Arpeggiator a;
    // Repeated calls on one instance show that the remainder left by an extreme tempo doesn't
    // spoil the next length.
    for (int i = 0; i < 3; ++i) {
      const std::int32_t len = a.stepLength(4.0, t, 192000.0);
      EXPECT_GE(len, 1) << t;
      EXPECT_LE(len, kArpMaxStepFrames) << t;
    }
    // 126 is the longest gate that still releases before the next step. On a one-frame step 126 *
    // 1 / 127 truncates to 0, so the gate needs its own minimum of 1.
    Driver d = driverWith({60}, 2, 1, 4.0, 126);
    d.tempo = t;
    d.render(200);  // the gate of a bounded step stays positive
    EXPECT_GE(d.arp.gateCountdown(), 1);
    EXPECT_GE(d.arp.stepCountdown(), 1);
  }
}

TEST(ArpeggiatorTiming, GateExtremesTieOrSilenceTheSteps) {
  Driver tie = driverWith({60, 64}, 2, 1, 0.5, 127);
  tie.render(11025 * 2);
  const std::vector<Event> tied = {{0, true, 60}, {11025, false, 60}, {11025, true, 64},
                                   {22050, false, 64}, {22050, true, 60}};
  EXPECT_EQ(tie.events, tied);

  Driver mute = driverWith({60, 64}, 2, 1, 0.5, 0);
  mute.render(11025 * 3);
  EXPECT_TRUE(mute.events.empty());
  EXPECT_EQ(mute.arp.soundingNote(), -1);
  // Four steps over two positions run 0, 1, 0, 1.
  EXPECT_EQ(mute.arp.position(), 1);  // the steps still run
}

TEST(ArpeggiatorTiming, IdleAndOffReportTheIdleDistance) {
  Driver d;
  d.settings.on = true;
  EXPECT_EQ(d.advance(0), kArpIdle);
  Driver off = driverWith({60}, 2, 1);
  off.settings.on = false;
  EXPECT_EQ(off.advance(0), kArpIdle);
  EXPECT_TRUE(off.events.empty());
}

// The schedule from the tempo alone: step k at floor(k * L), its gate end trunc(gate * len / 127)
// later. The step lengths used here are exact binary fractions, so the reference is exact.
std::vector<Event> referenceSchedule(double stepFrames, std::int32_t gate, const std::vector<std::int32_t>& notes,
                                     std::int64_t until) {
  std::vector<Event> out;
  for (std::size_t k = 0;; ++k) {
    // Multiplying from k avoids accumulated error. At 2756.25 frames the steps fall at 0, 2756,
    // 5512, 8268 and 11025, so the fourth is one frame longer, and its gate is taken from that
    // real length.
    const auto at = static_cast<std::int64_t>(k * stepFrames);
    const auto nextAt = static_cast<std::int64_t>((k + 1) * stepFrames);
    // An event on the last frame counts, as it does in Driver::render.
    if (at > until) break;
    const std::int32_t note = notes[k % notes.size()];
    // A full gate holds the note until the next step, so its release shares that step's frame and
    // precedes the start. The first step has nothing to release.
    if (k > 0 && gate == 127) out.push_back({at, false, notes[(k - 1) % notes.size()]});
    out.push_back({at, true, note});
    const std::int64_t gateEnd = at + std::max<std::int64_t>(1, gate * (nextAt - at) / 127);
    if (gate < 127 && gateEnd <= until) out.push_back({gateEnd, false, note});
  }
  return out;
}

using arptest::patternOrder;

TEST(ArpeggiatorTiming, EventsAreFrameExactWhateverTheHostBlockSizes) {
  const std::vector<std::int32_t> keys = {57, 60, 64, 69};
  // All three step lengths divide 132300 evenly, so a step starts exactly on the last frame and
  // tests the inclusive end.
  const std::int64_t length = 44100 * 3;
  std::mt19937 rng(3);
  const std::vector<std::vector<std::int32_t>> blockPlans = {{1}, {16}, {63}, {64}, {100}, {512}, {4096}, {}};
  for (std::int32_t type : {1, 2, 3}) {
    for (std::int32_t octaves = 1; octaves <= 4; ++octaves) {
      for (double beats : {0.125, 0.375, 1.0}) {  // 2756.25, 8268.75 and 22050 frames at 120 bpm
        const std::int32_t gate = beats == 1.0 ? 127 : 90;
        const std::vector<Event> expected =
            referenceSchedule(beats * 22050.0, gate, patternOrder(type, octaves, keys), length);
        for (const auto& plan : blockPlans) {
          Driver d;
          d.settings = {true, type, octaves, beats, gate};
          for (std::int32_t k : keys) d.arp.insert(k, 100);
          std::size_t i = 0;
          while (d.now < length) {
            // An empty plan draws random block sizes of 1 to 4096 frames.
            std::int32_t n = plan.empty() ? std::uniform_int_distribution<std::int32_t>(1, 4096)(rng)
                                          : plan[i++ % plan.size()];
            // Cuts the last block so that the run ends on the reference's final frame, whatever
            // the plan.
            n = static_cast<std::int32_t>(std::min<std::int64_t>(n, length - d.now));
            d.render(n);
          }
          ASSERT_EQ(d.events, expected) << "type " << type << " octaves " << octaves << " beats " << beats
                                        << " blocks " << (plan.empty() ? 0 : plan[0]);
        }
      }
    }
  }
}

TEST(ArpeggiatorTiming, RandomPatternIsTheSameWhateverTheHostBlockSizes) {
  std::vector<Event> first;
  for (std::int32_t block : {1, 37, 64, 4096}) {
    for (std::int32_t octaves = 1; octaves <= 4; ++octaves) {
      Driver d = driverWith({50, 53, 57}, 4, octaves, 0.375, 70);
      while (d.now < 44100 * 2) d.render(block);
      const std::vector<Event> trace = d.events;
      // The reference runs in one-frame blocks from the same initial generator state, so a draw
      // tied to advance calls instead of steps would make the traces differ.
      Driver ref = driverWith({50, 53, 57}, 4, octaves, 0.375, 70);
      while (ref.now < 44100 * 2) ref.render(1);
      // Compare what both saw up to the shorter run's end.
      std::vector<Event> a, b;
      // Blocks of 37 and 4096 overrun 88200 frames, to 88208 and 90112, so later events are
      // dropped from both traces.
      for (const Event& e : trace)
        if (e.frame < 44100 * 2) a.push_back(e);
      for (const Event& e : ref.events)
        if (e.frame < 44100 * 2) b.push_back(e);
      EXPECT_EQ(a, b) << block << " " << octaves;
    }
  }
}

}  // namespace
}  // namespace vey::tv
