// The LFO step of each sub-block (shapes, tempo sync, pitch steps, amplitude resampling) and the
// LFO pan law.
#include "engine/lfo.h"

#include <algorithm>
#include <cmath>

#include "engine/choices.h"
#include "engine/engine.h"

namespace vey::tv {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPitchStepCents = 9.375;  // 1/128 octave

struct LfoParams {
  int speed, type, dest, on, depth, sync;
};

constexpr LfoParams kLfoParams[2] = {
    {param::kLfo1Speed, param::kLfo1Type, param::kLfo1Dest, param::kLfo1On, param::kLfo1Depth, param::kLfo1TempoSync},
    {param::kLfo2Speed, param::kLfo2Type, param::kLfo2Dest, param::kLfo2On, param::kLfo2Depth, param::kLfo2TempoSync},
};

double lfoValue(const Lfo& lfo, int type, double p) {
  switch (LfoType(type)) {
    case LfoType::Saw: return 1.0 - 2.0 * p;
    case LfoType::Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    case LfoType::Square: return p < 0.5 ? 1.0 : -1.0;
    case LfoType::RandomHold: return lfo.curRandom;
    // Continuous across cycle starts, so the amplitude path can take it unsmoothed as well.
    case LfoType::RandomSmooth: return lfo.prevRandom + (lfo.curRandom - lfo.prevRandom) * p;
    default: return std::sin(kTwoPi * p);
  }
}

std::int32_t pitchSteps(int type, double y, double p, int L) {
  double q;
  switch (LfoType(type)) {
    case LfoType::Saw: q = std::min(double(L), std::floor((y + 1.0) / 2.0 * (2 * L + 1)) - L); break;
    case LfoType::Triangle: q = p < 0.5 ? std::floor(y * L) : std::ceil(y * L); break;
    case LfoType::Square: q = y > 0.0 ? L : -L; break;
    case LfoType::RandomHold:
    case LfoType::RandomSmooth: q = std::floor(y * L); break;
    default: q = std::copysign(std::floor(std::fabs(y) * L + 0.25), y); break;
  }
  return std::int32_t(q);
}

// The LFO's values (and with quantise its pitch steps) for n frames of shape T, its phase advanced and
// its random values drawn at each cycle start: a loop per shape, the shape's choices made once.
template <LfoType T>
void lfoRow(Lfo& lfo, double increment, bool quantise, int L, double* row, std::int32_t* steps, std::int32_t n) {
  Lfo s = lfo;  // a copy, so the stores into the rows cannot alias it
  double p = s.phase;
  for (std::int32_t i = 0; i < n; ++i) {
    const double y = lfoValue(s, int(T), p);
    row[i] = y;
    if (quantise) steps[i] = pitchSteps(int(T), y, p, L);
    p += increment;
    if (p >= 1.0) {
      p -= std::floor(p);
      s.prevRandom = s.curRandom;
      s.curRandom = lfoRandomStep(s.rngState);
    }
  }
  s.phase = p;
  lfo = s;
}

// Saw, triangle and sine: sampled every G frames of the host block and joined by lines.
void gridForm(LfoAmpSmoother& s, double* row, std::int32_t n, std::uint64_t pos0, int G) {
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint64_t pos = pos0 + std::uint64_t(i);
    const double y = row[i];
    if (pos % std::uint64_t(G) == 0 || (i == 0 && s.resetPending)) {
      double start;
      if (s.resetPending) start = y;
      else if (s.segmentPos < s.segmentLength) start = s.segmentStart + s.segmentPos * s.step;
      else start = s.segmentEnd;
      s.segmentStart = start;
      s.segmentEnd = y;
      s.segmentLength = G;
      s.step = (s.segmentEnd - s.segmentStart) / G;
      s.resetPending = false;
      row[i] = start;
      s.segmentPos = 1;
    } else if (s.segmentPos < s.segmentLength) {
      row[i] = s.segmentStart + s.segmentPos * s.step;
      ++s.segmentPos;
    } else {
      row[i] = s.segmentEnd;
    }
  }
}

// Square and sample-and-hold: each jump becomes a line that ends at the next 256-frame grid point
// of the host block, or at its end.
void rampForm(LfoAmpSmoother& s, double* row, std::int32_t n, std::uint64_t pos0, std::uint64_t blockLength, int G) {
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint64_t pos = pos0 + std::uint64_t(i);
    const std::int64_t q = std::int64_t(pos % 256);
    // Signed, so a block position past the block's end cannot wrap around.
    const std::int64_t left = std::int64_t(blockLength) - std::int64_t(pos);
    const double y = row[i];
    double u;
    if (q == 0 || s.resetPending) {
      s.heldSample = y;
      if (s.resetPending) {
        s.rampTarget = s.rampValue = y;
        s.rampFramesLeft = 0;
        s.resetPending = false;
      }
      u = y;
    } else {
      u = q < G ? s.heldSample : y;
    }
    if (q == 0 || u != s.rampTarget) {
      const std::int64_t len = std::max<std::int64_t>(1, std::min<std::int64_t>(256 - q, left));
      s.step = (u - s.rampValue) / double(len);
      s.rampTarget = u;
      s.rampFramesLeft = len;
    }
    if (s.rampFramesLeft > 0) {
      --s.rampFramesLeft;
      s.rampValue = s.rampFramesLeft == 0 ? s.rampTarget : s.rampValue + s.step;
    }
    row[i] = s.rampValue;
  }
}

}  // namespace

