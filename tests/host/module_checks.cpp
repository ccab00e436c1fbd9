// The module checks, driven only through the factory and the SDK interfaces, as a host would.
#include "tests/host/module_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/param_ids.h"
#include "plugin/plugin_ids.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "tests/host/plugin_session.h"
#include "vst/host_helpers.h"
#include "vst/string_convert.h"

namespace vey::host {

namespace {

struct Checker {
  int failures = 0;
  void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok)
      ++failures;
  }
};

std::unique_ptr<PluginSession> newSession(IPluginFactory* factory) {
  return PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
}

void send(PluginSession& s, IMessage* message) {
  if (s.connection)
    s.connection->notify(message);
  message->release();
}

void learn(PluginSession& s, int parameter, int controller) {
  std::int32_t map[tv::kParamCount] = {};
  map[parameter] = controller;
  IMessage* m = makeMessage("VeyMidiLearn");
  setBinary(m, "cc", map, sizeof(map));
  send(s, m);
}

// Points of one output parameter in the last block.
std::vector<ParamValueQueue::Point> outputPoints(StereoProcessData& pd, ParamID id) {
  ParamValueQueue* q = pd.outputChanges.find(id);
  return q ? q->points() : std::vector<ParamValueQueue::Point>{};
}

bool allFinite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float s) { return std::isfinite(s); });
}

float peakOf(const std::vector<float>& v) {
  float peak = 0;
  for (float s : v)
    peak = std::max(peak, std::fabs(s));
  return peak;
}

// Fundamental by autocorrelation: the first lag whose correlation comes near the best one.
double estimatePitch(const std::vector<float>& x, std::size_t from, std::size_t length, double rate) {
  if (from + 2 * length > x.size())
    return 0;
  const auto minLag = static_cast<std::size_t>(rate / 2000.0);
  const auto maxLag = static_cast<std::size_t>(rate / 50.0);
  std::vector<double> r(maxLag + 2, 0.0);
  for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag) {
    double sum = 0, e0 = 0, e1 = 0;
    for (std::size_t i = 0; i < length; ++i) {
      sum += static_cast<double>(x[from + i]) * x[from + i + lag];
      e0 += static_cast<double>(x[from + i]) * x[from + i];
      e1 += static_cast<double>(x[from + i + lag]) * x[from + i + lag];
    }
    r[lag] = (e0 > 0 && e1 > 0) ? sum / std::sqrt(e0 * e1) : 0.0;
  }
  const double best = *std::max_element(r.begin() + static_cast<std::ptrdiff_t>(minLag), r.end());
  for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double denom = a - 2 * b + c;
      const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0.0;
      return rate / (static_cast<double>(lag) + shift);
    }
  }
  return 0;
}

// A plain tone: osc1 alone at the key's pitch, whatever patch the instance started with (a new
// instance starts from the first factory patch): no sub oscillator, stack, unison, cross-modulation,
// arpeggiator, LFOs or effects, the filter open.
void plainTone(StereoProcessData& pd) {
  for (const int off : {tv::param::kOscMix, tv::param::kLfo1On, tv::param::kLfo2On, tv::param::kSubGain,
                        tv::param::kOsc1Detune, tv::param::kUnisonOn, tv::param::kOsc2Sync, tv::param::kOsc2Ring,
                        tv::param::kOsc1Fm, tv::param::kModEnvOn, tv::param::kArpOn, tv::param::kPlayMode,
                        tv::param::kEffectOn, tv::param::kDelayOn, tv::param::kChorusOn})
    pd.inputChanges.add(static_cast<ParamID>(off), 0, 0.0);
  pd.inputChanges.add(tv::param::kOscKeyShift, 0, 0.5);
  pd.inputChanges.add(tv::param::kFilterFreq, 0, 1.0);
}

// Renders one held note of `seconds` (note-on in the first block) and returns the left channel.
std::vector<float> renderNote(PluginSession& s, double rate, int note, double seconds, bool plain) {
  StereoProcessData pd(512, rate);
  std::vector<float> out;
  const auto blocks = static_cast<int>(seconds * rate / 512);
  for (int b = 0; b < blocks; ++b) {
    pd.prepare(512);
    if (b == 0) {
      if (plain)
        plainTone(pd);
      pd.events.addNoteOn(0, static_cast<int16>(note), 0.9f);
    }
    s.processor->process(pd.data);
    out.insert(out.end(), pd.left.begin(), pd.left.begin() + 512);
  }
  return out;
}

