// The engine object: construction, sample rate, reset, and the parameter and controller paths.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>

#include "engine/choices.h"

namespace vey::tv {

namespace {

// Builds the engine, changes its sample rate and turns incoming parameters, controllers, bend and
// pressure into the values the renderer reads. Each of those four setters first flushes pending
// notes, then stores a clamped value, then reruns applyControllerAssignments, so the effective
// values in params_ always follow from rawParams_ plus the current controller state. Rate changes
// all go through applySampleRate, which gathers its resources first and commits afterwards. Reset
// clears playing state but leaves rawParams_ alone.
constexpr double kDefaultSampleRate = 44100.0;
// Far above any host rate; keeps table sizes and delay lines bounded whatever a host claims.
constexpr double kMaxSampleRate = 768000.0;
constexpr double kDefaultTempo = 120.0;
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 999.0;

// NaN, infinity, zero and negative rates become 44100, while a finite rate above the cap is
// lowered to it: 1000000 gives 768000, but infinity gives 44100.
double sanitizeSampleRate(double rate) {
  if (!std::isfinite(rate) || !(rate > 0.0)) return kDefaultSampleRate;
  return std::min(rate, kMaxSampleRate);
}

}  // namespace

void fillControllers(std::array<std::int32_t, 128>& values, std::int32_t v) { values.fill(v); }

// Once the delegated constructor has finished, the object counts as constructed, so a throw from
// prepareWaveTables still runs the destructor.
Engine::Engine() : Engine(DeferWaveTables{}) { prepareWaveTables(); }

Engine::Engine(DeferWaveTables) {
  for (int i = 0; i < kVoiceCount; ++i) voices[i].init(i);
  for (int i = 0; i < kParamCount; ++i) setParameter(i, ParamTable[i].defaultValue);
  applySampleRate(kDefaultSampleRate, false);
}

Engine::~Engine() {
  // Shared tables go voice by voice, last voice first.
  for (int i = kVoiceCount - 1; i >= 0; --i) {
    voices[i].waveTables.reset();
    voices[i].filter.tables.reset();
  }
}

void Engine::setSampleRate(double rate) { applySampleRate(rate, true); }

// The set is fetched before any voice is touched, and all voices get the same pointer, which is
// why hasWaveTables need only look at voice 0.
void Engine::prepareWaveTables() {
  if (hasWaveTables()) return;
  std::shared_ptr<const WaveTableSet> waveTables = WaveTableSet::forSampleRate(sampleRate_);
  for (Voice& v : voices) v.waveTables = waveTables;
}

void Engine::applySampleRate(double rate, bool takeWaveTables) {
  const double sr = sanitizeSampleRate(rate);
  // Everything that may fail (table builds, line allocations) is obtained before anything changes,
  // so a failure leaves the engine whole at its old rate. After that only cache hits and assignments.
  std::shared_ptr<const WaveTableSet> waveTables = takeWaveTables ? WaveTableSet::forSampleRate(sr) : nullptr;
  // Not read again below; holding this reference keeps the set alive until every voice's filter
  // has switched to the new rate.
  const std::shared_ptr<const FilterTables> filterTables = FilterTables::forSampleRate(sr);
  // All or nothing on its own: the delay and chorus lines are allocated before any effect changes.
  setMasterSampleRate(masterEffects(), sr);

  sampleRate_ = sr;
  for (Voice& v : voices) {
    v.sampleRate = sr;
    // Null when takeWaveTables is false, so the voices then have no tables until prepareWaveTables
    // or setSampleRate supplies them.
    v.waveTables = waveTables;
    v.filter.setSampleRate(sr);
  }

}

void Engine::reset() {
  notes_.clearQueue();
  for (Voice& v : voices) v.kill();
  notes_.clearHeld();
  arp_.clear();
  tempoDelay_.reset();
  chorus_.reset();
  equalizer_.reset();
  effectUnit_.reset();
  pitchBend = 0;
  channelPressure = 0;
  fillControllers(controllers_, 0);
  sustainPedal = 0;
  keyHeld.fill(0);
  keySustained.fill(0);
  // Must follow the zeroing of controllers, bend and pressure: every source now reads 0, so
  // modulated parameters return to their raw values.
  applyControllerAssignments();
}

void Engine::setParameter(std::int32_t id, std::int32_t value) {
  if (id < 0 || id >= kParamCount) return;
  flushPendingNotes();
  // A value the transition parks changes neither array here.
  if (transition_.park(id, value)) return;
  const bool arpWasOn = params_[param::kArpOn] != 0;
  const ParamInfo& row = ParamTable[id];
  const std::int32_t v = std::clamp(value, row.minValue, row.maxValue);
  rawParams_[id] = v;
  // Written directly because applyControllerAssignments restores only the previous targets; it
  // then adds the offset again if this parameter is one.
  params_[id] = v;
  applyControllerAssignments();
  if (id == param::kArpOn && (params_[param::kArpOn] != 0) != arpWasOn) switchArpeggiator();
}

void Engine::controlChange(std::int32_t controller, std::int32_t value) {
  flushPendingNotes();
  const std::int32_t c = controller & 127;
  controllers_[c] = std::clamp(value, 0, 127);
  if (c == 120) allNotesOff(true);
  if (c == 123) allNotesOff(false);
  if (c == 64) {
    const std::uint8_t down = value >= 64 ? 1 : 0;
    if (down != sustainPedal) {
      sustainPedal = down;
      if (!down) {
        for (int k = 0; k < 128; ++k) {
          // Only keys released while the pedal was down are let go; a key pressed again and still
          // held keeps sounding.
          if (!keySustained[k]) continue;
          keySustained[k] = 0;
          if (!keyHeld[k]) noteOff(k);
        }
      }
    }
  }
  applyControllerAssignments();
}

void Engine::setPitchBend(std::int32_t value) {
  flushPendingNotes();
  pitchBend = std::clamp(value, -8192, 8191);
  applyControllerAssignments();
}

void Engine::setChannelPressure(std::int32_t value) {
  flushPendingNotes();
  channelPressure = std::clamp(value, 0, 127);
  applyControllerAssignments();
}

// Out-of-range tempos are replaced, not clamped: 0.5 gives 120, not 1. NaN fails both comparisons
// and also gives 120.
double usableTempo(double bpm) { return bpm >= kMinTempo && bpm <= kMaxTempo ? bpm : kDefaultTempo; }

void Engine::setTempo(double bpm) { tempo = usableTempo(bpm); }

void Engine::applyControllerAssignments() {
  // The processor may write these two fields directly before calling here.
  pitchBend = std::clamp(pitchBend, -8192, 8191);
  channelPressure = std::clamp(channelPressure, 0, 127);
  // Both old offsets are removed before either new one is added, otherwise they would pile up with
  // each call.
  for (std::int32_t t : modTargets_)
    if (t != -1) params_[t] = rawParams_[t];

  struct Assignment {
    int target, source, sensitivity;
  };
  constexpr Assignment kAssignments[2] = {
      {param::kCtrlAssign1, param::kCtrlSrc1, param::kWheelSpeedSens},
      {param::kCtrlAssign2, param::kCtrlSrc2, param::kWheelAmountSens},
  };
  for (int a = 0; a < 2; ++a) {
    modTargets_[a] = -1;
    const std::int32_t t = rawParams_[kAssignments[a].target];
    // The unsigned cast turns a negative target into a huge number, so one comparison rejects both
    // ends.
    if (std::uint32_t(t) >= std::uint32_t(kParamCount)) continue;
    if (ParamTable[t].minValue != 0 || ParamTable[t].maxValue != 127) continue;

    const std::int32_t code = rawParams_[kAssignments[a].source];
    double x = 0.0;
    switch (controllerSourceKind(code)) {
      case ControllerSource::ControlChange: x = controllers_[code & 127]; break;
      case ControllerSource::ChannelPressure: x = channelPressure; break;
      // Scales bend to about -128..128, in line with the 0..127 of the other sources.
      case ControllerSource::PitchBend: x = pitchBend / 64.0; break;
      case ControllerSource::None: break;
    }
    const std::int32_t sens = rawParams_[kAssignments[a].sensitivity];
    // Both 63 and 64 mean no effect; 127 gives 63 and 0 gives -63.
    const std::int32_t k = sens >= 64 ? sens - 64 : sens - 63;
    // 8001 is 63 * 127. With sensitivity 96 and a controller at 127, k is 32, y is about 65.02 and
    // the offset 65, so a raw value of 40 plays as 105.
    const double y = k * x * 128.0 / 8001.0;
    // Rounds halves away from zero, so positive and negative sensitivities give mirrored offsets.
    const std::int32_t offset = y >= 0.0 ? std::int32_t(std::floor(y + 0.5)) : -std::int32_t(std::floor(0.5 - y));
    modTargets_[a] = t;
    // Adds to params_, not rawParams_, so two assignments to the same target add up, with a clamp
    // after each.
    params_[t] = std::clamp(params_[t] + offset, 0, 127);
  }
}

// Hands out references and pointers into this engine's own members; nothing is copied.
MasterEffects Engine::masterEffects() {
  return {effectUnit_, equalizer_, tempoDelay_, chorus_, auxLeft_.data(), auxRight_.data()};
}

void Engine::beginPatchTransition() {
  // Leaves a flush that is already counting down as it is.
  tempoDelay_.startFlush();  // cut the old patch's echoes
  transition_.begin();
}

void Engine::settleSmoothers() {
  smoothers_.settle(params_.data(), masterGainTarget);
  tempoDelay_.time[0] = tempoDelay_.time[1] = -1.0;  // its next block takes the patch's time at once
}

std::uint64_t Engine::voiceActivityBits() const {
  std::uint64_t bits = 0;
  for (int i = 0; i < kVoiceCount; ++i) {
    const Voice& v = voices[i];
    const std::uint64_t state = !isActive(v) ? 0 : (v.gate ? 2 : 1);
    // Voice i occupies bits 2i and 2i+1, so 32 voices fill the word exactly; voice 3 gated alone
    // gives 2 << 6 = 128.
    bits |= state << (2 * i);
  }
  return bits;
}

}  // namespace vey::tv
