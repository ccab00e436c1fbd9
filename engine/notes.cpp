// Notes: keys and pedal, the poly note queue, the three play modes with unison and glide, and the
// ways notes end; the voice choice itself is the note allocator's.
#include <algorithm>
#include <cmath>

#include "engine/choices.h"
#include "engine/engine.h"

namespace vey::tv {

namespace {

bool isMonoMode(const std::int32_t* params) {
  return params[param::kPlayMode] == std::int32_t(PlayMode::Mono) ||
         params[param::kPlayMode] == std::int32_t(PlayMode::Legato);
}

// Mono and legato: the sounding voice moves to a new note, gliding from where it stands when
// portamento is on. Mono also restarts the envelopes and, for a new key, takes its velocity.
void retarget(Voice& v, std::int32_t note, const std::int32_t* params, bool mono, std::int32_t velocity,
              bool takeVelocity) {
  v.note = note;
  // Without portamento the pitch jumps here, before the rate is taken, so the distance and the
  // rate below are zero.
  if (params[param::kPortaTime] == 0) v.glidePitch = note;
  // The rate grows with the distance: 12 semitones give 0.162.
  v.glideRate = 0.0135 * std::fabs(v.glidePitch - note);
  v.glideCountdown = 16;
  v.gate = true;
  if (mono) {
    if (takeVelocity) v.velocity = velocity;
    v.retrigger();
  }
}

}  // namespace

void Engine::keySyncLfo(int k) {
  Lfo& lfo = lfos_[k];
  lfo.phase = 0.0;
  // Draws a new random value just as a natural cycle start does, so the random shapes also begin a
  // fresh step. The pending reset makes the amplitude smoother start at the new value instead of
  // ramping from the old one.
  lfo.prevRandom = lfo.curRandom;
  lfo.curRandom = lfoRandomStep(lfo.rngState);
  smoothers_.lfoAmp(k).resetPending = true;
}

void Engine::noteOn(std::int32_t note, std::int32_t velocity) {
  const std::int32_t k = note & 127;
  if (velocity <= 0) {
    // A note-on of this key may still be queued. Starting it first gives the release below a voice
    // to act on; otherwise the note would start after its own note-off.
    flushPendingNotes();
    keyHeld[k] = 0;
    if (sustainPedal) keySustained[k] = 1;
    else noteOff(k);
    return;
  }
  keyHeld[k] = 1;
  // Every path below uses the stored velocity, so nothing downstream sees more than 127.
  const std::int32_t vel = notes_.storeVelocity(k, velocity);
  keySustained[k] = 0;
  if (params_[param::kArpOn]) {
    arpAddNote(k, vel);
    return;
  }
  const bool mono = isMonoMode(params_.data());
  // Mono and legato bypass the queue, but notes queued earlier start first to keep the order. In
  // poly a full queue is emptied to make room, and the new note is then queued as usual.
  if (mono || notes_.queueFull()) {
    if (notes_.pendingCount() > 0) flushPendingNotes();
    if (mono) {
      startNote(k, vel, true);
      return;
    }
  }
  notes_.enqueue(k, vel);
}

void Engine::flushPendingNotes() {
  notes_.flush([this](std::int32_t note, std::int32_t velocity) { startNote(note, velocity, true); });
}

void Engine::startNote(std::int32_t note, std::int32_t velocity, bool allowKeySync) {
  if (!hasWaveTables()) return;  // built to take its tables later, and not given them yet
  const std::int32_t* p = params_.data();
  // Taken before this note touches a voice, because both the LFO key sync and the mono/legato
  // retarget depend on whether another note was already sounding.
  const bool anyGated = std::any_of(voices.begin(), voices.end(), isGated);

  if (allowKeySync && !anyGated) {
    if (p[param::kLfo1KeySync]) keySyncLfo(0);
    if (p[param::kLfo2KeySync]) keySyncLfo(1);
  }

  // Done in every play mode, so a switch from poly to mono or legato finds the keys already held.
  notes_.hold(note);

  const bool mono = p[param::kPlayMode] == std::int32_t(PlayMode::Mono);
  const bool monoOrLegato = isMonoMode(p);
  if (monoOrLegato && anyGated) {
    for (Voice& v : voices)
      if (isActive(v)) retarget(v, note, p, mono, velocity, true);
    if (mono)
      for (Voice& v : voices)
        if (isGated(v)) v.resetPhases(p, true);
    return;
  }

  // Auto portamento denies the glide to a fresh start; retarget looks only at the portamento time,
  // so overlapping mono and legato notes still glide.
  const bool glide = p[param::kPortaTime] > 0 && p[param::kPortaAuto] == 0;
  const std::uint64_t now = sampleClock_ + clockOffset_;

  // A repeated key releases its old voices before the choice below, which prefers released voices
  // to gated ones.
  if (!monoOrLegato)
    for (Voice& v : voices)
      if (isGated(v) && v.note == note) v.release();

  if (!p[param::kUnisonOn]) {
    const int index = monoOrLegato ? 0 : notes_.choose(voices, p[param::kPolyphony], now, true);
    // All candidates started in this slot, so the note gets no voice. With polyphony 1 and two
    // queued notes, the newest starts first and the other ends here.
    if (index == kNoVoice) return;
    notes_.assigned(index);
    voices[index].start(note, velocity, glide, p, now, 0.0, 0.0, 0.0, 0, 0.0);
    return;
  }

  const int u = std::clamp(p[param::kUnisonVoices], 2, 8);
  const int count = std::min(std::max(p[param::kPolyphony], 1), u);
  const double spreadCents = UnisonDetuneTable[p[param::kUnisonDetune]];
  const double spreadPan = (p[param::kUnisonPan] - 64) / 64.0;
  const double phase = p[param::kUnisonPhase] / 127.0;
  for (int j = 0; j < count; ++j) {
    const int index = monoOrLegato ? j : notes_.choose(voices, p[param::kPolyphony], now, false);
    if (index == kNoVoice) return;
    notes_.assigned(index);
    const int k = (monoOrLegato ? j : index) % u;
    // Spreads the group evenly over -1..1: four voices give -1, -1/3, 1/3 and 1. The minimum of
    // two voices keeps the divisor above zero.
    const double s = 2.0 * k / (u - 1) - 1.0;
    const double pitchOffset = (k % 2 == 1) ? p[param::kUnisonPitch] - 24 : 0;
    voices[index].start(note, velocity, glide, p, now, s * spreadCents, s * spreadPan, pitchOffset, j, phase);
  }
}

void Engine::releaseNote(std::int32_t note) {
  notes_.unhold(note);
  const std::int32_t* p = params_.data();

  if (!isMonoMode(p)) {
    for (Voice& v : voices)
      if (isGated(v) && v.note == note) v.release();
    return;
  }
  // The last held key is gone, so the sounding voices end; otherwise they return to the newest key
  // still held.
  if (notes_.heldCount() == 0) {
    for (Voice& v : voices)
      if (isGated(v)) v.release();
    return;
  }
  const bool mono = p[param::kPlayMode] == std::int32_t(PlayMode::Mono);
  const std::int32_t fallback = notes_.newestHeld();
  bool retargeted = false;
  for (Voice& v : voices) {
    // Letting go of a held key that is not the one sounding only takes it off the stack; no voice
    // moves.
    if (isActive(v) && v.note == note) {
      retarget(v, fallback, p, mono, 0, false);
      retargeted = true;
    }
  }
  if (retargeted && mono)
    for (Voice& v : voices)
      if (isGated(v)) v.resetPhases(p, true);
}

void Engine::noteOff(std::int32_t note) {
  if (arpNoteOff(note)) return;
  releaseNote(note);
}

void Engine::allNotesOff(bool soundOff) {
  // Dropped first, or queued notes would start after everything was ended.
  notes_.clearQueue();
  for (Voice& v : voices) {
    if (soundOff) v.kill();
    else v.release();
  }
  keySustained.fill(0);
  notes_.clearHeld();
  arp_.clear();
}

void Engine::silenceAllNotes() {
  allNotesOff(true);
  sustainPedal = 0;
  keyHeld.fill(0);
}

}  // namespace vey::tv
