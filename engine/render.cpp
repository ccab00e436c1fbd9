// The block rendering loop: sub-blocks of at most 64 frames with LFOs, smoothers, glide and the
// voices, then the master chain and the master volume over the whole call.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine.h"
#include "engine/fp_mode.h"
#include "engine/transition.h"
#include "engine/voice/lanes.h"
#include "engine/voice/renderer.h"

namespace vey::tv {

namespace {

struct RampRun {
  double start;
  double increment;
};

// Every change of the wanted value starts a straight line toward it over rampFrames frames from
// wherever the smoother stands; with nothing sounding it jumps.
RampRun advanceSmoother(RampSmoother& s, double wanted, double rampFrames, bool sounding, std::int32_t n) {
  if (wanted != s.target) {
    s.step = std::fabs(wanted - s.current) / rampFrames;
    s.target = wanted;
  }
  if (!sounding) s.current = s.target;
  const double d = s.target - s.current;
  RampRun run{s.current, 0.0};
  if (s.step * n >= std::fabs(d)) {
    run.increment = d / n;
    s.current = s.target;
  } else {
    run.increment = std::copysign(s.step, d);
    s.current = run.start + n * run.increment;
  }
  return run;
}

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

  const std::int32_t* p = params.data();
  const double bendSemitones = p[param::kBendRange] * std::clamp(pitchBend / 128, -63, 63) / 63.0;
  std::int32_t next = advanceArpeggiator(*this, 0);  // may already start a note

  bool lfoPan = false;
  std::int32_t pos = 0;
  while (pos < frames) {
    const std::int32_t n = std::min({kSubBlockFrames, frames - pos, next});
    clockOffset = std::uint64_t(pos);
    const LfoRows lfo = computeLfos(n, pos);
    const bool active = anyActive(voices);
    const RampRun cutoff = advanceSmoother(cutoffSmoother, p[param::kFilterFreq], 0.05 * sampleRate, active, n);
    const RampRun amp =
        advanceSmoother(ampGainSmoother, AmpGainTable[p[param::kAmpGain]], 0.02 * sampleRate, anyVoiceActive, n);
    const double voiceAmpGain = amp.increment != 0.0 ? 1.0 : amp.start;

    // Voices that do not glide take the sub-block in one call with the same arguments, so they render
    // together in lanes; a gliding voice cuts the run, keeping every voice's place in the summing order.
    std::array<Voice*, kVoiceCount> run;
    std::int32_t runCount = 0;
    const auto flush = [&] {
      if (runCount == 0) return;
      const LfoBuffers lfoBuffers{lfo.values[0], lfo.values[1]};
      const LfoPitchSteps lfoSteps{lfo.pitchSteps[0], lfo.pitchSteps[1]};
      const CutoffRamp ramp{cutoff.start + 0 * cutoff.increment, cutoff.increment};  // as a chunk at r = 0
      const std::uint64_t at = blockPosition + std::uint64_t(pos);
      if (runCount == 1)  // one voice renders faster on its own than in a lane group
        renderVoice(*run[0], left + pos, right + pos, n, at, blockLength, p, bendSemitones, lfoBuffers, lfoSteps, ramp,
                    voiceAmpGain);
      else
        renderVoices(run.data(), runCount, left + pos, right + pos, n, at, blockLength, p, bendSemitones, lfoBuffers,
                     lfoSteps, ramp, voiceAmpGain);
      runCount = 0;
    };
    for (Voice& v : voices) {
      if (!isActive(v)) continue;
      if (p[param::kPortaTime] == 0) v.glidePitch = v.note;
      if (v.glidePitch == v.note) {
        run[runCount++] = &v;
        continue;
      }
      flush();
      for (std::int32_t r = 0; r < n && isActive(v);) {
        const bool gliding = v.glidePitch != v.note;
        std::int32_t chunk = n - r;
        if (gliding) chunk = std::min(chunk, v.glideCountdown);
        chunk = std::min(chunk, kSubBlockFrames);
        const VoiceCall call{left + pos + r,
                             right + pos + r,
                             chunk,
                             blockPosition + std::uint64_t(pos + r),
                             bendSemitones,
                             {advanced(lfo.values[0], r), advanced(lfo.values[1], r)},
                             {advanced(lfo.pitchSteps[0], r), advanced(lfo.pitchSteps[1], r)},
                             cutoff.start + r * cutoff.increment,
                             cutoff.increment,
                             voiceAmpGain};
        renderVoiceChunk(v, call);
        if (gliding) {
          v.glideCountdown -= chunk;
          if (v.glideCountdown <= 0) {
            v.glideCountdown = 16;
            const double d = v.glidePitch - v.note;
            const double e = std::exp(-16.0 / (PortamentoTimeTable[p[param::kPortaTime]] * v.sampleRate));
            const double m = std::max(0.0, std::fabs(d) * e - (1.0 - e) * v.glideRate);
            v.glidePitch = v.note + std::copysign(m, d);
          }
        }
        r += chunk;
      }
    }
    flush();

    if (amp.increment != 0.0) {
      for (std::int32_t i = 0; i < n; ++i) {
        const double g = amp.start + i * amp.increment;
        left[pos + i] = float(left[pos + i] * g);
        right[pos + i] = float(right[pos + i] * g);
      }
    }
    if (transitionState != kTransitionIdle) runTransition(*this, left + pos, right + pos, n);
    lfoPan = computeLfoPan(pos, n, lfo.values);
    clockOffset = std::uint64_t(pos + n);  // notes the arpeggiator starts now sound from the next frame
    next = advanceArpeggiator(*this, n);
    pos += n;
  }

  runMasterChain(left, right, frames, lfoPan);

  if (frames > 0 && (masterGain != 1.0 || masterGainTarget != 1.0)) {
    const double increment = (masterGainTarget - masterGain) / frames;
    for (std::int32_t i = 0; i < frames; ++i) {
      masterGain += increment;
      left[i] = float(left[i] * masterGain);
      right[i] = float(right[i] * masterGain);
    }
  }
  masterGain = masterGainTarget;

  anyVoiceActive = anyActive(voices);
  sampleClock += std::uint64_t(frames);
  blockPosition += std::uint64_t(frames);
  clockOffset = 0;
}

void Engine::runMasterChain(float* left, float* right, std::int32_t frames, bool lfoPan) {
  const MasterInputs inputs{params.data(), tempo, lfoPanGains[0].data(), lfoPanGains[1].data(), lfoPan};
  vey::tv::runMasterChain(masterEffects(), inputs, left, right, frames);
}

void Engine::renderVoiceChunk(Voice& voice, const VoiceCall& call) {
  renderVoice(voice, call.left, call.right, call.frames, call.position, blockLength, params.data(),
              call.bendSemitones, call.lfoValues, call.lfoPitchSteps, CutoffRamp{call.cutoffStart, call.cutoffStep},
              call.ampGain);
}

}  // namespace vey::tv
