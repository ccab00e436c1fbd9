// The arpeggiator's note list, patterns and step countdowns.
#include "engine/arpeggiator.h"

#include <algorithm>
#include <cmath>

#include "engine/lfo.h"

namespace vey::tv {

// Keeps the held notes sorted and unique in the first count entries of the list and turns elapsed
// frames into note events. arpInsert and arpRemove edit the list; arpAdvance lowers both
// countdowns, ends a due gate, then takes a due step through arpStepLength, arpNextPosition and
// arpNoteAt. It starts no voices itself: the caller carries out the returned release and start,
// and comes back after at most framesToNext frames.
bool arpContains(const Arpeggiator& arp, std::int32_t note) {
  return std::find(arp.notes.begin(), arp.notes.begin() + arp.count, note) != arp.notes.begin() + arp.count;
}

bool arpInsert(Arpeggiator& arp, std::int32_t note, std::int32_t velocity) {
  const bool first = arp.count == 0;
  if (first) {
    // With -1, the first step lands on 0 going up and on m - 1 going down; the zero countdown
    // makes that step due at the next advance.
    arp.position = -1;
    arp.direction = 1;
    arp.stepCountdown = 0;
  }
  if (arpContains(arp, note)) return first;
  // Once the list is full a further note is not stored, though its velocity still applies to the
  // steps that follow.
  if (arp.count < kArpMaxNotes) arp.notes[arp.count++] = note;
  std::sort(arp.notes.begin(), arp.notes.begin() + arp.count);
  arp.velocity = velocity;
  return first;
}

bool arpRemove(Arpeggiator& arp, std::int32_t note) {
  const auto end = arp.notes.begin() + arp.count;
  const auto kept = std::remove(arp.notes.begin(), end, note);
  if (kept == end) return false;
  arp.count = static_cast<std::int32_t>(kept - arp.notes.begin());
  return true;
}

void arpClear(Arpeggiator& arp) {
  arp.count = 0;
  arp.soundingNote = -1;
}

std::int32_t arpStepLength(Arpeggiator& arp, double beats, double tempo, double sampleRate) {
  // At 130 bpm, half a beat at 44100 Hz is 10176.92 frames: this step takes 10176 and the next
  // starts from the carried 0.92, so rounding does not add up to drift.
  const double x = beats * 60.0 / tempo * sampleRate + arp.stepFraction;
  // In 64 bits and bounded: a tempo near zero must not overflow the countdown, and a NaN from
  // outside must not reach the conversion.
  if (!(x < static_cast<double>(kArpMaxStepFrames))) {
    // The negated comparison also catches NaN. The carry is cleared, or a NaN or infinity would
    // spoil every later step.
    arp.stepFraction = 0.0;
    return std::isnan(x) ? 1 : static_cast<std::int32_t>(kArpMaxStepFrames);
  }
  const std::int64_t len = std::max<std::int64_t>(1, static_cast<std::int64_t>(x));
  arp.stepFraction = x - static_cast<double>(len);
  return static_cast<std::int32_t>(len);
}

void arpNextPosition(Arpeggiator& arp, std::int32_t type, std::int32_t m, std::uint32_t& rng) {
  switch (type) {
    case 2:  // up
      arp.position = (arp.position + 1) % m;
      break;
    case 3:  // down; a position beyond a pattern that shrank restarts from its top
      arp.position = (arp.position > 0 && arp.position <= m ? arp.position : m) - 1;
      break;
    case 4:  // random, on the LFOs' generator
      lfoRandomStep(rng);
      arp.position = static_cast<std::int32_t>(rng % static_cast<std::uint32_t>(m));
      break;
    default: {  // up&down: the end notes are not repeated at the turns
      if (m == 1) {
        arp.position = 0;
        break;
      }
      std::int32_t next = arp.position + arp.direction;
      if (next < 0 || next >= m) {
        arp.direction = -arp.direction;
        // With m = 4, going up from 3 gives 4, so the direction flips and the next position is 2.
        // The clamp below covers a pattern that has shrunk under the position.
        next = arp.position + arp.direction;
      }
      arp.position = std::clamp(next, 0, m - 1);
      break;
    }
  }
}

std::int32_t arpNoteAt(const Arpeggiator& arp) {
  // Needs a non-empty list. With three notes, position 4 is the second note one octave up.
  return arp.notes[arp.position % arp.count] + 12 * (arp.position / arp.count);
}

ArpActions arpAdvance(Arpeggiator& arp, std::int32_t elapsed, const ArpSettings& settings, double tempo,
                      double sampleRate, std::uint32_t& rng) {
  ArpActions actions;
  if (!settings.on || (arp.count == 0 && arp.soundingNote < 0)) return actions;
  arp.stepCountdown -= elapsed;
  arp.gateCountdown -= elapsed;

  // An emptied list still gets here while a note sounds, so its gate can end. Gate 127 is left
  // out: that note is held until the next step releases it.
  if (arp.soundingNote >= 0 && arp.gateCountdown <= 0 && settings.gate <= 126) {
    actions.release = arp.soundingNote;
    arp.soundingNote = -1;
  }

  if (arp.stepCountdown <= 0 && arp.count > 0) {
    const std::int32_t len = arpStepLength(arp, settings.beats, tempo, sampleRate);
    if (arp.soundingNote >= 0) actions.release = arp.soundingNote;  // tied note, gate 127
    const std::int32_t m = arp.count * std::max(1, settings.octaves);
    arpNextPosition(arp, settings.type, m, rng);
    const std::int32_t note = arpNoteAt(arp);
    arp.soundingNote = -1;
    if (settings.gate > 0) {
      arp.soundingNote = note;
      actions.start = note;
      actions.velocity = arp.velocity;
    }
    // Added rather than assigned, so a step taken 3 frames late is followed by one 3 frames
    // shorter.
    arp.stepCountdown += len;
    // The product needs 64 bits, as 127 times the longest step exceeds 32. Gate 64 of 11025 frames
    // gives 5555.
    const std::int64_t gateLen = static_cast<std::int64_t>(settings.gate) * len / 127;
    arp.gateCountdown = static_cast<std::int32_t>(std::max<std::int64_t>(1, gateLen));
  }

  const bool gateDue = arp.soundingNote >= 0 && arp.gateCountdown > 0 && arp.gateCountdown < arp.stepCountdown;
  actions.framesToNext = std::max(1, gateDue ? arp.gateCountdown : arp.stepCountdown);
  return actions;
}

}  // namespace vey::tv
