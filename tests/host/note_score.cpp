// Note lists, standard MIDI files, the demo phrase and the WAV writer.
#include "tests/host/note_score.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace vey::host {

namespace {

// Builds a Score of timed events from a note list, a standard MIDI file or a built-in phrase, and
// packs rendered audio as WAV bytes. The list and the phrase add each note as an on/off pair
// through addNote() and finish with sortScore(), since overlapping notes leave the pairs out of
// time order. The MIDI path keeps ticks until the tracks are merged, because a tempo event in one
// track changes the timing of the others, and only then computes seconds.
void addNote(Score& score, double start, int note, int velocity, double length) {
  score.events.push_back({start, kNoteOn, note, std::clamp(velocity, 1, 127) / 127.0f});
  score.events.push_back({start + length, kNoteOff, note, 0.0f});
}

// Stable, so events at equal times keep the order they were added: with the lines "0 60 100 1" and
// "1 60 100 1", the first note's off at 1.0 stays ahead of the second note's on.
void sortScore(Score& score) {
  std::stable_sort(score.events.begin(), score.events.end(),
                   [](const ScoreEvent& a, const ScoreEvent& b) { return a.seconds < b.seconds; });
}

}  // namespace

// On failure the score keeps the notes read so far, unsorted, so callers must check the result.
bool parseNoteList(const std::string& text, Score& score, std::string& error) {
  score.events.clear();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos)
      line.erase(hash);
    std::istringstream fields(line);
    double start = 0, length = 0;
    int note = 0, velocity = 0;
    // Extraction fails for blank and malformed lines alike; only spaces, tabs or the CR of a CRLF
    // ending let a line be skipped.
    if (!(fields >> start)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos)
        continue;
      error = "line " + std::to_string(number) + ": expected start note velocity length";
      return false;
    }
    if (!(fields >> note >> velocity >> length) || start < 0 || length <= 0 || note < 0 || note > 127 ||
        velocity < 1 || velocity > 127 || !std::isfinite(start) || !std::isfinite(length)) {
      error = "line " + std::to_string(number) + ": expected start note velocity length";
      return false;
    }
    addNote(score, start, note, velocity, length);
  }
  sortScore(score);
  return true;
}

namespace {

// Cursor over bytes from at up to end. Running out clears ok and yields zeros, so a caller can
// read several fields and test ok once.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  std::size_t end;
  bool ok = true;
  std::uint32_t u8() {
    if (at >= end) {
      ok = false;
      return 0;
    }
    return bytes[at++];
  }
  std::uint32_t be(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v = (v << 8) | u8();
    return v;
  }
  // Seven bits per byte, high bit set while more follow: 0x81 0x48 gives (1 << 7) | 0x48 = 200. A
  // fourth byte with the high bit still set fails.
  std::uint32_t varLength() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t b = u8();
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80))
        return v;
    }
    ok = false;
    return v;
  }
};

struct TickEvent {
  std::uint64_t tick;
  int order;
  ScoreEvent event;
  std::uint32_t tempo;  // microseconds per quarter, for tempo events (event.kind = -1)
};

}  // namespace