void checkRecords(Checker& c, IPluginFactory* factory) {
  PFactoryInfo info;
  c.check(factory->getFactoryInfo(&info) == kResultOk && std::strcmp(info.vendor, "Vey") == 0 &&
              info.flags == PFactoryInfo::kUnicode,
          "factory info: vendor \"Vey\", flags kUnicode");
  FUnknownPtr<IPluginFactory3> factory3(factory);
  c.check(static_cast<bool>(factory3), "factory answers IPluginFactory3");
  if (!factory3)
    return;
  const struct {
    const FUID& cid;
    const char* category;
    const char* name;
    uint32 flags;
    const char* sub;
  } expected[] = {{VeyTaveloProcessorUID, "Audio Module Class", "Vey Tavelo", 1, "Instrument|Synth"},
                  {VeyTaveloControllerUID, "Component Controller Class", "Vey TaveloController", 0, ""}};
  const int32 count = factory->countClasses();
  c.check(count == 2, "factory lists " + std::to_string(count) + " classes, processor and controller");
  for (int32 i = 0; i < std::min<int32>(count, 2); ++i) {
    const auto& e = expected[i];
    PClassInfo2 r;
    PClassInfoW w;
    const bool got = factory3->getClassInfo2(i, &r) == kResultOk && factory3->getClassInfoUnicode(i, &w) == kResultOk;
    const bool same = got && FUnknownPrivate::iidEqual(r.cid, e.cid.toTUID()) && r.cardinality == 2147483647 &&
                      std::strcmp(r.category, e.category) == 0 && std::strcmp(r.name, e.name) == 0 &&
                      r.classFlags == e.flags && std::strcmp(r.subCategories, e.sub) == 0 && r.vendor[0] == 0 &&
                      std::strcmp(r.version, "1.1.10") == 0 && std::strcmp(r.sdkVersion, "VST 3.8.1") == 0 &&
                      vst::utf16ToUtf8(w.name, PClassInfo::kNameSize) == e.name &&
                      vst::utf16ToUtf8(w.sdkVersion, PClassInfoW::kVersionSize) == "VST 3.8.1" &&
                      w.classFlags == e.flags;
    c.check(same, std::string("class record ") + std::to_string(i) + " \"" + e.name + "\"");
  }
}

void checkBuses(Checker& c, PluginSession& s) {
  BusInfo out{}, in{};
  const bool buses = s.component->getBusCount(kAudio, kOutput) == 1 && s.component->getBusCount(kAudio, kInput) == 0 &&
                     s.component->getBusCount(kEvent, kInput) == 1 &&
                     s.component->getBusInfo(kAudio, kOutput, 0, out) == kResultOk &&
                     s.component->getBusInfo(kEvent, kInput, 0, in) == kResultOk;
  c.check(buses && vst::utf16ToUtf8(out.name, 128) == "Stereo Out" && out.channelCount == 2 &&
              vst::utf16ToUtf8(in.name, 128) == "MIDI In" && in.channelCount == 1,
          "buses \"Stereo Out\" (2 channels) and \"MIDI In\"");
}

void checkSetupAndSound(Checker& c, IPluginFactory* factory, const CheckOptions& options) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    auto s = newSession(factory);
    const bool started = s && s->start(rate, 512) == kResultOk;
    c.check(started, "setup at " + std::to_string(static_cast<int>(rate)) + " Hz");
    if (!started)
      continue;
    const std::vector<float> out = renderNote(*s, rate, 69, 0.6, true);
    const float peak = peakOf(out);
    const double pitch = estimatePitch(out, static_cast<std::size_t>(0.3 * rate), 4096, rate);
    char line[160];
    std::snprintf(line, sizeof line, "note 69 at %d Hz: finite, peak %.4f, pitch %.1f Hz", static_cast<int>(rate),
                  peak, pitch);
    bool ok = allFinite(out);
    if (options.expectSound)
      ok = ok && peak > 1e-3f && std::fabs(pitch - 440.0) < 440.0 * 0.02;
    c.check(ok, line);
  }
}

void checkParameterOffsets(Checker& c, IPluginFactory* factory, const CheckOptions& options) {
  if (!options.expectSound)
    return;
  // Two instances play the same note; one turns its volume down at offset 256 of block 4.
  auto a = newSession(factory);
  auto b = newSession(factory);
  if (!a || !b || a->start(48000, 512) != kResultOk || b->start(48000, 512) != kResultOk) {
    c.check(false, "parameter offsets: instances");
    return;
  }
  StereoProcessData pa(512), pb(512);
  bool sameBefore = true, differentAfter = false;
  for (int block = 0; block < 6; ++block) {
    pa.prepare(512);
    pb.prepare(512);
    if (block == 0) {
      pa.events.addNoteOn(0, 60, 0.9f);
      pb.events.addNoteOn(0, 60, 0.9f);
    }
    if (block == 4)
      pa.inputChanges.add(kVolumeParamId, 256, 0.0);
    a->processor->process(pa.data);
    b->processor->process(pb.data);
    for (int i = 0; i < 512; ++i) {
      const bool equal = pa.left[static_cast<std::size_t>(i)] == pb.left[static_cast<std::size_t>(i)];
      if (block < 4 || (block == 4 && i < 256))
        sameBefore = sameBefore && equal;
      else if (!equal)
        differentAfter = true;
    }
  }
  c.check(sameBefore && differentAfter, "a volume change at offset 256 takes effect there and not before");
}

