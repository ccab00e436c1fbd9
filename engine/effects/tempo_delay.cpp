// The tempo delay's set-up, flush and per-frame loop.
#include "engine/effects/tempo_delay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/param_table.h"
#include "engine/value_tables.h"

namespace vey::tv {

namespace {

// The end of a flush, reached or abandoned: the old echoes are no longer read and the input fades in.
void cutEchoes(TempoDelay& d) {
  d.filled = 0;
  d.tone[0].clear();
  d.tone[1].clear();
  d.inputFade = 0.0;
}

}  // namespace

std::size_t TempoDelay::lineLength(double rate) { return effectLineLength(9.0 * usableRate(rate)); }

TempoDelay::Lines TempoDelay::allocateLines(double rate) {
  const std::size_t n = lineLength(rate);
  return Lines{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
}

void TempoDelay::adoptLines(Lines&& lines, double rate) noexcept {
  rate = usableRate(rate);
  sampleRate = rate;
  lineL.swap(lines.left);
  lineR.swap(lines.right);
  writePos = 0;
  time[0] = time[1] = -1.0;
  flushLength = std::max(1, static_cast<std::int32_t>(0.015 * rate));
  smoothing = 1.0 - std::exp(-1.0 / (rate * 0.215));
  reset();
}

void TempoDelay::reset() noexcept {
  flushCountdown = 0;
  filled = 0;
  inputFade = 1.0;
  tone[0].clear();
  tone[1].clear();
  silentFrames = 0;
  asleep = false;
}

void TempoDelay::startFlush() {
  if (flushCountdown == 0) flushCountdown = flushLength;
}

void TempoDelay::abandonFlush() {
  flushCountdown = 0;
  cutEchoes(*this);
}

void TempoDelay::targets(const std::int32_t* params, double tempo, double out[2]) const {
  const double r = sampleRate;
  // The tempo comes from the host: anything not finite plays as the default 120 BPM.
  if (!std::isfinite(tempo)) tempo = 120.0;
  const double beats = DelayBeatTable[clampIndex(params[param::kDelayTime], 0, 19)];
  const double base = 4.0 * std::floor(60.0 / std::max(20.0, tempo) * beats * r * 0.25);
  const int spread = params[param::kDelaySpread];
  double s = 0.0;
  if (spread != 64) {
    const int a = std::abs(spread - 64);
    s = std::floor(std::pow(10.0, (std::min(a, 63) - 63) / 21.0) * 0.1 * r);
  }
  // At least one frame: a delay of 0 would read the oldest slot of the line, not the newest.
  const double shortest = std::max(1.0, std::floor(1e-4 * r));
  const double longest = static_cast<double>(lineL.size()) - 4.0;
  out[0] = std::min(longest, std::max(base + (spread > 64 ? s : 0.0), shortest));
  out[1] = std::min(longest, std::max(base + (spread < 64 ? s : 0.0), shortest));
}

namespace {

// Linear read `delay` frames behind the write position; a slot written before the contents were
// last discarded reads as 0.
double readTap(const std::vector<float>& line, std::uint64_t writePos, std::uint64_t filled, double delay) {
  const std::uint64_t n = line.size();
  double p = static_cast<double>(writePos) - delay;
  while (p < 0.0) p += static_cast<double>(n);
  const std::uint64_t j = static_cast<std::uint64_t>(p);
  const double f = p - static_cast<double>(j);
  const std::uint64_t j0 = j >= n ? j - n : j;  // p may round up to n
  const std::uint64_t j1 = j0 + 1 == n ? 0 : j0 + 1;
  auto sample = [&](std::uint64_t m) -> double {
    if (filled < n) {
      const std::uint64_t age = m < writePos ? writePos - 1 - m : n + writePos - 1 - m;  // frames since written
      if (age >= filled) return 0.0;
    }
    return line[m];
  };
  return (1.0 - f) * sample(j0) + f * sample(j1);
}

}  // namespace

void TempoDelay::process(float* left, float* right, int frames, const std::int32_t* params, double tempo,
                         float* auxLeft, float* auxRight) {
  const std::uint64_t n = lineL.size();
  if (n < 8 || frames < 0) return;  // never set up
  double target[2];
  targets(params, tempo, target);
  if (time[0] < 0.0) time[0] = target[0], time[1] = target[1];
  const int dryWet = params[param::kDelayDryWet];
  const double wet = std::min(1.0, dryWet / 64.5);
  const double dry = std::min(1.0, (127 - dryWet) / 63.0);
  const double fb = params[param::kDelayFeedback] / 127.0;
  const int routing = params[param::kDelayType];
  const bool aux = auxLeft != nullptr && auxRight != nullptr;

  if (asleep && flushCountdown == 0) {
    if (isSilentBlock(left, right, frames)) {
      // Only the glide moves while asleep, in one step to where it would be after the block.
      const double k = std::pow(1.0 - smoothing, frames);
      for (int c = 0; c < 2; ++c) time[c] = k * (time[c] - target[c]) + target[c];
      if (aux) {
        std::fill(auxLeft, auxLeft + frames, 0.0f);
        std::fill(auxRight, auxRight + frames, 0.0f);
      }
      return;
    }
    asleep = false;
  }

  const int toneValue = params[param::kDelayTone];
  if (toneValue == 64) {
    tone[0].bypass = tone[1].bypass = true;
  } else {
    const double corner = DelayToneTable[clampIndex(toneValue, 0, 127)];
    for (ToneFilter& tf : tone) tf.setCorner(corner, sampleRate, toneValue > 64);
  }

  for (int i = 0; i < frames; ++i) {
    double fade = 1.0;
    if (flushCountdown >= 1) {
      --flushCountdown;
      if (flushCountdown == 0) {
        cutEchoes(*this);
        time[0] = target[0];
        time[1] = target[1];
      } else {
        fade = static_cast<double>(flushCountdown) / flushLength;
      }
    }
    for (int c = 0; c < 2; ++c) time[c] += smoothing * (target[c] - time[c]);
    const double tapL = tone[0].step(readTap(lineL, writePos, filled, time[0]));
    const double tapR = tone[1].step(readTap(lineR, writePos, filled, time[1]));
    const double g = inputFade;
    if (inputFade < 1.0) inputFade = std::min(1.0, inputFade + 1.0 / flushLength);
    const double inL = left[i], inR = right[i];
    double toL, toR;
    if (routing == kDelayCrossed) {
      toL = fb * tapR + g * inR;
      toR = fb * tapL + g * inL;
    } else if (routing == kDelayPingPong) {
      // The left echo passes to the right line unscaled; the feedback closes through the left.
      toL = (g * inL + g * inR) * 0.5 + fb * tapR;
      toR = tapL;
    } else {
      toL = fb * tapL + g * inL;
      toR = fb * tapR + g * inR;
    }
    lineL[writePos] = static_cast<float>(toL);
    lineR[writePos] = static_cast<float>(toR);
    silentFrames = (std::fabs(toL) < 1e-9 && std::fabs(toR) < 1e-9) ? silentFrames + 1 : 0;
    writePos = writePos + 1 == n ? 0 : writePos + 1;
    if (filled < n) ++filled;
    const double w = fade * wet;
    if (aux) {
      left[i] = static_cast<float>(inL * dry);
      right[i] = static_cast<float>(inR * dry);
      auxLeft[i] = static_cast<float>(tapL * w);
      auxRight[i] = static_cast<float>(tapR * w);
    } else {
      left[i] = static_cast<float>(inL * dry + tapL * w);
      right[i] = static_cast<float>(inR * dry + tapR * w);
    }
  }

  const double longest = std::max({time[0], time[1], target[0], target[1]});
  if (flushCountdown == 0 && silentFrames > static_cast<std::uint64_t>(longest) + 2) {
    // Every echo has died: sleep with the state of a fresh delay, the glide kept.
    reset();
    asleep = true;
  }
}

}  // namespace vey::tv
