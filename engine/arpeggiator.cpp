// The arpeggiator's note list, patterns and step countdowns.
#include "engine/arpeggiator.h"

#include <algorithm>
#include <cmath>

#include "engine/lfo.h"

namespace vey::tv {

// Held keys sit sorted in the first count_ entries of notes_, which insert and remove edit and
// advance plays from. Each advance subtracts the elapsed frames from both countdowns, ends a gate
// that ran out and, when a step is due, takes its length from stepLength, its place from
// nextPosition and its pitch from noteAtPosition. The caller gets framesToNext, the distance to
// the next gate end or step.
bool Arpeggiator::contains(std::int32_t note) const {
  return std::find(notes_.begin(), notes_.begin() + count_, note) != notes_.begin() + count_;
}

bool Arpeggiator::insert(std::int32_t note, std::int32_t velocity) {
  const bool first = count_ == 0;
  if (first) {
    // From -1, up begins at entry 0 and down at the top; the zero countdown makes the next advance
    // step at once.
    position_ = -1;
    direction_ = 1;
    stepCountdown_ = 0;
  }
  if (contains(note)) return first;
  if (count_ < kArpMaxNotes) notes_[count_++] = note;
  std::sort(notes_.begin(), notes_.begin() + count_);
  velocity_ = velocity;
  return first;
}

bool Arpeggiator::remove(std::int32_t note) {
  const auto end = notes_.begin() + count_;
  const auto kept = std::remove(notes_.begin(), end, note);
  if (kept == end) return false;
  // soundingNote_ stays, so the caller can still release it once the list is empty.
  count_ = static_cast<std::int32_t>(kept - notes_.begin());
  return true;
}

void Arpeggiator::clear() {
  count_ = 0;
  soundingNote_ = -1;
}

std::int32_t Arpeggiator::takeSoundingNote() {
  const std::int32_t note = soundingNote_;
  soundingNote_ = -1;
  return note;
}

std::int32_t Arpeggiator::stepLength(double beats, double tempo, double sampleRate) {
  // At 130 bpm and 44100 Hz, 0.5 beats are 10176.92 frames: 10176 are returned and 0.92 joins the
  // next step.
  const double x = beats * 60.0 / tempo * sampleRate + stepFraction_;
  // In 64 bits and bounded: a tempo near zero must not overflow the countdown, and a NaN from
  // outside must not reach the conversion.
  if (!(x < static_cast<double>(kArpMaxStepFrames))) {
    stepFraction_ = 0.0;
    return std::isnan(x) ? 1 : static_cast<std::int32_t>(kArpMaxStepFrames);
  }
  const std::int64_t len = std::max<std::int64_t>(1, static_cast<std::int64_t>(x));
  stepFraction_ = x - static_cast<double>(len);
  return static_cast<std::int32_t>(len);
}

void Arpeggiator::nextPosition(std::int32_t type, std::int32_t m) {
  switch (type) {
    case 2:  // up
      position_ = (position_ + 1) % m;
      break;
    case 3:  // down; a position beyond a pattern that shrank restarts from its top
      position_ = (position_ > 0 && position_ <= m ? position_ : m) - 1;
      break;
    case 4:  // random, on the LFOs' generator
      lfoRandomStep(rng_);
      position_ = static_cast<std::int32_t>(rng_ % static_cast<std::uint32_t>(m));
      break;
    default: {  // up&down: the end notes are not repeated at the turns
      if (m == 1) {
        position_ = 0;
        break;
      }
      std::int32_t next = position_ + direction_;
      if (next < 0 || next >= m) {
        direction_ = -direction_;
        next = position_ + direction_;
      }
      // After the pattern shrinks, even the turned step can lie outside: position 7 with m = 3
      // gives 8, then 6, clamped to 2.
      position_ = std::clamp(next, 0, m - 1);
      break;
    }
  }
}

std::int32_t Arpeggiator::noteAtPosition() const {
  // With keys 60, 64, 67, position 4 is entry 1 one octave up: 64 + 12 = 76. Needs count_ > 0.
  return notes_[position_ % count_] + 12 * (position_ / count_);
}

ArpActions Arpeggiator::advance(std::int32_t elapsed, const ArpSettings& settings, double tempo,
                                double sampleRate) {
  ArpActions actions;
  // An emptied list still counts down while a note sounds, so that its gate can end.
  if (!settings.on || (count_ == 0 && soundingNote_ < 0)) return actions;
  stepCountdown_ -= elapsed;
  gateCountdown_ -= elapsed;

  if (soundingNote_ >= 0 && gateCountdown_ <= 0 && settings.gate <= 126) {
    actions.release = takeSoundingNote();
  }

  if (stepCountdown_ <= 0 && count_ > 0) {
    const std::int32_t len = stepLength(settings.beats, tempo, sampleRate);
    if (soundingNote_ >= 0) actions.release = soundingNote_;  // tied note, gate 127
    const std::int32_t m = count_ * std::max(1, settings.octaves);
    nextPosition(settings.type, m);
    const std::int32_t note = noteAtPosition();
    soundingNote_ = -1;
    // Gate 0 plays nothing, yet the pattern has moved on.
    if (settings.gate > 0) {
      soundingNote_ = note;
      actions.start = note;
      actions.velocity = velocity_;
    }
    // Added, not assigned: a step taken 10 frames late shortens the next wait by 10, so the tempo
    // does not drift.
    stepCountdown_ += len;
    // The product can exceed 32 bits for long steps. Gate 64 of 11025 frames gives 5555.
    const std::int64_t gateLen = static_cast<std::int64_t>(settings.gate) * len / 127;
    gateCountdown_ = static_cast<std::int32_t>(std::max<std::int64_t>(1, gateLen));
  }

  const bool gateDue = soundingNote_ >= 0 && gateCountdown_ > 0 && gateCountdown_ < stepCountdown_;
  actions.framesToNext = std::max(1, gateDue ? gateCountdown_ : stepCountdown_);
  return actions;
}

}  // namespace vey::tv
