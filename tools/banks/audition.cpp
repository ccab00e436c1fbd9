// Offline rendering of one patch with the phrase of its group, and the figures read from it.
#include "tools/banks/audition.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/value_tables.h"

namespace vey::banks {

namespace {

// Turns a phrase into timed notes, plays them through a fresh engine one host block at a time, and
// reduces the recorded samples to level figures. Note times are rounded to block starts and
// sorted, so each event can be sent just before the block that begins on its frame. Rendering
// records where the last note-off fell and when the voices went quiet. The measuring step needs
// that note-off frame to know where its loudness window ends, so it takes the whole render result,
// not bare samples.
struct Note {
  double start, length;
  int note, velocity;
};

// Phrases at 120 bpm (a beat is 0.5 s), C minor around middle C.
std::vector<Note> phraseNotes(Phrase phrase) {
  std::vector<Note> notes;
  // There is no default case: a value outside the enum yields no notes, which the renderer accepts
  // as a phrase ending at frame 0.
  switch (phrase) {
    case Phrase::BassLine: {
      const int line[] = {36, 36, 48, 36, 39, 41, 43, 46, 36, 43, 41, 39};
      for (int i = 0; i < 12; ++i) notes.push_back({i * 0.25, 0.2, line[i], i % 4 == 0 ? 110 : 90});
      break;
    }
    case Phrase::Melody: {
      // Slightly overlapping notes, so that legato and glide show.
      const int line[] = {60, 63, 67, 70, 72, 70, 67, 65, 67};
      for (int i = 0; i < 8; ++i) notes.push_back({i * 0.3, 0.32, line[i], 100});
      notes.push_back({2.4, 0.9, line[8], 100});
      break;
    }
    case Phrase::Chord:
      for (int n : {48, 55, 60, 63, 67}) notes.push_back({0.0, 3.0, n, 90});
      break;
    case Phrase::Stabs:
      for (double t : {0.0, 0.5, 1.0})
        for (int n : {48, 55, 60, 64}) notes.push_back({t, 0.3, n, 100});
      notes.push_back({1.5, 0.2, 72, 100});
      notes.push_back({1.75, 0.2, 74, 100});
      notes.push_back({2.0, 0.2, 76, 100});
      notes.push_back({2.25, 0.6, 79, 100});
      break;
    case Phrase::Arpeggio:
      for (int n : {48, 51, 55, 60}) notes.push_back({0.0, 3.0, n, 100});
      break;
    case Phrase::Drone:
      for (int n : {45, 52, 57, 60}) notes.push_back({0.0, 3.0, n, 95});
      break;
    case Phrase::Hit:
      notes.push_back({0.0, 2.0, 60, 100});
      break;
    case Phrase::HeldChord:
      for (int n : {48, 55, 60, 64}) notes.push_back({0.0, 2.0, n, 100});
      break;
  }
  return notes;
}

struct Event {
  std::int64_t frame;
  bool on;
  int note, velocity;
};

constexpr int kHostBlock = 256;
// 47 * 256 = 12032 frames, just over 0.25 s at 48 kHz.
constexpr int kPreRollBlocks = 47;

bool anySounding(const tv::Engine& e) {
  for (const tv::Voice& v : e.voices)
    if (tv::isActive(v)) return true;
  return false;
}

}  // namespace

// Returns a reference into kFactoryGroups itself, not a copy; the bank generator subtracts the
// array's start from its address to get the group index.
const Group& groupOfSlot(int slot) {
  for (const Group& g : kFactoryGroups)
    if (slot >= g.firstSlot && slot < g.firstSlot + g.count) return g;
  return kFactoryGroups.back();
}

Audition audition(const PatchValues& values, Phrase phrase, double minTailSeconds, double maxTailSeconds) {
  auto engine = std::make_unique<tv::Engine>();
  tv::Engine& e = *engine;
  e.setSampleRate(kAuditionRate);
  e.setTempo(kAuditionTempo);
  for (int i = 0; i < tv::kParamCount; ++i) e.setParameter(i, values[std::size_t(i)]);

  std::vector<Event> events;
  for (const Note& n : phraseNotes(phrase)) {
    // Rounds to the nearest block: 0.25 s is 46.875 blocks, so it becomes block 47, frame 12032.
    const auto at = [](double s) { return std::int64_t(std::llround(s * kAuditionRate / kHostBlock)) * kHostBlock; };
    events.push_back({at(n.start), true, n.note, n.velocity});
    events.push_back({at(n.start + n.length), false, n.note, 0});
  }
  // Note-offs before note-ons on the same frame, so that a repeated note restarts.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
  });

  // A quarter second of silence first, as after a patch change: smoothers reach the patch's values.
  std::array<float, kHostBlock> left{}, right{};
  for (int i = 0; i < kPreRollBlocks; ++i) {
    e.blockPosition = 0;
    e.blockLength = kHostBlock;
    e.render(left.data(), right.data(), kHostBlock);
  }

  Audition out;
  // Every note lasts many blocks, so its note-off sorts after its note-on and the final event is
  // always a note-off.
  out.notesEnd = events.empty() ? 0 : events.back().frame;
  const std::int64_t minEnd = out.notesEnd + std::int64_t(minTailSeconds * kAuditionRate);
  const std::int64_t maxEnd = out.notesEnd + std::int64_t(maxTailSeconds * kAuditionRate);
  std::size_t next = 0;
  // The length is whole blocks, so it can pass maxEnd: a 1 s tail is 187.5 blocks and renders 188.
  // The tail must be above zero, or the loop stops before sending the last note-off.
  for (std::int64_t frame = 0; frame < maxEnd; frame += kHostBlock) {
    for (; next < events.size() && events[next].frame <= frame; ++next) {
      if (events[next].on) e.noteOn(events[next].note, events[next].velocity);
      else e.noteOff(events[next].note);
    }
    e.blockPosition = 0;
    e.blockLength = kHostBlock;
    e.render(left.data(), right.data(), kHostBlock);
    out.left.insert(out.left.end(), left.begin(), left.end());
    out.right.insert(out.right.end(), right.begin(), right.end());
    const std::int64_t end = frame + kHostBlock;
    // The block ending exactly at notesEnd passes the first test while the last note-off is still
    // unsent, hence the check on next. The earliest possible result is notesEnd + 256.
    if (end >= out.notesEnd && out.silentFrom < 0 && next == events.size() && !anySounding(e)) out.silentFrom = end;
    if (out.silentFrom >= 0 && end >= minEnd) break;
  }
  return out;
}

