// The voice renderer's frame shared by all variants, the variant selection and the variant table.
#include "engine/voice/renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/osc_sections.h"
#include "engine/voice/frame_setup.h"

namespace vey::tv {

namespace {

constexpr int kDestOsc2 = 1;
constexpr int kDestOsc12 = 2;
constexpr int kDestPulseWidth = 5;
constexpr int kDestFm = 6;

struct LfoParams {
  std::int32_t dest;
  std::int32_t depth;
};

// Any k other than 0 reads LFO 2, so callers keep k to 0 or 1.
LfoParams lfoParams(const std::int32_t* params, int k) {
  return k == 0 ? LfoParams{params[param::kLfo1Dest], params[param::kLfo1Depth]}
                : LfoParams{params[param::kLfo2Dest], params[param::kLfo2Depth]};
}

// Variant choice and route building share this test, so an LFO that counts toward the class also
// gets a route.
bool lfoActive(const std::int32_t* params, const LfoBuffers& buffers, int k) {
  return buffers[k] != nullptr && lfoParams(params, k).depth > 0;
}

// The frame of every variant; the oscillator section of the class and the filter family differ.
template <ModClass M, bool Stack, FilterFamily F>
void renderFrame(Voice& voice, CallSetup& call, float* left, float* right, std::int32_t frames,
                 std::uint64_t position, std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                 CutoffRamp ramp, double ampGain) {
  FrameSetup<M, Stack, F> set;
  // A false return ends the call before anything is added to the buffers, and oscs.finish is not
  // run.
  if (!set.prepare(voice, call, frames, params, bendSemitones, ramp, ampGain)) return;
  const OscCall& osc = set.osc;
  OscSection<M, Stack>& oscs = set.oscs;
  VoiceFilter& filter = voice.filter;
  const LfoRouteList& filterLfos = set.routes[kLfoDestFilter];
  const LfoRouteList& ampLfos = set.routes[kLfoDestAmp];
  const bool constantCoef = set.constantCoef;
  const bool stillRamp = set.stillRamp;
  const CutoffSpan stillSpan = set.stillSpan;
  const double keyTrack = set.keyTrack;
  const double envRange = set.envRange;
  const std::int32_t satParam = set.satParam;
  const double sat = set.sat;
  const std::int32_t res = set.res;
  const double resonance = set.resonance;
  const double ampScale = set.ampScale;
  const double panL = set.panL;
  const double panR = set.panR;
  // An envelope that one step leaves as it is stays so for the whole call: nothing else moves it here.
  const bool filterEnvSteady = voice.filterEnv.isSteady();
  const bool ampEnvSteady = voice.ampEnv.isSteady();

  for (std::int32_t i = 0; i < frames; ++i) {
    const std::uint64_t pos = position + std::uint64_t(i);
    const double in = oscs.frame(voice, osc, i);

    // With constantCoef the loop neither steps the filter envelope nor looks up coefficients, so
    // what the filter holds on entry serves every frame.
    if (!constantCoef) {
      if (!filterEnvSteady) voice.filterEnv.step();
      // A moving ramp is computed from i instead of being accumulated, so rounding does not build
      // up: start 60 and step 0.25 give 62 at frame 8, before key tracking.
      const CutoffSpan span = stillRamp ? stillSpan : cutoffSpan(ramp.start + i * ramp.step + keyTrack, envRange);
      filterLookup<F>(filter, cutoffAt(span, voice.filterEnv.level, filterLfos, i), res, resonance);
    }
    double y = filterStep<F>(filter, in);
    // The diode ladder bypasses the output limiter, so its level follower does not advance in
    // those variants either.
    if constexpr (F != FilterFamily::DiodeLadder) y = filter.limit(y);
    // Soft saturation that leaves 0 and full scale in place and lifts what lies between: with sat
    // = 1, an input of 0.5 becomes 1 / 1.5, about 0.67, while 1 stays 1. Larger inputs approach (1
    // + sat) / sat, here 2.
    if (satParam != 0) y = (1.0 + sat) * y / (1.0 + sat * std::fabs(y));

    // The envelope steps before the gain is taken and before the Idle test below, so the frame on
    // which it turns Idle is still rendered.
    if (!ampEnvSteady) voice.ampEnv.step();
    const double g = voice.smoothAmpGain(pos, blockLength);
    const double out = y * g * ampScale * lfoAmpGain(ampLfos, i);
    // Added, not assigned, because the buffers already hold the output of other voices.
    left[i] += float(out * panL);
    right[i] += float(out * panR);

    if (voice.ampEnv.state != EnvelopeState::Idle) {
      voice.tail = false;
    } else {
      // A finished voice renders silent frames up to the next grid point of the host block.
      const std::uint64_t next = pos + 1;
      // next is the first position not yet rendered. In a block of 512, position 511 gives 512 and
      // the voice stops there.
      if (next >= blockLength || next % kAmpGrid == 0) {
        voice.tail = false;
        // The count includes the current frame: stopping at i = 9 passes 10.
        oscs.finish(voice, params, i + 1);
        return;
      }
      // If the call runs out before the stopping point, tail is still true on return and marks an
      // Idle voice that has silent frames left.
      voice.tail = true;
    }
  }
  oscs.finish(voice, params, frames);
}

}  // namespace

LfoRoutes buildLfoRoutes(const std::int32_t* params, const LfoBuffers& lfoBuffers,
                         const LfoPitchSteps& lfoPitchSteps) {
  // Value-initialised because list.count++ below relies on each count starting at 0.
  LfoRoutes routes{};
  for (int k = 0; k < 2; ++k) {
    if (!lfoActive(params, lfoBuffers, k)) continue;
    const LfoParams lfo = lfoParams(params, k);
    // The clamp keeps the index inside the used lists: 0 lands on 1, and 9 lands on 7.
    LfoRouteList& list = routes[std::clamp(lfo.dest, 1, 7)];
    // Both LFOs may share a destination. Each adds at most one route, so the two slots suffice.
    list.routes[list.count++] = {lfoBuffers[k], lfoPitchSteps[k], lfo.depth, lfo.depth / 127.0};
  }
  return routes;
}

// CrossMod outranks Modulated, which outranks Static. For example, Modulated with osc1 detune
// above 0 and filter type 1 gives 6 + 3 + 1 = 10.
std::int32_t voiceRendererIndex(const std::int32_t* params, std::int32_t frames, const LfoBuffers& lfoBuffers,
                                const LfoPitchSteps& lfoPitchSteps) {
  bool crossMod = params[param::kOsc2Sync] != 0 || params[param::kOsc2Ring] != 0 || params[param::kOsc1Fm] > 0 ||
                  (params[param::kModEnvOn] != 0 && params[param::kModEnvDest] == 1);
  // An active modulation envelope rules out Static whatever its destination; destination 1 has
  // already forced CrossMod above.
  bool modulated = params[param::kModEnvOn] != 0;
  for (int k = 0; k < 2; ++k) {
    if (!lfoActive(params, lfoBuffers, k)) continue;
    const std::int32_t dest = lfoParams(params, k).dest;
    if (dest == kDestFm) crossMod = true;
    if (dest == kDestPulseWidth) modulated = true;
    // A pitch LFO matters here only if its step changes within the call, since a constant offset
    // still means one pitch throughout.
    if ((dest == kDestOsc2 || dest == kDestOsc12) && lfoPitchSteps[k]) {
      // Comparing neighbours is enough, as any change must show between some adjacent pair. With 0
      // or 1 frames nothing is compared.
      for (std::int32_t i = 0; i + 1 < frames; ++i)
        if (lfoPitchSteps[k][i] != lfoPitchSteps[k][i + 1]) {
          modulated = true;
          break;
        }
    }
  }
  const ModClass modClass = crossMod ? ModClass::CrossMod : (modulated ? ModClass::Modulated : ModClass::Static);
  const std::int32_t type = params[param::kFilterType];
  // Every type other than 1 and 4 falls to the SVF family, so an unexpected value still yields an
  // index within the table.
  const FilterFamily family = type == 4 ? FilterFamily::DiodeLadder : (type == 1 ? FilterFamily::Ladder : FilterFamily::Svf);
  return rendererIndex(modClass, params[param::kOsc1Detune] > 0, family);
}

template <ModClass M, bool Stack, FilterFamily F>
void renderVoiceT(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                  std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                  const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp cutoffRamp,
                  double ampGain) {
  CallSetup call;
  // The set-up must be prepared for the same class M that renderFrame is instantiated with.
  // voice.waveTables is dereferenced here and must be set.
  call.prepare(M, frames, params, bendSemitones, lfoBuffers, lfoPitchSteps, voice.sampleRate, *voice.waveTables);
  renderFrame<M, Stack, F>(voice, call, left, right, frames, position, blockLength, params, bendSemitones,
                           cutoffRamp, ampGain);
}

namespace {

// Inverts rendererIndex: entry 10 decodes to class 10 / 6 = 1, stack (10 / 3) % 2 = 1 and family
// 10 % 3 = 1. The order must change together with that formula.
template <std::size_t... I>
constexpr std::array<VoiceRenderer, 18> makeRendererTable(std::index_sequence<I...>) {
  return {&renderVoiceT<ModClass(I / 6), (I / 3) % 2 == 1, FilterFamily(I % 3)>...};
}

// Uses the same numbering, so one index from voiceRendererIndex fits both tables.
template <std::size_t... I>
constexpr std::array<CallRenderer, 18> makeCallRendererTable(std::index_sequence<I...>) {
  return {&renderFrame<ModClass(I / 6), (I / 3) % 2 == 1, FilterFamily(I % 3)>...};
}

}  // namespace

const std::array<VoiceRenderer, 18> VoiceRendererTable = makeRendererTable(std::make_index_sequence<18>{});
const std::array<CallRenderer, 18> CallRendererTable = makeCallRendererTable(std::make_index_sequence<18>{});

void renderVoice(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                 std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                 const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp cutoffRamp,
                 double ampGain) {
  // The variant is chosen anew on each call, so a parameter change takes effect at the next one.
  const std::int32_t index = voiceRendererIndex(params, frames, lfoBuffers, lfoPitchSteps);
  VoiceRendererTable[index](voice, left, right, frames, position, blockLength, params, bendSemitones, lfoBuffers,
                            lfoPitchSteps, cutoffRamp, ampGain);
}

}  // namespace vey::tv
