// The chorus's set-up, sleep rule, LFO and taps.
#include "engine/effects/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/param_table.h"

namespace vey::tv {

namespace {

// Read taps swept by a sine LFO around a base delay are added to the input in place. For each
// frame process works out the tap delays, has tap write and read the main line pair, then the aux
// pair if both aux buffers were given, and only then moves the shared writePos. Lines come from
// allocateLines through adoptLines; while they are empty, process does nothing. After a full line
// length of inactive frames the chorus sleeps and only the LFO phase runs on until sound arrives.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Linear read t frames behind the write position; t = 0 reads the sample just stored.
double value(const std::vector<float>& line, std::uint64_t writePos, double t) {
  const double n = static_cast<double>(line.size());
  // In a line of 100 with writePos 2, t = 4.25 gives -2.25, wrapped to 97.75: a quarter of entry
  // 97 plus three quarters of entry 98.
  double p = static_cast<double>(writePos) - t;
  while (p < 0.0) p += n;
  std::size_t j = static_cast<std::size_t>(p);
  const double f = p - static_cast<double>(j);
  // Adding n to a tiny negative p can round to n itself, one past the end.
  if (j >= line.size()) j -= line.size();
  const std::size_t j1 = j + 1 == line.size() ? 0 : j + 1;
  return (1.0 - f) * line[j] + f * line[j1];
}

}  // namespace

std::size_t Chorus::lineLength(double rate) { return effectLineLength(0.08 * usableRate(rate)); }

Chorus::Lines Chorus::allocateLines(double rate) {
  const std::size_t n = lineLength(rate);
  Lines fresh;
  for (std::vector<float>& line : fresh) line.assign(n, 0.0f);
  return fresh;
}

// Nothing here can fail, as the allocation is already done. The old lines leave in fresh, and
// writePos restarts because it may lie beyond a shorter line.
void Chorus::adoptLines(Lines&& fresh, double rate) noexcept {
  sampleRate = usableRate(rate);
  lines.swap(fresh);
  writePos = 0;
  asleep = false;
  silentFrames = 0;
}

void Chorus::reset() {
  for (std::vector<float>& line : lines) std::fill(line.begin(), line.end(), 0.0f);
  auxUsed = false;
  asleep = false;
  silentFrames = 0;
}

double Chorus::lfoRate(int chorusRate) {
  if (chorusRate < 1) return 0.01;
  // The rate doubles every 8.89 steps: 64 gives 2.94 Hz, 127 about 400 Hz.
  return std::exp2((chorusRate - 64) / 8.89) * 2.9409;
}

void Chorus::advanceLfo(int frames, const std::int32_t* params) {
  lfoPhase = frac(lfoPhase + frames * lfoRate(params[param::kChorusRate]) / sampleRate);
}

std::pair<double, double> Chorus::tap(int pair, double a, double b, ChorusTaps& taps) {
  std::vector<float>& la = lines[pair];
  std::vector<float>& lb = lines[pair + 1];
  // The raw inputs go in first, so that a tap of zero delay reads the present input.
  la[writePos] = static_cast<float>(a);
  lb[writePos] = static_cast<float>(b);
  double outL, outR, qa, qb;
  if (taps.quad) {
    qa = value(la, writePos, taps.t[0]);
    qb = value(lb, writePos, taps.t[3]);
    outL = qa + value(lb, writePos, taps.t[1]);
    outR = value(la, writePos, taps.t[2]) + qb;
  } else {
    outL = qa = value(la, writePos, taps.t[0]);
    outR = qb = value(lb, writePos, taps.t[1]);
  }
  // Overwrites the raw input with input plus feedback. In the quad case only t[0] and t[3] feed
  // back; the other two taps are just heard.
  const double storedA = limitStored(qa * taps.feedback + a, a);
  const double storedB = limitStored(qb * taps.feedback + b, b);
  la[writePos] = static_cast<float>(storedA);
  lb[writePos] = static_cast<float>(storedB);
  // Both line pairs share the flag, so either keeps the chorus awake. A NaN compares false and
  // counts as inactive.
  if (std::fabs(storedA) >= 1e-9 || std::fabs(storedB) >= 1e-9) taps.active = true;
  return {outL, outR};
}

void Chorus::process(float* left, float* right, int frames, const std::int32_t* params,
                     const float* auxLeft, const float* auxRight) {
  const std::size_t n = lines[0].size();
  if (n < 8 || frames < 0) return;  // never set up
  const double r = sampleRate;
  const int rateValue = params[param::kChorusRate];
  const double rate = lfoRate(rateValue);
  const bool aux = auxLeft != nullptr && auxRight != nullptr;

  // The delay was switched off: its echoes must not ring on in the aux lines.
  if (!aux && auxUsed) {
    std::fill(lines[2].begin(), lines[2].end(), 0.0f);
    std::fill(lines[3].begin(), lines[3].end(), 0.0f);
  }
  auxUsed = aux;

  if (asleep) {
    // The lines were zeroed on falling asleep, so a silent block has no output to add and the
    // buffers can stay as they are.
    if (isSilentBlock(left, right, frames) && (!aux || isSilentBlock(auxLeft, auxRight, frames))) {
      advanceLfo(frames, params);
      return;
    }
    asleep = false;
  }

  const int type = params[param::kChorusType];
  // Time 127 is 1323 table frames, which at 48000 Hz become 1440, or 30 ms.
  const double d = std::round(ChorusDelayTable[clampIndex(params[param::kChorusTime], 0, 127)] * r / 44100.0);
  // Exponential from 0 at depth 0 to 1 at 127; depth 64 gives only about 0.09.
  const double e = (std::pow(100.0, params[param::kChorusDepth] / 127.0) - 1.0) / 99.0;
  double g = 1.0;
  if (rateValue >= 1 && rate > 10.0) {
    // A rate of 60 Hz lies between 36 and 124: f is about 0.41 and g about 0.955.
    const int i = rate <= 36.0 ? 0 : (rate <= 124.0 ? 1 : 2);
    const double f = std::clamp(std::log(rate / ChorusCorrFreqs[i]) / std::log(ChorusCorrFreqs[i + 1] / ChorusCorrFreqs[i]), 0.0, 1.0);
    g = ChorusCorrGains[i] + (ChorusCorrGains[i + 1] - ChorusCorrGains[i]) * f;
  }
  // The swing in frames. With e and g at most 1 it never exceeds d, so the taps stay between 0 and
  // 2d.
  const double c = e * d * g;
  ChorusTaps taps;
  taps.quad = type >= 4;
  taps.feedback = (params[param::kChorusFeedback] - 64) * 0.99 / 64.0;
  const double level = params[param::kChorusLevel] / 127.0;

  const double largest = static_cast<double>(n) - 3.0;
  const double delta = kTwoPi * rate / r;
  const double cosDelta = std::cos(delta), sinDelta = std::sin(delta);
  // The pair is rotated frame by frame and re-seeded from the phase at every call.
  double cs = std::cos(kTwoPi * lfoPhase), sn = std::sin(kTwoPi * lfoPhase);
  auto clampTap = [largest](double t) { return std::clamp(t, 0.0, largest); };
  for (int i = 0; i < frames; ++i) {
    taps.t[0] = clampTap(d + c * sn);
    if (taps.quad) {
      taps.t[1] = clampTap(d - c * cs);
      taps.t[2] = clampTap(d - c * sn);
      taps.t[3] = clampTap(d + c * cs);
    } else {
      // Type 1 moves both sides together; the other two-tap types run the right side a quarter
      // cycle apart.
      taps.t[1] = type == 1 ? taps.t[0] : clampTap(d - c * cs);
    }
    taps.active = false;
    const double inL = left[i], inR = right[i];
    const auto [oL, oR] = tap(0, inL, inR, taps);
    double outL = inL + level * oL, outR = inR + level * oR;
    if (aux) {
      // Only the taps of the echoes are added, not the echoes themselves, and level does not scale
      // them.
      const auto [aL, aR] = tap(2, auxLeft[i], auxRight[i], taps);
      outL += aL;
      outR += aR;
    }
    silentFrames = taps.active ? 0 : silentFrames + 1;
    writePos = writePos + 1 == n ? 0 : writePos + 1;
    lfoPhase += rate / r;
    if (lfoPhase >= 1.0) lfoPhase -= std::floor(lfoPhase);
    left[i] = static_cast<float>(outL);
    right[i] = static_cast<float>(outR);
    // sn still needs the old cs, hence the temporary.
    const double nextCs = cs * cosDelta - sn * sinDelta;
    sn = sn * cosDelta + cs * sinDelta;
    cs = nextCs;
  }

  // By now each cell in use was overwritten with a value counted as inactive; zeroing removes the
  // residue so that sleep starts from empty lines.
  if (silentFrames >= n) {
    for (std::vector<float>& line : lines) std::fill(line.begin(), line.end(), 0.0f);
    asleep = true;
    silentFrames = 0;
  }
}

}  // namespace vey::tv
