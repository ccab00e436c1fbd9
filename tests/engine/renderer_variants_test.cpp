// The diode-ladder and detune-stack variants of the Static class against a slow per-frame reference
// (bit for bit, voice state included), with voices that end inside a call, and bounded output over
// their parameter grids at 22.05 to 192 kHz.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/param_table.h"
#include "engine/tables/wave_tables.h"
#include "engine/value_tables.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"

namespace vey::tv {
namespace {

using Params = std::array<std::int32_t, kParamCount>;

Params defaults() {
  Params p{};
  for (int i = 0; i < kParamCount; ++i) p[i] = ParamTable[i].defaultValue;
  p[param::kOsc1Detune] = 0;
  p[param::kAmpRelease] = 40;
  return p;
}

std::unique_ptr<Voice> startedVoice(const Params& p, int note, double rate) {
  auto v = std::make_unique<Voice>();
  v->sampleRate = rate;
  v->waveTables = WaveTableSet::forSampleRate(rate);
  v->filter.setSampleRate(rate);
  v->init(5);
  v->start(note, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
  return v;
}

// One frame of the stack from the accumulators, written out from the kernel's definition.
void stackFrame(const Voice& v, const Params& p, const OscCall& osc, float& main, float& sub) {
  const WaveTableSet& t = *v.waveTables;
  const int shape = p[param::kOsc1Shape];
  const float* mainTable = shape == 0 ? t.sine.data() : t.plane(shape == 3 ? 1 : 0, osc.osc1Row);
  const int q = p[param::kSubShape] & 3;
  const float* subTable = q == 0 ? t.sine.data() : t.plane(q == 1 ? 1 : (q == 2 ? 0 : 2), osc.subRow);
  const auto offset = static_cast<std::uint32_t>(2048.0 * osc.pulseWidth);
  float a[8], b[8], s[8];
  for (int k = 0; k < 8; ++k) {
    const std::uint32_t idx = static_cast<std::uint32_t>((v.stackPhases[k] << v.subOctaveShift) >> 53);
    a[k] = mainTable[idx];
    b[k] = mainTable[(idx + offset) & 2047];
    s[k] = subTable[v.stackPhases[k] >> 53];
  }
  auto sum = [](const float* x) { return ((x[7] + x[6]) + (x[5] + x[4])) + ((x[3] + x[2]) + (x[1] + x[0])); };
  main = shape == 2 ? (sum(a) - sum(b)) * 0.5f : sum(a);
  sub = sum(s);
}

// The Static frame with every per-call value recomputed per frame, no constant-cutoff shortcut, the
// stack computed frame by frame and the diode ladder without a limiter.
void referenceRender(Voice& v, float* left, float* right, int frames, std::uint64_t position,
                     std::uint64_t blockLength, const Params& p, CutoffRamp ramp) {
  DetuneStack::refreshRatios(v, p[param::kOsc1Detune]);
  v.filterEnv.configure(v.sampleRate, p[param::kFilterAttack], p[param::kFilterDecay], p[param::kFilterSustain],
                        p[param::kFilterRelease], 1);
  v.ampEnv.configure(v.sampleRate, p[param::kAmpAttack], p[param::kAmpDecay], p[param::kAmpSustain],
                     p[param::kAmpRelease], 0);
  v.modEnv.configure(v.sampleRate, p[param::kModEnvAttack], p[param::kModEnvDecay], 0, 0, 1);
  DetuneStack::applySubOctave(v, p[param::kSubOctave]);
  const int type = p[param::kFilterType];
  if (type != 1 && type != 4) {
    v.filter.mode = type;
    v.filter.svfResonance(p[param::kFilterRes]);
  }
  const bool stack = p[param::kOsc1Detune] > 0;
  StackIncrementState incState = makeStackIncrementState(v.stackRatios.data(), p[param::kSubOctave]);
  for (int i = 0; i < frames; ++i) {
    const std::uint64_t pos = position + i;
    const OscCall osc = setupOscillators({v.note, v.glidePitch, v.detune, v.sampleRate, 0.0}, p.data(), *v.waveTables);
    const OscIncrements inc = staticIncrements(osc, 0, 0);
    double u = 0;
    if (osc.osc2Level != 0 || osc.osc2Shape == 4) u = osc.osc2(v.osc2Phase, v.noiseState, osc.pulseWidth);
    const double o1 = osc.osc1(v.osc1Phase, osc.pulseWidth);
    const double s = osc.sub(v.subPhase);
    double mix = osc.blend(o1, s);
    if (stack) {
      float sm, ss;
      stackFrame(v, p, osc, sm, ss);
      setStackIncrements(incState, inc.osc1, inc.osc1);
      for (int k = 0; k < 8; ++k) v.stackPhases[k] += incState.increments[k];
      const double g = StackGainTable[p[param::kOsc1Shape] == 0 ? 1 : 0];
      const double m = (o1 + sm) * g;
      mix = osc.subOn ? m * (1.0 - osc.subFrac) + ((s + ss) * g) * osc.subFrac : m;
      if (osc.osc1Muted) mix = 0.0;
    }
    advancePhases(v.osc1Phase, v.subPhase, v.osc2Phase, inc);

    v.filterEnv.step();
    const float kt = float(v.note - 48) * FilterKeyTrackTable[p[param::kFilterKbdTrack]];
    const double envRange = (p[param::kFilterAmount] - 64) * 1.984;
    const double base = ramp.start + i * ramp.step + double(kt) * 1.052;
    const double lo = base - 2.1;
    const double hi = std::min(125.0, std::max(-2.0, base + envRange));
    const double c = lo + v.filterEnv.level * (hi - lo);
    const double x = c > 127 ? 4064.0 : std::max(0.0, c) * 32.0;
    const double in = mix * osc.osc1Level + u * osc.osc2Level;
    double y;
    if (type == 4) {
      v.filter.diode.update(c, p[param::kFilterRes], v.sampleRate);
      y = v.filter.diode.tick(in);
    } else if (type == 1) {
      v.filter.ladderLookup(x, p[param::kFilterRes]);
      y = v.filter.limit(v.filter.ladderStep(in));
    } else {
      v.filter.svfLookup(x);
      y = v.filter.limit(v.filter.svfStep(in));
    }
    const double sat = SaturationTable[p[param::kFilterSat]];
    if (p[param::kFilterSat] != 0) y = (1 + sat) * y / (1 + sat * std::fabs(y));
    v.ampEnv.step();
    const double g = v.smoothAmpGain(pos, blockLength);
    const double out = y * g * 0.2;
    left[i] += float(out);
    right[i] += float(out);
    if (v.ampEnv.state != EnvelopeState::Idle) {
      v.tail = false;
    } else if ((pos + 1) >= blockLength || (pos + 1) % 256 == 0) {
      v.tail = false;
      return;
    } else {
      v.tail = true;
    }
  }
}

bool sounding(const Voice& v) { return v.ampEnv.state != EnvelopeState::Idle || v.tail; }

// Host blocks of 1000 frames cut into calls of varying size; the note is released at frame 2500.
template <class Render>
std::unique_ptr<Voice> play(const Params& p, int note, double rate, Render render, std::vector<float>& out) {
  auto v = startedVoice(p, note, rate);
  const int total = 2500 + static_cast<int>(rate * 0.2);  // the release has ended well before
  out.assign(total, 0.0f);
  std::vector<float> right(total, 0.0f);
  const int sizes[] = {64, 17, 40, 1, 64, 33, 64, 7};
  int abs = 0, k = 0;
  bool released = false;
  while (abs < total) {
    for (std::uint64_t pos = 0; pos < 1000 && abs < total;) {
      int n = std::min<int>(sizes[k++ % 8], int(1000 - pos));
      n = std::min(n, total - abs);
      if (!released && abs >= 2500) {
        v->release();
        released = true;
      }
      if (sounding(*v)) render(*v, &out[abs], &right[abs], n, pos, 1000, p, CutoffRamp{60.0 + abs * 0.001, 0.001});
      pos += std::uint64_t(n);
      abs += n;
    }
  }
  return v;
}

TEST(RendererVariants, DiodeAndStackVariantsMatchTheSlowFrameBitForBit) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> set;
    int note;
  };
  const Case cases[] = {
      {"LPDL", {{param::kFilterType, 4}, {param::kFilterRes, 110}, {param::kFilterAmount, 100}}, 48},
      {"LPDL saturated", {{param::kFilterType, 4}, {param::kFilterRes, 127}, {param::kFilterSat, 90}}, 70},
      {"stack pulse with sub",
       {{param::kOsc1Detune, 90}, {param::kOsc1Shape, 2}, {param::kSubGain, 50}, {param::kSubShape, 2}},
       52},
      {"stack sine, sub at pitch",
       {{param::kOsc1Detune, 127}, {param::kOsc1Shape, 0}, {param::kSubGain, 90}, {param::kSubOctave, 0},
        {param::kSubShape, 3}, {param::kFilterType, 0}},
       60},
      {"stack saw, no sub, LPDL", {{param::kOsc1Detune, 1}, {param::kOsc1Shape, 1}, {param::kFilterType, 4}}, 40},
      {"stack triangle, HP12", {{param::kOsc1Detune, 64}, {param::kOsc1Shape, 3}, {param::kFilterType, 2}}, 64},
      {"stack muted above the keyboard",
       {{param::kOsc1Detune, 50}, {param::kOscKeyShift, 24}, {param::kSubGain, 40}, {param::kFilterType, 4}},
       120},
  };
  for (double rate : {22050.0, 44100.0, 96000.0}) {
    for (const Case& c : cases) {
      Params p = defaults();
      for (auto [id, value] : c.set) p[id] = value;
      std::vector<float> fast, slow;
      auto a = play(p, c.note, rate,
                    [](Voice& v, float* l, float* r, int n, std::uint64_t pos, std::uint64_t len, const Params& pp,
                       CutoffRamp ramp) { renderVoice(v, l, r, n, pos, len, pp.data(), 0.0, {}, {}, ramp, 1.0); },
                    fast);
      auto b = play(p, c.note, rate, referenceRender, slow);
      SCOPED_TRACE(::testing::Message() << c.name << " at " << rate);
      for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], slow[i]) << "frame " << i;
      EXPECT_EQ(a->stackPhases, b->stackPhases);
      EXPECT_EQ(a->osc1Phase, b->osc1Phase);
      EXPECT_EQ(a->filter.diode.states, b->filter.diode.states);
      EXPECT_FALSE(sounding(*a));  // the release ended inside a call
      double peak = 0;
      for (float x : fast) peak = std::max(peak, double(std::fabs(x)));
      EXPECT_GT(peak, c.note > 100 ? -1.0 : 1e-3) << "the variant sounds";
    }
  }
}

