// The key velocities, note queue, held-note stack and voice choice.
#include "engine/note_allocator.h"

#include <algorithm>

namespace vey::tv {

std::uint8_t NoteAllocator::storeVelocity(std::int32_t key, std::int32_t velocity) {
  keyVelocity_[key] = std::uint8_t(std::min(velocity, 127));
  return keyVelocity_[key];
}

void NoteAllocator::hold(std::int32_t note) {
  // Removing the note first keeps each key in the stack once, and frees a slot when a full stack
  // gets a key it already holds.
  unhold(note);
  if (heldCount_ < kVoiceCount) heldNotes_[heldCount_++] = note;
  else heldNotes_[kVoiceCount - 1] = note;
}

void NoteAllocator::unhold(std::int32_t note) {
  const auto heldEnd = std::remove(heldNotes_.begin(), heldNotes_.begin() + heldCount_, note);
  heldCount_ = std::int32_t(heldEnd - heldNotes_.begin());
}

int NoteAllocator::choose(const std::array<Voice, kVoiceCount>& voices, std::int32_t polyphony, std::uint64_t now,
                          bool protectSlot) const {
  const int n = std::clamp(polyphony, 1, kVoiceCount);
  int oldestReleased = kNoVoice;
  int oldestGated = kNoVoice;
  for (int t = 0; t < n; ++t) {
    // A cursor of -1 starts the search at voice 0; with n = 4, cursor 3 wraps to 0. The modulo
    // also keeps a cursor left beyond a lowered polyphony in range.
    const int i = int((std::int64_t(cursor_) + 1 + t) % n);
    const Voice& v = voices[i];
    if (!isActive(v)) return i;
    // Stamps in one slot differ only in their low four bits: 32 ^ 47 = 15 is spared, 47 ^ 48 = 31
    // is not.
    if (protectSlot && (v.startStamp ^ now) < 16) continue;
    int& best = v.gate ? oldestGated : oldestReleased;
    if (best == kNoVoice || v.startStamp < voices[best].startStamp) best = i;
  }
  return oldestReleased != kNoVoice ? oldestReleased : oldestGated;
}

}  // namespace vey::tv
