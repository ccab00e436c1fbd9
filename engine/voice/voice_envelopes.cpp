// The envelope side of a voice: note start, release, mono retrigger, kill, and the block smoothing that
// turns the amplitude envelope's level into the gain the renderer applies.
#include <algorithm>
#include <cmath>

#include "engine/param_table.h"
#include "engine/voice.h"

namespace vey::tv {

namespace {

constexpr std::uint64_t kGrid = 256;  // smoothing points every 256 frames of the host block

double quantize(double level) { return std::floor(level * 2048.0) / 2048.0; }

}  // namespace

void Voice::configureEnvelopes(const std::int32_t* params) {
  filterEnv.configure(sampleRate, params[param::kFilterAttack], params[param::kFilterDecay],
                      params[param::kFilterSustain], params[param::kFilterRelease], 1);
  ampEnv.configure(sampleRate, params[param::kAmpAttack], params[param::kAmpDecay], params[param::kAmpSustain],
                   params[param::kAmpRelease], 0);
  modEnv.configure(sampleRate, params[param::kModEnvAttack], params[param::kModEnvDecay], 0, 0, 1);
}

bool Voice::startEnvelopes(const std::int32_t* params) {
  const bool wasIdle = ampEnv.state == EnvelopeState::Idle;
  configureEnvelopes(params);  // the three are independent, so one order serves start and renderer
  ampEnv.targetOffset = 0.0;
  ampEnv.endThreshold = kEnvelopeMargin;
  ampEnv.trigger();
  ampRampCount = 0;
  noteAge = 0;
  filterEnv.trigger();
  modEnv.trigger();
  return wasIdle;
}

void Voice::release() {
  gate = false;
  ampEnv.release();
  filterEnv.release();
}

void Voice::retrigger() {
  ampEnv.trigger();
  filterEnv.trigger();
  modEnv.trigger();
}

void Voice::kill() {
  ampEnv.state = EnvelopeState::Idle;
  ampEnv.level = 0.0;
  tail = false;
}

double Voice::smoothAmpGainSegment(std::uint64_t pos, std::uint64_t blockLength) {
  if (noteAge < 256) ++noteAge;
  const bool ready = noteAge == 256;
  const std::uint64_t gridPos = pos % kGrid;
  // Unsigned on purpose: a position at or past the block's end wraps and leaves the grid distance.
  const std::uint64_t gridLeft = std::max<std::uint64_t>(1, std::min(kGrid - gridPos, blockLength - pos));
  const EnvelopeState s = ampEnv.state;
  const double v = ampEnv.level;
  const auto follow = [&] {
    ampRampState = std::int32_t(s);
    ampRampCount = 0;
    ampEnvRamp = v;
    return v;
  };
  if (s == EnvelopeState::Idle || s == EnvelopeState::Attack) return follow();
  if (ampRampCount > 0 && gridPos != 0 && std::int32_t(s) == ampRampState) {
    --ampRampCount;
    ampEnvRamp = ampRampStep + ampEnvRamp;
    return ampEnvRamp;
  }
  if (ampRampCount <= 0 && !(gridPos == 0 && ready)) return follow();
  // A new segment: at a grid point from the quantised level, off the grid (a state change) from where
  // the old segment stands, toward the quantised level the envelope reaches at the next grid point.
  if (gridPos == 0) ampEnvRamp = quantize(v);
  ampRampState = std::int32_t(s);
  // A steady envelope (held sustain) stays where it is, so its look-ahead needs no steps.
  Envelope ahead = ampEnv;
  if (!ampEnv.isSteady())
    for (std::uint64_t i = 0; i < gridLeft; ++i) ahead.step();
  ampRampStep = (quantize(ahead.level) - ampEnvRamp) / double(gridLeft);
  ampRampCount = std::int32_t(gridLeft);
  return ampEnvRamp;
}

}  // namespace vey::tv
