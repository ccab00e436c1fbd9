// The arpeggiator's side of the notes: keys reach its list instead of the voices, each advance's
// actions become note releases and starts, and its switch hands the held keys over either way.
#include <algorithm>

#include "engine/engine.h"

namespace vey::tv {

namespace {

ArpSettings arpSettingsOf(const std::int32_t* p) {
  ArpSettings s;
  s.on = p[param::kArpOn] != 0;
  s.type = p[param::kArpType];
  s.octaves = p[param::kArpOctRange] + 1;
  s.beats = ArpBeatTable[std::clamp(p[param::kArpBeat], 0, 18)];
  s.gate = p[param::kArpGate];
  return s;
}

}  // namespace

// The first key restarts the pattern and key-syncs the LFOs whose switch is on, whatever the voices do.
void Engine::arpAddNote(std::int32_t note, std::int32_t velocity) {
  if (!arp_.insert(note, velocity)) return;
  if (params_[param::kLfo1KeySync] != 0) keySyncLfo(0);
  if (params_[param::kLfo2KeySync] != 0) keySyncLfo(1);
}

// Frames until the next arpeggiator event, taking any gate end and step that are due.
std::int32_t Engine::advanceArpeggiator(std::int32_t elapsed) {
  const ArpActions a = arp_.advance(elapsed, arpSettingsOf(params_.data()), tempo, sampleRate_);
  if (a.release >= 0) releaseNote(a.release);
  if (a.start >= 0) startNote(a.start, a.velocity, false);
  return a.framesToNext;
}

// arp_on changed: collect the held keys into the list, or hand the list back to normal play.
void Engine::switchArpeggiator() {
  if (params_[param::kArpOn] != 0) {
    for (Voice& v : voices) {
      if (isGated(v)) v.release();
    }
    notes_.clearHeld();
    for (std::int32_t k = 0; k < 128; ++k) {
      if (keyHeld[k] || keySustained[k] == 1) arpAddNote(k, notes_.velocity(k));
    }
    return;
  }
  const auto held = arp_.notes();
  const std::int32_t heldCount = arp_.count();
  const std::int32_t sounding = arp_.soundingNote();
  arp_.clear();
  if (sounding >= 0) releaseNote(sounding);
  for (std::int32_t i = 0; i < heldCount; ++i) {
    const std::int32_t note = held[i];
    startNote(note, notes_.velocity(note & 127), true);
  }
}

// The arpeggiator's share of a key release; true when nothing else is to be done for it.
bool Engine::arpNoteOff(std::int32_t note) {
  const bool on = params_[param::kArpOn] != 0;
  if (arp_.remove(note)) {
    if (arp_.count() == 0 && arp_.soundingNote() >= 0) releaseNote(arp_.takeSoundingNote());
    return on;
  }
  return on && note == arp_.soundingNote();
}

}  // namespace vey::tv