Figures measure(const Audition& a) {
  Figures f;
  const std::size_t n = a.left.size();
  // Stopping 12000 frames after the last note-off keeps a long silent tail from lowering the RMS.
  const std::size_t rmsEnd = std::min(n, std::size_t(a.notesEnd + std::int64_t(0.25 * kAuditionRate)));
  double sumL = 0, sumR = 0, energy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = a.left[i], r = a.right[i];
    // One NaN would spoil every later sum, so the frame is dropped from both channels and only
    // flagged.
    if (!std::isfinite(l) || !std::isfinite(r)) {
      f.finite = false;
      continue;
    }
    f.peak = std::max({f.peak, std::fabs(l), std::fabs(r)});
    sumL += l;
    sumR += r;
    if (i < rmsEnd) energy += l * l + r * r;
  }
  if (n > 0) f.dc = std::max(std::fabs(sumL), std::fabs(sumR)) / double(n);
  const double rms = rmsEnd > 0 ? std::sqrt(energy / (2.0 * double(rmsEnd))) : 0.0;
  // Silence gets -300 because log10(0) is minus infinity.
  f.rmsDb = rms > 0 ? 20.0 * std::log10(rms) : -300.0;
  return f;
}

double releaseAllowanceSeconds(const PatchValues& values) {
  const int release = std::clamp(values[tv::param::kAmpRelease], 0, 127);
  // ln(2048) is about 7.62, so a table time of 0.1 s gives 0.762 s plus two blocks (0.011 s),
  // about 0.773 s.
  return std::log(2048.0) * double(tv::DecayTimeTable[std::size_t(release)]) + 2.0 * kHostBlock / kAuditionRate;
}

}  // namespace vey::banks
