// Note allocation: the velocity of every key, the queue of poly note-ons that wait for the next
// entry point, the mono/legato held-note stack, and the rotating choice of a voice with its
// stealing order. The engine starts and ends the notes; this block decides where they go.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voice.h"

namespace vey::tv {

inline constexpr int kNoVoice = -1;

class NoteAllocator {
public:
  // The velocity last stored for a key.
  std::uint8_t velocity(std::int32_t key) const { return keyVelocity_[key]; }
  // Stores a key's velocity, at most 127, and returns what was stored.
  std::uint8_t storeVelocity(std::int32_t key, std::int32_t velocity);

  // Queued poly note-ons: note | velocity << 8, oldest first.
  std::int32_t pendingCount() const { return pendingCount_; }
  std::uint16_t pending(std::int32_t i) const { return pendingNotes_[i]; }
  bool queueFull() const { return pendingCount_ == kVoiceCount; }
  void enqueue(std::int32_t note, std::int32_t velocity) {
    pendingNotes_[pendingCount_++] = std::uint16_t(note | (velocity << 8));
  }
  void clearQueue() { pendingCount_ = 0; }
  // Empties the queue first, then hands each queued note to start(note, velocity), newest first.
  template <class Start>
  void flush(Start&& start) {
    const int count = pendingCount_;
    pendingCount_ = 0;
    for (int i = count - 1; i >= 0; --i) start(pendingNotes_[i] & 0xFF, pendingNotes_[i] >> 8);
  }

  // The mono/legato held-note stack, newest last.
  std::int32_t heldCount() const { return heldCount_; }
  std::int32_t heldNote(std::int32_t i) const { return heldNotes_[i]; }
  std::int32_t newestHeld() const { return heldNotes_[heldCount_ - 1]; }
  // Moves the note to the top of the stack; a full stack loses its top entry to it.
  void hold(std::int32_t note);
  void unhold(std::int32_t note);
  void clearHeld() { heldCount_ = 0; }

  // The voice allocated last, kNoVoice before the first.
  std::int32_t cursor() const { return cursor_; }
  void assigned(std::int32_t voice) { cursor_ = voice; }
  // Rotating search from the voice after the cursor over the first `polyphony` voices (clamped to
  // 1..32): a free voice at once, else the oldest released, else the oldest gated. `protectSlot`
  // spares voices started in the current 16-frame slot, so that a chord or a unison group arriving
  // at once cannot steal itself. kNoVoice when every candidate is spared.
  int choose(const std::array<Voice, kVoiceCount>& voices, std::int32_t polyphony, std::uint64_t now,
             bool protectSlot) const;

private:
  std::array<std::uint8_t, 128> keyVelocity_{};
  std::int32_t cursor_ = kNoVoice;
  std::array<std::uint16_t, kVoiceCount> pendingNotes_{};
  std::int32_t pendingCount_ = 0;
  std::array<std::int32_t, kVoiceCount> heldNotes_{};
  std::int32_t heldCount_ = 0;
};

}  // namespace vey::tv
