// The arpeggiator: the sorted list of held keys, the four patterns over one to four octaves, and the
// frame-exact step and gate countdowns that the block rendering loop cuts its sub-blocks at.
//
// The record and its stepping are plain; the engine-facing operations are templates over the engine
// record (params, tempo, sampleRate, arpRng, arp, keys, voices, heldCount, startNote, releaseNote,
// keySyncLfo), so the engine calls them from its own members.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/param_table.h"
#include "engine/value_tables.h"


namespace vey::tv {

inline constexpr std::int32_t kArpMaxNotes = 32;
inline constexpr std::int32_t kArpIdle = 1 << 30;         // frames reported while nothing is due
inline constexpr std::int64_t kArpMaxStepFrames = 1 << 30;  // bound on one step's length

struct Arpeggiator {
  std::array<std::int32_t, kArpMaxNotes> notes{};  // held notes, ascending, no duplicates
  std::int32_t count = 0;
  std::int32_t position = -1;  // current step within the pattern, -1 before the first
  std::int32_t direction = 1;  // moving direction of up&down
  std::int32_t velocity = 100; // velocity of the note added last
  std::int32_t soundingNote = -1;
  std::int32_t stepCountdown = 0;
  std::int32_t gateCountdown = 0;
  double stepFraction = 0.0;  // fractional frames carried from step to step
};

// The patch settings one step reads.
struct ArpSettings {
  bool on = false;
  std::int32_t type = 1;       // 1 up&down, 2 up, 3 down, 4 random
  std::int32_t octaves = 1;    // arp_oct_range + 1
  double beats = 0.5;          // beats per step
  std::int32_t gate = 64;      // arp_gate 0..127
};

// What one advance asks of the engine, in this order: release a note, then start one.
struct ArpActions {
  std::int32_t release = -1;
  std::int32_t start = -1;
  std::int32_t velocity = 0;
  std::int32_t framesToNext = kArpIdle;
};

bool arpContains(const Arpeggiator& arp, std::int32_t note);
// Adds a key; true when it was the first (the pattern restarts and the LFOs key-sync).
bool arpInsert(Arpeggiator& arp, std::int32_t note, std::int32_t velocity);
// Removes every occurrence of a key; true when it was in the list.
bool arpRemove(Arpeggiator& arp, std::int32_t note);
// Empties the list and forgets the sounding note.
void arpClear(Arpeggiator& arp);

// Frames of the next step from beats, tempo and rate, carrying the fraction in stepFraction;
// 1 .. kArpMaxStepFrames whatever the inputs.
std::int32_t arpStepLength(Arpeggiator& arp, double beats, double tempo, double sampleRate);
// Moves to the next pattern position for a pattern of m entries (m >= 1).
void arpNextPosition(Arpeggiator& arp, std::int32_t type, std::int32_t m, std::uint32_t& rng);
// The note at the current position: the list, then again an octave up, and so on.
std::int32_t arpNoteAt(const Arpeggiator& arp);
// Counts down by elapsed frames and takes the gate end and the step that fall due.
ArpActions arpAdvance(Arpeggiator& arp, std::int32_t elapsed, const ArpSettings& settings, double tempo,
                      double sampleRate, std::uint32_t& rng);

template <class E>
ArpSettings arpSettingsOf(const E& e) {
  const auto& p = e.params;
  ArpSettings s;
  s.on = p[param::kArpOn] != 0;
  s.type = p[param::kArpType];
  s.octaves = p[param::kArpOctRange] + 1;
  s.beats = ArpBeatTable[std::clamp(p[param::kArpBeat], 0, 18)];
  s.gate = p[param::kArpGate];
  return s;
}

// A key reaches the arpeggiator instead of a voice; the first key restarts the pattern and
// key-syncs the LFOs whose switch is on, whatever the voices do.
template <class E>
void arpAddNote(E& e, std::int32_t note, std::int32_t velocity) {
  if (!arpInsert(e.arp, note, velocity)) return;
  if (e.params[param::kLfo1KeySync] != 0) e.keySyncLfo(0);
  if (e.params[param::kLfo2KeySync] != 0) e.keySyncLfo(1);
}

// Frames until the next arpeggiator event, taking any gate end and step that are due.
template <class E>
std::int32_t advanceArpeggiator(E& e, std::int32_t elapsed) {
  const ArpActions a = arpAdvance(e.arp, elapsed, arpSettingsOf(e), e.tempo, e.sampleRate, e.arpRng);
  if (a.release >= 0) e.releaseNote(a.release);
  if (a.start >= 0) e.startNote(a.start, a.velocity, false);
  return a.framesToNext;
}

// arp_on changed: collect the held keys into the list, or hand the list back to normal play.
template <class E>
void switchArpeggiator(E& e) {
  if (e.params[param::kArpOn] != 0) {
    for (auto& v : e.voices) {
      if (isGated(v)) v.release();
    }
    e.heldCount = 0;
    for (std::int32_t k = 0; k < 128; ++k) {
      if (e.keyHeld[k] || e.keySustained[k] == 1) arpAddNote(e, k, e.keyVelocity[k]);
    }
    return;
  }
  const Arpeggiator held = e.arp;
  const std::int32_t sounding = e.arp.soundingNote;
  arpClear(e.arp);
  if (sounding >= 0) e.releaseNote(sounding);
  for (std::int32_t i = 0; i < held.count; ++i) e.startNote(held.notes[i], e.keyVelocity[held.notes[i] & 127], true);
}

// The arpeggiator's share of a key release; true when nothing else is to be done for it.
template <class E>
bool arpNoteOff(E& e, std::int32_t note) {
  const bool on = e.params[param::kArpOn] != 0;
  if (arpRemove(e.arp, note)) {
    if (e.arp.count == 0 && e.arp.soundingNote >= 0) {
      const std::int32_t sounding = e.arp.soundingNote;
      e.arp.soundingNote = -1;
      e.releaseNote(sounding);
    }
    return on;
  }
  return on && note == e.arp.soundingNote;
}

}  // namespace vey::tv
