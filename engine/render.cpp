// The block rendering loop: sub-blocks of at most 64 frames with LFOs, smoothers, glide and the
// voices, then the master chain and the master volume over the whole call.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine.h"
#include "engine/fp_mode.h"
#include "engine/voice/lanes.h"
#include "engine/voice/renderer.h"

namespace vey::tv {

namespace {

bool anyActive(const std::array<Voice, kVoiceCount>& voices) {
  return std::any_of(voices.begin(), voices.end(), isActive);
}

template <typename T>
const T* advanced(const T* p, std::int32_t by) {
  return p ? p + by : nullptr;  // an LFO that is off stays null
}

}  // namespace

void Engine::render(float* left, float* right, std::int32_t frames) {
  frames = std::max(frames, 0);
  if (frames > kMaxRenderFrames) {
    for (std::int32_t done = 0; done < frames; done += kMaxRenderFrames)
      renderSpan(left + done, right + done, std::min(kMaxRenderFrames, frames - done));
    return;
  }
  renderSpan(left, right, frames);
}

void Engine::renderSpan(float* left, float* right, std::int32_t frames) {
  flushPendingNotes();
  setTempo(tempo);  // the processor writes the field directly; a NaN here would stall the LFOs for good
  DenormalGuard fpMode;
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);

  const double bendSemitones = params_[param::kBendRange] * std::clamp(pitchBend / 128, -63, 63) / 63.0;
  std::int32_t next = advanceArpeggiator(0);  // may already start a note

  bool lfoPan = false;
  std::int32_t pos = 0;
  while (pos < frames) {
    const std::int32_t n = std::min({kSubBlockFrames, frames - pos, next});
    lfoPan = renderSubBlock(left, right, pos, n, bendSemitones);
    clockOffset_ = std::uint64_t(pos + n);  // notes the arpeggiator starts now sound from the next frame
    next = advanceArpeggiator(n);
    pos += n;
  }

  runMasterChain(left, right, frames, lfoPan);
  smoothers_.applyMasterGain(left, right, frames, masterGainTarget);

  anyVoiceActive_ = anyActive(voices);
  sampleClock_ += std::uint64_t(frames);
  blockPosition += std::uint64_t(frames);
  clockOffset_ = 0;
}

bool Engine::renderSubBlock(float* left, float* right, std::int32_t pos, std::int32_t n, double bendSemitones) {
  clockOffset_ = std::uint64_t(pos);
  const std::int32_t* p = params_.data();
  const LfoRows lfo = computeLfos(n, pos);
  const bool active = anyActive(voices);
  const RampRun cutoff = smoothers_.advanceCutoff(p, sampleRate_, active, n);
  const RampRun amp = smoothers_.advanceAmpGain(p, sampleRate_, anyVoiceActive_, n);
  const SubBlock b{left + pos, right + pos, pos, n, bendSemitones, lfo, cutoff, amp.increment != 0.0 ? 1.0 : amp.start};
  renderAllVoices(b);
  applyAmpGainRamp(b, amp);
  if (!transition_.idle()) stepTransition(b.left, b.right, n);
  return computeLfoPan(pos, n, lfo.values);
}

// Voices that do not glide take the sub-block in one call with the same arguments, so they render
// together in lanes; a gliding voice cuts the run, keeping every voice's place in the summing order.
void Engine::renderAllVoices(const SubBlock& b) {
  std::array<Voice*, kVoiceCount> run;
  std::int32_t runCount = 0;
  for (Voice& v : voices) {
    if (!isActive(v)) continue;
    if (params_[param::kPortaTime] == 0) v.glidePitch = v.note;
    if (v.glidePitch == v.note) {
      run[runCount++] = &v;
      continue;
    }
    renderVoiceRun(run.data(), runCount, b);
    runCount = 0;
    renderGlidingVoice(v, b);
  }
  renderVoiceRun(run.data(), runCount, b);
}