TEST(RendererVariants, DiodeAndStackStayFiniteAndBoundedOverTheirGrids) {
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    for (int res : {0, 90, 127}) {
      for (int freq : {0, 90, 127}) {
        for (int detune : {0, 127}) {
          for (int shape : {0, 2}) {
            Params p = defaults();
            p[param::kFilterType] = 4;
            p[param::kFilterRes] = res;
            p[param::kFilterFreq] = freq;
            p[param::kOsc1Detune] = detune;
            p[param::kOsc1Shape] = shape;
            p[param::kSubGain] = 127;
            p[param::kFilterAmount] = 127;
            for (int note : {24, 96}) {
              auto v = startedVoice(p, note, rate);
              std::vector<float> l(64), r(64);
              double peak = 0;
              for (int call = 0; call < 40; ++call) {
                std::fill(l.begin(), l.end(), 0.0f);
                renderVoice(*v, l.data(), r.data(), 64, std::uint64_t(call * 64) % 4096, 4096, p.data(), 0.0, {}, {},
                            {double(p[param::kFilterFreq]), 0.0}, 1.0);
                for (float x : l) peak = std::max(peak, double(std::fabs(x)));
              }
              ASSERT_TRUE(std::isfinite(peak)) << rate << " res " << res << " freq " << freq;
              ASSERT_LT(peak, 10.0) << rate << " res " << res << " freq " << freq << " detune " << detune;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vey::tv