bool parseMidiFile(const std::vector<std::uint8_t>& bytes, Score& score, std::string& error) {
  score.events.clear();
  Reader r{bytes, 0, bytes.size()};
  if (r.be(4) != 0x4D546864 || r.be(4) != 6) {
    error = "not a standard MIDI file";
    return false;
  }
  const std::uint32_t format = r.be(2);
  const std::uint32_t tracks = r.be(2);
  const std::uint32_t division = r.be(2);
  if (!r.ok || format > 1 || division == 0 || (division & 0x8000)) {
    error = "unsupported MIDI file (format 0 or 1 with ticks per quarter note only)";
    return false;
  }
  std::vector<TickEvent> all;
  int order = 0;
  for (std::uint32_t t = 0; t < tracks && r.ok; ++t) {
    if (r.be(4) != 0x4D54726B) {
      error = "missing track chunk";
      return false;
    }
    const std::uint32_t size = r.be(4);
    // r.at never passes bytes.size(), so the subtraction cannot wrap.
    if (!r.ok || size > bytes.size() - r.at) {
      error = "truncated track";
      return false;
    }
    Reader tr{bytes, r.at, r.at + size};
    r.at += size;
    std::uint64_t tick = 0;
    std::uint32_t status = 0;
    while (tr.ok && tr.at < tr.end) {
      tick += tr.varLength();
      std::uint32_t b = tr.u8();
      if (b == 0xFF) {
        const std::uint32_t type = tr.u8();
        const std::uint32_t length = tr.varLength();
        if (type == 0x51 && length == 3) {
          all.push_back({tick, order++, {0, -1, 0, 0}, tr.be(3)});
        } else {
          // This moves the cursor without the bound check in u8(), so the end is tested here.
          tr.at += length;
          if (tr.at > tr.end)
            tr.ok = false;
        }
        continue;
      }
      if (b == 0xF0 || b == 0xF7) {
        tr.at += tr.varLength();
        if (tr.at > tr.end)
          tr.ok = false;
        continue;
      }
      std::uint32_t first;
      // Running status: a byte below 0x80 is already the first data byte and reuses the previous
      // status.
      if (b & 0x80) {
        status = b;
        first = tr.u8();
      } else {
        if (!status)
          break;
        first = b;
      }
      const std::uint32_t type = status & 0xF0;
      // These two types carry one data byte; reading a second would swallow the next delta time.
      const bool twoBytes = type != 0xC0 && type != 0xD0;
      const std::uint32_t second = twoBytes ? tr.u8() : 0;
      // A note-on with velocity 0 falls to the next branch and becomes a note-off.
      if (type == 0x90 && second > 0)
        all.push_back({tick, order++, {0, kNoteOn, static_cast<int>(first & 0x7F), second / 127.0f}, 0});
      else if (type == 0x80 || type == 0x90)
        all.push_back({tick, order++, {0, kNoteOff, static_cast<int>(first & 0x7F), 0.0f}, 0});
      else if (type == 0xB0)
        all.push_back({tick, order++, {0, kControl, static_cast<int>(first & 0x7F), second / 127.0f}, 0});
    }
    if (!tr.ok) {
      error = "malformed track";
      return false;
    }
  }
  std::stable_sort(all.begin(), all.end(), [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
  double seconds = 0;
  std::uint64_t lastTick = 0;
  double secondsPerTick = 0.5 / division;  // 120 BPM until a tempo event
  for (const TickEvent& e : all) {
    // The span up to this event is counted at the old tempo. With division 480, tick 480 lands at
    // 0.5 s; a tempo of 600000 there puts tick 960 at 1.1 s.
    seconds += static_cast<double>(e.tick - lastTick) * secondsPerTick;
    lastTick = e.tick;
    if (e.event.kind == -1) {
      if (e.tempo > 0)
        secondsPerTick = e.tempo / 1e6 / division;
      continue;
    }
    ScoreEvent event = e.event;
    event.seconds = seconds;
    score.events.push_back(event);
  }
  return true;
}

Score demoPhrase() {
  Score score;
  // Four bars at 100 BPM: chords on each bar, a melody above.
  const double beat = 0.6;
  const int chords[4][3] = {{48, 55, 64}, {45, 52, 60}, {41, 48, 57}, {43, 50, 59}};
  for (int bar = 0; bar < 4; ++bar)
    for (int note : chords[bar])
      addNote(score, bar * 4 * beat, note, 80, 4 * beat - 0.05);
  const int melody[] = {72, 74, 76, 79, 76, 74, 72, 69, 71, 72, 74, 76, 74, 72, 71, 67};
  for (int i = 0; i < 16; ++i)
    addNote(score, i * beat, melody[i], 100, beat * 0.9);
  sortScore(score);
  return score;
}

// Extra samples in the longer channel are dropped. A frame takes 4 bytes: two channels of 16 bits.
std::vector<std::uint8_t> encodeWav(const std::vector<float>& left, const std::vector<float>& right, int sampleRate) {
  const std::size_t frames = std::min(left.size(), right.size());
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * 4);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  const auto put = [&out](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto tag = [&out](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and length, hence 36 of the 44 header bytes.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(2, 2);
  put(static_cast<std::uint32_t>(sampleRate), 4);
  put(static_cast<std::uint32_t>(sampleRate) * 4, 4);
  put(4, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (std::size_t i = 0; i < frames; ++i) {
    for (float s : {left[i], right[i]}) {
      // lround() has no usable result for NaN, so non-finite samples become silence. The scale is
      // symmetric: -1 gives -32767.
      const float clipped = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
      put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767.0f))), 2);
    }
  }
  return out;
}

}  // namespace vey::host
