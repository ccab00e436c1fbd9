// A score of timed note events for rendering: read from a plain note list or a standard MIDI
// file, then cut into host blocks. Also the WAV writer for the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vey::host {

struct ScoreEvent {
  double seconds = 0;  // from the start
  int kind = 0;        // kNoteOn, kNoteOff, kControl, kProgram
  int number = 0;      // note, controller or program
  float value = 0;     // velocity 0..1 or controller value 0..1
};

inline constexpr int kNoteOn = 0;
inline constexpr int kNoteOff = 1;
inline constexpr int kControl = 2;
inline constexpr int kProgram = 3;

struct Score {
  std::vector<ScoreEvent> events;  // ordered by time
  double length() const { return events.empty() ? 0.0 : events.back().seconds; }
};

// Note list: one note per line "start_seconds note velocity(1..127) length_seconds"; '#' starts a
// comment. False with a reason for a malformed line.
bool parseNoteList(const std::string& text, Score& score, std::string& error);

// Standard MIDI file (format 0 or 1): note-on/off and control changes on every channel, timed
// through the tempo map. False with a reason for a file that is not one.
bool parseMidiFile(const std::vector<std::uint8_t>& bytes, Score& score, std::string& error);

// A built-in phrase: a few chords and a melody over them, about `seconds` long.
Score demoPhrase();

// 16-bit PCM stereo WAV from interleaved-free channel buffers (clipped to -1..1).
std::vector<std::uint8_t> encodeWav(const std::vector<float>& left, const std::vector<float>& right, int sampleRate);

}  // namespace vey::host
