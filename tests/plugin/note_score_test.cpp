// The host tool's inputs and output: note lists, standard MIDI files and the WAV writer.
#include "tests/host/note_score.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace vey::host {
namespace {

// Wraps one track's event bytes in a minimal format 0 file: a 14-byte header chunk announcing one
// track, then the MTrk chunk. Multi-byte fields are big-endian, hence the shifts. The chunk length
// is taken from the track, so a test can change its events without fixing a count.
std::vector<std::uint8_t> smf(std::uint16_t division, const std::vector<std::uint8_t>& track) {
  const auto n = static_cast<std::uint32_t>(track.size());
  const std::uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                 static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division),
                                 'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24),
                                 static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(n)};
  std::vector<std::uint8_t> f;
  f.reserve(sizeof header + track.size());
  f.insert(f.end(), std::begin(header), std::end(header));
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

TEST(NoteScore, MidiFileWithTempoRunningStatusAndControllers) {
  // 480 ticks per quarter; tempo 1 s per quarter from tick 0; note 60 on, controller 1, then the
  // note off by running status (velocity 0) a quarter later.
  const auto bytes = smf(480, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1000000 us per quarter
                               0x00, 0x90, 60, 100,                        // note on
                               0x00, 0xB0, 1, 127,                         // controller 1
                               0x83, 0x60, 0x90, 60, 0,                    // 480 ticks later: note off
                               0x00, 0xFF, 0x2F, 0x00});
  Score score;
  std::string error;
  ASSERT_TRUE(parseMidiFile(bytes, score, error)) << error;
  ASSERT_EQ(score.events.size(), 3u);
  EXPECT_EQ(score.events[0].kind, kNoteOn);
  EXPECT_NEAR(score.events[0].value, 100 / 127.0f, 1e-6);
  EXPECT_EQ(score.events[1].kind, kControl);
  EXPECT_EQ(score.events[2].kind, kNoteOff);
  // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter. At the MIDI default of 0.5 s per
  // quarter this would read 0.5, so 1.0 also proves that the tempo event was applied.
  EXPECT_DOUBLE_EQ(score.events[2].seconds, 1.0);

  // Ten bytes end inside the header chunk. Dropping the last three leaves a delta time with no
  // event after it, in a track shorter than its declared length.
  for (std::size_t cut : {std::size_t{10}, bytes.size() - 3}) {
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(parseMidiFile(truncated, score, error));
  }
  EXPECT_FALSE(parseMidiFile({'R', 'I', 'F', 'F'}, score, error));
}

TEST(NoteScore, NoteListAndWav) {
  Score score;
  std::string error;
  ASSERT_TRUE(parseNoteList("# chord\n0 60 100 1.5\n\n0.5 64 127 0.25  # short\n", score, error)) << error;
  // Each note gives an on and an off, merged by time: 60 on at 0, 64 on at 0.5, 64 off at 0.75, 60
  // off at 1.5.
  ASSERT_EQ(score.events.size(), 4u);
  EXPECT_EQ(score.events[1].number, 64);
  EXPECT_DOUBLE_EQ(score.events[2].seconds, 0.75);
  EXPECT_DOUBLE_EQ(score.length(), 1.5);
  EXPECT_FALSE(parseNoteList("0 60 100\n", score, error));
  EXPECT_EQ(error, "line 1: expected start note velocity length");
  EXPECT_FALSE(parseNoteList("0 128 100 1\n", score, error));
  EXPECT_FALSE(demoPhrase().events.empty());

  const auto wav = encodeWav({0.5f, -2.0f}, {0.0f, std::numeric_limits<float>::quiet_NaN()}, 48000);
  // Two frames of two interleaved 16-bit samples follow the 44 header bytes, so the left samples
  // start at 44 and 48 and the right ones at 46 and 50.
  ASSERT_EQ(wav.size(), 44u + 8u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[44] | (wav[45] << 8), 16384);                       // 0.5
  EXPECT_EQ(static_cast<std::int16_t>(wav[48] | (wav[49] << 8)), -32767);  // clipped
  EXPECT_EQ(wav[50] | (wav[51] << 8), 0);                            // NaN written as silence
}

}  // namespace
}  // namespace vey::host