void checkLearnAndOutputs(Checker& c, IPluginFactory* factory, const CheckOptions& options) {
  auto a = newSession(factory);
  auto b = newSession(factory);
  if (!a || !b || a->start(48000, 512) != kResultOk || b->start(48000, 512) != kResultOk) {
    c.check(false, "instances for MIDI learn");
    return;
  }
  c.check(a->component != b->component, "two independent instances");
  learn(*a, tv::param::kOscMix, 7);
  StereoProcessData pa(512), pb(512);
  pa.prepare(512);
  pb.prepare(512);
  pa.inputChanges.add(kMidiCcParamIdBase + 7, 100, 1.0);
  pb.inputChanges.add(kMidiCcParamIdBase + 7, 100, 1.0);
  pa.events.addNoteOn(0, 60, 0.9f);
  a->processor->process(pa.data);
  b->processor->process(pb.data);
  const auto learned = outputPoints(pa, tv::param::kOscMix);
  const auto lastCc = outputPoints(pa, kLastCcParamId);
  const auto voices = outputPoints(pa, kVoiceBitsParamId);
  c.check(learned.size() == 1 && learned[0].sampleOffset == 100 && learned[0].value == 1.0,
          "learned controller 7 drives \"osc mix\" at offset 100");
  c.check(lastCc.size() == 1 && lastCc[0].sampleOffset == 100 && packedPayload(lastCc[0].value) == 7,
          "output 1300 reports controller 7 at offset 100");
  c.check(outputPoints(pb, tv::param::kOscMix).empty() && outputPoints(pb, kLastCcParamId).size() == 1,
          "the other instance learned nothing");

  // Second report of the same controller carries a new counter.
  pa.prepare(512);
  pa.inputChanges.add(kMidiCcParamIdBase + 7, 0, 1.0);
  a->processor->process(pa.data);
  const auto again = outputPoints(pa, kLastCcParamId);
  c.check(again.size() == 1 && lastCc.size() == 1 && again[0].value != lastCc[0].value &&
              packedPayload(again[0].value) == 7,
          "output 1300 changes value when the same controller comes again");

  if (options.expectSound) {
    // The note of the first block holds a voice (code 2, gated); the second block changed nothing.
    c.check(voices.size() == 1 && voices[0].sampleOffset == 0 && voiceQuarterFromNormalized(voices[0].value) != 0 &&
                outputPoints(pa, kVoiceBitsParamId).empty(),
            "output 1301 reports the sounding voice once");
  }

  // A host program change recalls a program of the bank the controller handed over.
  // The block as the controller sends it: 128 slot-used bytes, then 128 x 99 little-endian int32.
  std::vector<std::uint8_t> bytes(128 + 128 * tv::kParamCount * 4, 0);
  bytes[3] = 1;
  for (int p = 0; p < 128; ++p) {
    for (int i = 0; i < tv::kParamCount; ++i) {
      const auto v = static_cast<std::uint32_t>(
          p == 3 && i == tv::param::kOscMix ? 10 : tv::ParamTable[static_cast<std::size_t>(i)].defaultValue);
      for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(128 + (p * tv::kParamCount + i) * 4 + k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  IMessage* m = makeMessage("VeyProgramBank");
  setBinary(m, "values", bytes.data(), bytes.size());
  send(*a, m);
  m = makeMessage("VeyProgramChangeOn");
  setInt(m, "on", 1);
  send(*a, m);
  pa.prepare(512);
  pa.inputChanges.add(kProgramParamId, 64, 3 / 127.0);
  a->processor->process(pa.data);
  const auto changed = outputPoints(pa, kProgramChangedParamId);
  const auto mix = outputPoints(pa, tv::param::kOscMix);
  c.check(changed.size() == 1 && changed[0].sampleOffset == 64 && packedPayload(changed[0].value) == 3,
          "output 1401 reports program 3 at offset 64");
  c.check(mix.size() == 1 && std::fabs(mix[0].value - 10 / 127.0) < 1e-12, "the program change reports \"osc mix\" = 10");
}

void checkState(Checker& c, IPluginFactory* factory) {
  auto a = newSession(factory);
  if (!a)
    return;
  std::vector<std::uint8_t> first;
  if (!a->saveState(first)) {
    std::printf("skip state round trip (the processor saves no state yet)\n");
    return;
  }
  auto b = newSession(factory);
  std::vector<std::uint8_t> second;
  c.check(b && b->loadState(first) == kResultOk && b->saveState(second) && second == first,
          "state saved by one instance restores unchanged in another (" + std::to_string(first.size()) + " bytes)");
  std::vector<std::uint8_t> junk = {'V', 'Y', 'T'};
  c.check(b && b->loadState(junk) != kResultOk, "a three-byte state is refused");
}

}  // namespace

int runModuleChecks(IPluginFactory* (*getFactory)(), const CheckOptions& options) {
  Checker c;
  IPluginFactory* first = getFactory();
  IPluginFactory* second = getFactory();
  c.check(first && first == second, "GetPluginFactory twice gives the same factory");
  if (second)
    second->release();
  if (!first)
    return c.failures;
  checkRecords(c, first);
  if (auto s = newSession(first))
    checkBuses(c, *s);
  else
    c.check(false, "create and initialise the processor");
  checkSetupAndSound(c, first, options);
  checkParameterOffsets(c, first, options);
  checkLearnAndOutputs(c, first, options);
  checkState(c, first);
  first->release();
  return c.failures;
}

}  // namespace vey::host
