// Playing a patch through the engine offline: the groups of the factory bank, a short phrase that
// suits each group, and the figures that the bank checks and the level matching read (peak, RMS,
// DC offset, when the voices fall silent). Used by the bank generator, the tour and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/patch_text.h"

namespace vey::banks {

inline constexpr double kAuditionRate = 48000.0;
inline constexpr double kAuditionTempo = 120.0;

// HeldChord is no group's phrase: every patch must also sit in the bank's level when played as a
// four-note chord (C3 G3 C4 E4 at velocity 100, held 2 s), as a user plays any patch at some point.
enum class Phrase { BassLine, Melody, Chord, Stabs, Arpeggio, Drone, Hit, HeldChord };

struct Group {
  const char* name;
  const char* color;  // the colour tag of every patch in the group
  int firstSlot;      // 0-based
  int count;
  Phrase phrase;
};

// The factory bank's order: groups fill slots 0..127 back to back.
inline constexpr std::array<Group, 9> kFactoryGroups = {{
    {"Basses", "red", 0, 20, Phrase::BassLine},
    {"Leads", "orange", 20, 18, Phrase::Melody},
    {"Pads", "blue", 38, 18, Phrase::Chord},
    {"Keys and plucks", "yellow", 56, 16, Phrase::Stabs},
    {"Brass and strings", "green", 72, 14, Phrase::Chord},
    {"Arpeggios", "cyan", 86, 14, Phrase::Arpeggio},
    {"Sequences and motion", "purple", 100, 12, Phrase::Drone},
    {"Effects and noises", "gray", 112, 15, Phrase::Hit},
    {"Init", "default", 127, 1, Phrase::Melody},
}};

// The group of a 0-based factory slot (the last group for anything out of range).
const Group& groupOfSlot(int slot);

struct Audition {
  std::vector<float> left, right;
  std::int64_t notesEnd = 0;    // frame of the last note-off
  std::int64_t silentFrom = -1;  // first frame after notesEnd with no voice sounding; -1 if never reached
};

// Renders the phrase with the patch at 48 kHz and 120 bpm, host blocks of 256 frames, events on
// block starts, controllers at rest, after a quarter second of silence that is not returned.
// Rendering goes on after the last note-off until no voice sounds and `minTailSeconds` have passed,
// or until `maxTailSeconds`.
Audition audition(const PatchValues& values, Phrase phrase, double minTailSeconds, double maxTailSeconds);

struct Figures {
  bool finite = true;
  double peak = 0;    // largest magnitude on either channel
  double rmsDb = 0;   // plain RMS of both channels from the start to 0.25 s past the last note-off, dBFS
  double dc = 0;      // larger of the two channel means over the whole render
};

Figures measure(const Audition& a);

// Seconds after a note-off within which the amplitude envelope must end: the release falls to
// 1/2048 of its level in ln(2048) time constants, and a voice runs on to the next 256-frame grid point.
double releaseAllowanceSeconds(const PatchValues& values);

}  // namespace vey::banks