void Engine::computeLfo(int k, std::int32_t n, std::int32_t subStart) {
  const LfoParams& lp = kLfoParams[k];
  const int speed = params_[lp.speed];
  const int type = params_[lp.type];
  const int dest = params_[lp.dest];
  const bool on = params_[lp.on] != 0;
  const double rate = params_[lp.sync] ? tempo / 60.0 / LfoSyncBeatTable[lfoSyncBeatIndex(speed)]
                                      : std::pow(2.0, speed / 12.0367) / 12.0;
  const double increment = rate / sampleRate_;
  const int depth = std::clamp(params_[lp.depth], 0, 127);
  const int L = int(std::trunc(LfoPitchCentTable[depth] / kPitchStepCents + 0.5));
  const bool quantise = on && (dest == int(LfoDest::Osc2) || dest == int(LfoDest::Osc12));

  Lfo& lfo = lfos_[k];
  double* row = lfoBuffers_[k].data();
  std::int32_t* steps = lfoPitchSteps_[k].data();
  switch (LfoType(type)) {
    case LfoType::Saw: lfoRow<LfoType::Saw>(lfo, increment, quantise, L, row, steps, n); break;
    case LfoType::Triangle: lfoRow<LfoType::Triangle>(lfo, increment, quantise, L, row, steps, n); break;
    case LfoType::Square: lfoRow<LfoType::Square>(lfo, increment, quantise, L, row, steps, n); break;
    case LfoType::RandomHold: lfoRow<LfoType::RandomHold>(lfo, increment, quantise, L, row, steps, n); break;
    case LfoType::RandomSmooth: lfoRow<LfoType::RandomSmooth>(lfo, increment, quantise, L, row, steps, n); break;
    default: lfoRow<LfoType::Sine>(lfo, increment, quantise, L, row, steps, n); break;
  }

  LfoAmpSmoother& s = smoothers_.lfoAmp(k);
  if (!(on && dest == int(LfoDest::Amp) && depth > 0)) {
    s.resetPending = true;
    return;
  }
  if (type != s.lastType) {
    s.resetPending = true;
    s.lastType = type;
  }
  const int G = rate > 10.0 ? 32 : 64;
  const std::uint64_t pos0 = blockPosition + std::uint64_t(subStart);
  switch (LfoType(type)) {
    case LfoType::RandomSmooth: break;
    case LfoType::Square:
    case LfoType::RandomHold: rampForm(s, row, n, pos0, blockLength, G); break;
    default: gridForm(s, row, n, pos0, G); break;
  }
}

LfoRows Engine::computeLfos(std::int32_t n, std::int32_t subStart) {
  LfoRows rows;
  for (int k = 0; k < 2; ++k) {
    computeLfo(k, n, subStart);
    const LfoParams& lp = kLfoParams[k];
    if (!params_[lp.on]) continue;
    rows.values[k] = lfoBuffers_[k].data();
    const int dest = params_[lp.dest];
    if (dest == int(LfoDest::Osc2) || dest == int(LfoDest::Osc12)) rows.pitchSteps[k] = lfoPitchSteps_[k].data();
  }
  return rows;
}

bool Engine::computeLfoPan(std::int32_t offset, std::int32_t n, const std::array<const double*, 2>& values) {
  const double* src[2] = {};
  double weight[2] = {};
  int sources = 0;
  for (int k = 0; k < 2; ++k) {
    const LfoParams& lp = kLfoParams[k];
    if (values[k] && params_[lp.depth] > 0 && params_[lp.dest] >= int(LfoDest::Pan)) {
      src[sources] = values[k];
      weight[sources] = params_[lp.depth] / 127.0;
      ++sources;
    }
  }
  float* gl = lfoPanGains_[0].data() + offset;
  float* gr = lfoPanGains_[1].data() + offset;
  if (sources == 0) {
    // The master pan applies the gains of the whole call when its last sub-block pans, so frames
    // without a source must hold unity rather than an older call's gains.
    std::fill(gl, gl + std::max(n, 0), 1.0f);
    std::fill(gr, gr + std::max(n, 0), 1.0f);
    return false;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    double d = 0.0;
    for (int j = 0; j < sources; ++j) d += src[j][i] * weight[j];
    d = std::clamp(d, -1.0, 1.0);  // two LFOs can sum to 2; past 1 the curve inverts a channel
    const double e = 1.0 - std::fabs(d);
    const double s = d >= 0.0 ? 1.0 - e * e * e : e * e * e - 1.0;
    gl[i] = float(s >= 0.0 ? 1.0 + 0.5 * s : 1.0 + s);
    gr[i] = float(s >= 0.0 ? 1.0 - s : 1.0 - 0.5 * s);
  }
  return true;
}

}  // namespace vey::tv
