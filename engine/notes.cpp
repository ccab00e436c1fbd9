// Notes and voice allocation: keys and pedal, the poly note queue, the three play modes with
// unison and glide, rotating allocation with its stealing order, and the ways notes end.
#include <algorithm>
#include <cmath>

#include "engine/choices.h"
#include "engine/engine.h"

namespace vey::tv {

namespace {

constexpr int kNoVoice = -1;

bool isMonoMode(const std::int32_t* params) {
  return params[param::kPlayMode] == std::int32_t(PlayMode::Mono) ||
         params[param::kPlayMode] == std::int32_t(PlayMode::Legato);
}

// Rotating search from the voice after the cursor over the first `polyphony` voices: a free voice
// at once, else the oldest released, else the oldest gated. `protectSlot` spares voices started in
// the current 16-frame slot, so that a chord or a unison group arriving at once cannot steal itself.
int allocateVoice(const Engine& e, std::uint64_t now, bool protectSlot) {
  const int n = std::clamp(e.params[param::kPolyphony], 1, kVoiceCount);
  int oldestReleased = kNoVoice;
  int oldestGated = kNoVoice;
  for (int t = 0; t < n; ++t) {
    const int i = int((std::int64_t(e.voiceCursor) + 1 + t) % n);
    const Voice& v = e.voices[i];
    if (!isActive(v)) return i;
    if (protectSlot && (v.startStamp ^ now) < 16) continue;
    int& best = v.gate ? oldestGated : oldestReleased;
    if (best == kNoVoice || v.startStamp < e.voices[best].startStamp) best = i;
  }
  return oldestReleased != kNoVoice ? oldestReleased : oldestGated;
}

// Mono and legato: the sounding voice moves to a new note, gliding from where it stands when
// portamento is on. Mono also restarts the envelopes and, for a new key, takes its velocity.
void retarget(Voice& v, std::int32_t note, const std::int32_t* params, bool mono, std::int32_t velocity,
              bool takeVelocity) {
  v.note = note;
  if (params[param::kPortaTime] == 0) v.glidePitch = note;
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
  Lfo& lfo = lfos[k];
  lfo.phase = 0.0;
  lfo.prevRandom = lfo.curRandom;
  lfo.curRandom = lfoRandomStep(lfo.rngState);
  lfoAmpSmoothers[k].resetPending = true;
}

void Engine::noteOn(std::int32_t note, std::int32_t velocity) {
  const std::int32_t k = note & 127;
  if (velocity <= 0) {
    flushPendingNotes();
    keyHeld[k] = 0;
    if (sustainPedal) keySustained[k] = 1;
    else noteOff(k);
    return;
  }
  keyHeld[k] = 1;
  keyVelocity[k] = std::uint8_t(std::min(velocity, 127));
  keySustained[k] = 0;
  // Every path below uses the stored velocity, so nothing downstream sees more than 127.
  const std::int32_t vel = keyVelocity[k];
  if (params[param::kArpOn]) {
    arpAddNote(*this, k, vel);
    return;
  }
  const bool mono = isMonoMode(params.data());
  if (mono || pendingCount == kVoiceCount) {
    if (pendingCount > 0) flushPendingNotes();
    if (mono) {
      startNote(k, vel, true);
      return;
    }
  }
  pendingNotes[pendingCount++] = std::uint16_t(k | (vel << 8));
}

void Engine::flushPendingNotes() {
  const int count = pendingCount;
  pendingCount = 0;
  for (int i = count - 1; i >= 0; --i) startNote(pendingNotes[i] & 0xFF, pendingNotes[i] >> 8, true);
}

void Engine::startNote(std::int32_t note, std::int32_t velocity, bool allowKeySync) {
  if (!hasWaveTables()) return;  // built to take its tables later, and not given them yet
  const std::int32_t* p = params.data();
  const bool anyGated = std::any_of(voices.begin(), voices.end(), isGated);

  if (allowKeySync && !anyGated) {
    if (p[param::kLfo1KeySync]) keySyncLfo(0);
    if (p[param::kLfo2KeySync]) keySyncLfo(1);
  }

  const auto heldEnd = std::remove(heldNotes.begin(), heldNotes.begin() + heldCount, note);
  heldCount = std::int32_t(heldEnd - heldNotes.begin());
  if (heldCount < kVoiceCount) heldNotes[heldCount++] = note;
  else heldNotes[kVoiceCount - 1] = note;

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

  const bool glide = p[param::kPortaTime] > 0 && p[param::kPortaAuto] == 0;
  const std::uint64_t now = sampleClock + clockOffset;

  if (!monoOrLegato)
    for (Voice& v : voices)
      if (isGated(v) && v.note == note) v.release();

  if (!p[param::kUnisonOn]) {
    const int index = monoOrLegato ? 0 : allocateVoice(*this, now, true);
    if (index == kNoVoice) return;
    voiceCursor = index;
    voices[index].start(note, velocity, glide, p, now, 0.0, 0.0, 0.0, 0, 0.0);
    return;
  }

  const int u = std::clamp(p[param::kUnisonVoices], 2, 8);
  const int count = std::min(std::max(p[param::kPolyphony], 1), u);
  const double spreadCents = UnisonDetuneTable[p[param::kUnisonDetune]];
  const double spreadPan = (p[param::kUnisonPan] - 64) / 64.0;
  const double phase = p[param::kUnisonPhase] / 127.0;
  for (int j = 0; j < count; ++j) {
    const int index = monoOrLegato ? j : allocateVoice(*this, now, false);
    if (index == kNoVoice) return;
    voiceCursor = index;
    const int k = (monoOrLegato ? j : index) % u;
    const double s = 2.0 * k / (u - 1) - 1.0;
    const double pitchOffset = (k % 2 == 1) ? p[param::kUnisonPitch] - 24 : 0;
    voices[index].start(note, velocity, glide, p, now, s * spreadCents, s * spreadPan, pitchOffset, j, phase);
  }
}

void Engine::releaseNote(std::int32_t note) {
  const auto heldEnd = std::remove(heldNotes.begin(), heldNotes.begin() + heldCount, note);
  heldCount = std::int32_t(heldEnd - heldNotes.begin());
  const std::int32_t* p = params.data();

  if (!isMonoMode(p)) {
    for (Voice& v : voices)
      if (isGated(v) && v.note == note) v.release();
    return;
  }
  if (heldCount == 0) {
    for (Voice& v : voices)
      if (isGated(v)) v.release();
    return;
  }
  const bool mono = p[param::kPlayMode] == std::int32_t(PlayMode::Mono);
  const std::int32_t fallback = heldNotes[heldCount - 1];
  bool retargeted = false;
  for (Voice& v : voices) {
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
  if (arpNoteOff(*this, note)) return;
  releaseNote(note);
}

void Engine::allNotesOff(bool soundOff) {
  pendingCount = 0;
  for (Voice& v : voices) {
    if (soundOff) v.kill();
    else v.release();
  }
  keySustained.fill(0);
  heldCount = 0;
  arpClear(arp);
}

void Engine::silenceAllNotes() {
  allNotesOff(true);
  sustainPedal = 0;
  keyHeld.fill(0);
}

bool isActive(const Voice& voice) { return voice.ampEnv.state != EnvelopeState::Idle || voice.tail; }

}  // namespace vey::tv
