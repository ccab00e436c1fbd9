// The arpeggiator: the sorted list of held keys, the four patterns over one to four octaves, and the
// frame-exact step and gate countdowns that the block rendering loop cuts its sub-blocks at.
//
// It holds the arpeggiator's whole state, its random generator included; the engine turns
// the actions of each advance into note starts and releases (engine/arp_play.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace vey::tv {

inline constexpr std::int32_t kArpMaxNotes = 32;
inline constexpr std::int32_t kArpIdle = 1 << 30;         // frames reported while nothing is due
inline constexpr std::int64_t kArpMaxStepFrames = 1 << 30;  // bound on one step's length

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

class Arpeggiator {
public:
  std::int32_t count() const { return count_; }
  // The held notes, ascending, no duplicates: the first count() entries.
  const std::array<std::int32_t, kArpMaxNotes>& notes() const { return notes_; }
  std::int32_t position() const { return position_; }
  std::int32_t direction() const { return direction_; }
  std::int32_t velocity() const { return velocity_; }
  std::int32_t soundingNote() const { return soundingNote_; }
  std::int32_t stepCountdown() const { return stepCountdown_; }
  std::int32_t gateCountdown() const { return gateCountdown_; }
  std::uint32_t rng() const { return rng_; }

  bool contains(std::int32_t note) const;
  // Adds a key; true when it was the first (the pattern restarts and the LFOs key-sync).
  bool insert(std::int32_t note, std::int32_t velocity);
  // Removes every occurrence of a key; true when it was in the list.
  bool remove(std::int32_t note);
  // Empties the list and forgets the sounding note.
  void clear();
  // Forgets the sounding note and returns it, -1 when none sounds.
  std::int32_t takeSoundingNote();

  // Frames of the next step from beats, tempo and rate, carrying the fraction from step to step;
  // 1 .. kArpMaxStepFrames whatever the inputs.
  std::int32_t stepLength(double beats, double tempo, double sampleRate);
  // Counts down by elapsed frames and takes the gate end and the step that fall due.
  ArpActions advance(std::int32_t elapsed, const ArpSettings& settings, double tempo, double sampleRate);

private:
  // Moves to the next pattern position for a pattern of m entries (m >= 1).
  void nextPosition(std::int32_t type, std::int32_t m);
  // The note at the current position: the list, then again an octave up, and so on.
  std::int32_t noteAtPosition() const;

  std::array<std::int32_t, kArpMaxNotes> notes_{};
  std::int32_t count_ = 0;
  std::int32_t position_ = -1;  // current step within the pattern, -1 before the first
  std::int32_t direction_ = 1;  // moving direction of up&down
  std::int32_t velocity_ = 100; // velocity of the note added last
  std::int32_t soundingNote_ = -1;
  std::int32_t stepCountdown_ = 0;
  std::int32_t gateCountdown_ = 0;
  double stepFraction_ = 0.0;  // fractional frames carried from step to step
  std::uint32_t rng_ = 0x9E3779B9u;  // random pattern, on the LFOs' generator
};

}  // namespace vey::tv