void Engine::renderVoiceRun(Voice* const* run, std::int32_t count, const SubBlock& b) {
  if (count == 0) return;
  const std::int32_t* p = params_.data();
  const LfoBuffers& lfoBuffers = b.lfo.values;
  const LfoPitchSteps& lfoSteps = b.lfo.pitchSteps;
  const CutoffRamp ramp{b.cutoff.start + 0 * b.cutoff.increment, b.cutoff.increment};  // as a chunk at r = 0
  const std::uint64_t at = blockPosition + std::uint64_t(b.pos);
  if (count == 1)  // one voice renders faster on its own than in a lane group
    renderVoice(*run[0], b.left, b.right, b.n, at, blockLength, p, b.bendSemitones, lfoBuffers, lfoSteps, ramp,
                b.voiceAmpGain);
  else
    renderVoices(run, count, b.left, b.right, b.n, at, blockLength, p, b.bendSemitones, lfoBuffers, lfoSteps, ramp,
                 b.voiceAmpGain);
}

// A gliding voice renders in chunks that end where its glide steps, every 16 frames.
void Engine::renderGlidingVoice(Voice& v, const SubBlock& b) {
  const std::int32_t n = b.n;
  for (std::int32_t r = 0; r < n && isActive(v);) {
    const bool gliding = v.glidePitch != v.note;
    std::int32_t chunk = n - r;
    if (gliding) chunk = std::min(chunk, v.glideCountdown);
    chunk = std::min(chunk, kSubBlockFrames);
    const LfoBuffers lfoValues{advanced(b.lfo.values[0], r), advanced(b.lfo.values[1], r)};
    const LfoPitchSteps lfoSteps{advanced(b.lfo.pitchSteps[0], r), advanced(b.lfo.pitchSteps[1], r)};
    const CutoffRamp ramp{b.cutoff.start + r * b.cutoff.increment, b.cutoff.increment};
    renderVoice(v, b.left + r, b.right + r, chunk, blockPosition + std::uint64_t(b.pos + r), blockLength,
                params_.data(), b.bendSemitones, lfoValues, lfoSteps, ramp, b.voiceAmpGain);
    if (gliding) {
      v.glideCountdown -= chunk;
      if (v.glideCountdown <= 0) {
        v.glideCountdown = 16;
        const double d = v.glidePitch - v.note;
        const double e = std::exp(-16.0 / (PortamentoTimeTable[params_[param::kPortaTime]] * v.sampleRate));
        const double m = std::max(0.0, std::fabs(d) * e - (1.0 - e) * v.glideRate);
        v.glidePitch = v.note + std::copysign(m, d);
      }
    }
    r += chunk;
  }
}

void Engine::applyAmpGainRamp(const SubBlock& b, const RampRun& amp) {
  if (amp.increment == 0.0) return;
  for (std::int32_t i = 0; i < b.n; ++i) {
    const double g = amp.start + i * amp.increment;
    b.left[i] = float(b.left[i] * g);
    b.right[i] = float(b.right[i] * g);
  }
}

void Engine::stepTransition(float* left, float* right, std::int32_t n) {
  switch (transition_.step(left, right, n, sampleRate_)) {
    case TransitionEvent::SilentPoint:
      // Now silent, so setParameter applies (and clamps) instead of parking.
      transition_.applyParked([this](std::int32_t id, std::int32_t value) { setParameter(id, value); });
      // The equalizer runs after the fade, and a distortion ahead of it can hold the old patch's sound
      // at full level up to this point. Left in its state under the new patch's coefficients, a
      // resonant section rings it out as a peak many times the level of either patch.
      equalizer_.reset();
      break;
    case TransitionEvent::SilenceOver:
      for (Voice& v : voices) v.filter.reset();
      smoothers_.settleCutoffAndAmpGain(params_.data());
      break;
    case TransitionEvent::None: break;
  }
}

void Engine::runMasterChain(float* left, float* right, std::int32_t frames, bool lfoPan) {
  const MasterInputs inputs{params_.data(), tempo, lfoPanGains_[0].data(), lfoPanGains_[1].data(), lfoPan};
  vey::tv::runMasterChain(masterEffects(), inputs, left, right, frames);
}

}  // namespace vey::tv
