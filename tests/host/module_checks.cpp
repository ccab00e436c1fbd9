// The module checks, driven only through the factory and the SDK interfaces, as a host would.
#include "tests/host/module_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/controller.h"
#include "plugin/param_ids.h"
#include "plugin/plugin_ids.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "tests/host/plugin_session.h"
#include "vst/host_helpers.h"
#include "vst/string_convert.h"

namespace vey::host {

namespace {

// Exercises a plug-in module from its factory and prints an ok or FAIL line per check, with the
// failures counted in one Checker that runModuleChecks passes to each group. The groups open their
// own sessions or are handed one, feed blocks through StereoProcessData, and judge the audio, the
// output parameter queues or the saved state. Checks that need audible output depend on
// expectSound. The later groups also reach the controller's editing model through coreOf, and put
// back the MIDI learn entries and the program-change switch they alter there.
struct Checker {
  int failures = 0;
  void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok)
      ++failures;
  }
};

// The result can be null, so callers test it before they use the session.
std::unique_ptr<PluginSession> newSession(IPluginFactory* factory) {
  return PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
}

// Takes over the caller's reference: the message is released even when there is no connection, and
// must not be used afterwards.
void send(PluginSession& s, IMessage* message) {
  if (s.connection)
    s.connection->notify(message);
  message->release();
}

// Sends the whole table, one int32 per parameter in index order. The chosen parameter gets the
// controller number and the other entries stay 0.
void learn(PluginSession& s, int parameter, int controller) {
  std::int32_t map[tv::kParamCount] = {};
  map[parameter] = controller;
  IMessage* m = makeMessage("VeyMidiLearn");
  setBinary(m, "cc", map, sizeof(map));
  send(s, m);
}

// Points of one output parameter in the last block.
std::vector<ParamValueQueue::Point> outputPoints(StereoProcessData& pd, ParamID id) {
  // A parameter that reported nothing has no queue and yields an empty vector. The points are
  // returned by value, so they stay usable after the next block overwrites the queues.
  ParamValueQueue* q = pd.outputChanges.find(id);
  return q ? q->points() : std::vector<ParamValueQueue::Point>{};
}

bool allFinite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float s) { return std::isfinite(s); });
}

// A NaN sample leaves the peak unchanged, because comparisons with NaN are false; finiteness
// therefore has to be tested separately with allFinite.
float peakOf(const std::vector<float>& v) {
  float peak = 0;
  for (float s : v)
    peak = std::max(peak, std::fabs(s));
  return peak;
}

// Fundamental by autocorrelation: the first lag whose correlation comes near the best one.
double estimatePitch(const std::vector<float>& x, std::size_t from, std::size_t length, double rate) {
  // Reads reach from + length + maxLag, so length must be greater than the longest lag. The
  // caller's 4096 is well above the 1920 that a rate of 96000 gives.
  if (from + 2 * length > x.size())
    return 0;
  // The lags span 2000 Hz down to 50 Hz: 24 to 960 samples at 48000.
  const auto minLag = static_cast<std::size_t>(rate / 2000.0);
  const auto maxLag = static_cast<std::size_t>(rate / 50.0);
  // One spare lag past maxLag is computed so that the peak test below can read its right-hand
  // neighbour.
  std::vector<double> r(maxLag + 2, 0.0);
  for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag) {
    double sum = 0, e0 = 0, e1 = 0;
    for (std::size_t i = 0; i < length; ++i) {
      sum += static_cast<double>(x[from + i]) * x[from + i + lag];
      e0 += static_cast<double>(x[from + i]) * x[from + i];
      e1 += static_cast<double>(x[from + i + lag]) * x[from + i + lag];
    }
    // Dividing by both energies makes the figure independent of level, so a decaying note does not
    // favour short lags. Silence would divide by zero and counts as 0.
    r[lag] = (e0 > 0 && e1 > 0) ? sum / std::sqrt(e0 * e1) : 0.0;
  }
  const double best = *std::max_element(r.begin() + static_cast<std::ptrdiff_t>(minLag), r.end());
  for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag) {
    // Multiples of the period correlate about as well as the period itself, so taking the overall
    // best could land an octave or more too low. The first local peak within 90 percent of the
    // best is the period.
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double denom = a - 2 * b + c;
      // Places the peak between samples with a parabola through three points. With 0.96, 1.0 and
      // 0.98 the shift is 0.5 * (-0.02) / (-0.06) = 0.167, so lag 109 becomes 109.167, or 439.7 Hz
      // at 48000. Three equal values give no curve and no shift.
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
  // Each change sits at offset 0 of the block that also carries the note-on, so the tone is plain
  // from its first frame.
  for (const int off : {tv::param::kOscMix, tv::param::kLfo1On, tv::param::kLfo2On, tv::param::kSubGain,
                        tv::param::kOsc1Detune, tv::param::kUnisonOn, tv::param::kOsc2Sync, tv::param::kOsc2Ring,
                        tv::param::kOsc1Fm, tv::param::kModEnvOn, tv::param::kArpOn, tv::param::kPlayMode,
                        tv::param::kEffectOn, tv::param::kDelayOn, tv::param::kChorusOn})
    pd.inputChanges.add(static_cast<ParamID>(off), 0, 0.0);
  // The key shift is neutral at the middle of its range, not at 0, so it cannot join the list
  // above.
  pd.inputChanges.add(tv::param::kOscKeyShift, 0, 0.5);
  pd.inputChanges.add(tv::param::kFilterFreq, 0, 1.0);
}

// Renders one held note of `seconds` (note-on in the first block) and returns the left channel.
std::vector<float> renderNote(PluginSession& s, double rate, int note, double seconds, bool plain) {
  StereoProcessData pd(512, rate);
  std::vector<float> out;
  // Rounds down to whole blocks: 0.6 s at 48000 is 56.25 blocks, so 56 are rendered, or 28672
  // frames.
  const auto blocks = static_cast<int>(seconds * rate / 512);
  for (int b = 0; b < blocks; ++b) {
    pd.prepare(512);
    if (b == 0) {
      if (plain)
        plainTone(pd);
      // No note-off follows, so the note stays held to the end of the rendering.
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
  // The smart pointer queries the interface and drops its reference on return; it is empty when
  // the factory does not answer.
  FUnknownPtr<IPluginFactory3> factory3(factory);
  c.check(static_cast<bool>(factory3), "factory answers IPluginFactory3");
  if (!factory3)
    return;
  // The order matters: entry i is compared with class i of the factory, so the processor has to
  // come first.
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
  // The loop is capped at the two expected records. A different count has already failed above and
  // must not index past the array.
  for (int32 i = 0; i < std::min<int32>(count, 2); ++i) {
    const auto& e = expected[i];
    PClassInfo2 r;
    PClassInfoW w;
    const bool got = factory3->getClassInfo2(i, &r) == kResultOk && factory3->getClassInfoUnicode(i, &w) == kResultOk;
    // The byte and the UTF-16 record must agree on name, SDK version and flags. The class vendor
    // is expected to be empty, since the factory info carries it.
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
  // The names are compared only after both getBusInfo calls have succeeded, because && stops at
  // the first failure.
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
    // A rate that cannot be set up fails its own line and the loop goes on with the next one.
    const bool started = s && s->start(rate, 512) == kResultOk;
    c.check(started, "setup at " + std::to_string(static_cast<int>(rate)) + " Hz");
    if (!started)
      continue;
    const std::vector<float> out = renderNote(*s, rate, 69, 0.6, true);
    const float peak = peakOf(out);
    // Measuring starts 0.3 s in, past the onset. The 4096 frames hold about 37 periods of 440 Hz
    // at 48000.
    const double pitch = estimatePitch(out, static_cast<std::size_t>(0.3 * rate), 4096, rate);
    char line[160];
    std::snprintf(line, sizeof line, "note 69 at %d Hz: finite, peak %.4f, pitch %.1f Hz", static_cast<int>(rate),
                  peak, pitch);
    bool ok = allFinite(out);
    // Two percent allows 431.2 to 448.8 Hz. Without expectSound, finite output is enough to pass,
    // though peak and pitch are still printed.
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
  // The comparison relies on two fresh instances giving bit-identical output for the same input;
  // any random start phase would break the part before the change.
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
      // Frames before 4 * 512 + 256 = 2304 must match exactly. After that one differing frame is
      // enough, since single samples may still coincide.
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
  // Only a gets the mapping; b receives the same controller input below and shows that learning is
  // kept per instance.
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
  // The output value packs more than the controller number, so the payload is unpacked instead of
  // comparing the raw value.
  c.check(lastCc.size() == 1 && lastCc[0].sampleOffset == 100 && packedPayload(lastCc[0].value) == 7,
          "output 1300 reports controller 7 at offset 100");
  c.check(outputPoints(pb, tv::param::kOscMix).empty() && outputPoints(pb, kLastCcParamId).size() == 1,
          "the other instance learned nothing");

  // Second report of the same controller carries a new counter.
  pa.prepare(512);
  // The same controller comes with the same value, so only the counter can make the reported value
  // differ. Without a difference a host might not pass the second report on.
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
  // Marks slot 3 as used. Its osc mix of 10 is the one entry that departs from the defaults, which
  // makes the recall recognisable in the output.
  bytes[3] = 1;
  for (int p = 0; p < 128; ++p) {
    for (int i = 0; i < tv::kParamCount; ++i) {
      const auto v = static_cast<std::uint32_t>(
          p == 3 && i == tv::param::kOscMix ? 10 : tv::ParamTable[static_cast<std::size_t>(i)].defaultValue);
      // Shifting writes the low byte first whatever the machine's byte order. With 99 parameters,
      // program 3 starts at byte 128 + 3 * 99 * 4 = 1316.
      for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(128 + (p * tv::kParamCount + i) * 4 + k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  IMessage* m = makeMessage("VeyProgramBank");
  setBinary(m, "values", bytes.data(), bytes.size());
  send(*a, m);
  // The switch is sent after the bank, so slot 3 is filled before program changes are turned on.
  m = makeMessage("VeyProgramChangeOn");
  setInt(m, "on", 1);
  send(*a, m);
  pa.prepare(512);
  // A program travels as index / 127, so 3 / 127.0 selects slot 3, counted from 0.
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
  // A processor that saves nothing is reported as a skip and does not count as a failure.
  if (!a->saveState(first)) {
    std::printf("skip state round trip (the processor saves no state yet)\n");
    return;
  }
  auto b = newSession(factory);
  std::vector<std::uint8_t> second;
  // Loading and saving again must reproduce the same bytes, so the format may hold nothing that
  // varies between instances.
  c.check(b && b->loadState(first) == kResultOk && b->saveState(second) && second == first,
          "state saved by one instance restores unchanged in another (" + std::to_string(first.size()) + " bytes)");
  std::vector<std::uint8_t> junk = {'V', 'Y', 'T'};
  // Three bytes are too few for a state; setState has to return an error for them.
  c.check(b && b->loadState(junk) != kResultOk, "a three-byte state is refused");
}


// The blob's patch text holds "index,value" lines.
bool stateHolds(PluginSession& s, int index, int value) {
  std::vector<std::uint8_t> bytes;
  char line[32];
  // The newlines on both sides force a whole-line match: searching for 5,10 must not find 15,10 or
  // 5,100. An entry therefore needs a line before it.
  std::snprintf(line, sizeof line, "\n%d,%d\n", index, value);
  const std::string_view text(line);
  return s.saveState(bytes) && std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

void checkControllerFace(Checker& c, PluginSession& s) {
  IEditController* ec = s.controller;
  c.check(ec != nullptr, "the processor's controller is created, initialised and connected");
  if (!ec)
    return;
  const int32 count = ec->getParameterCount();
  char line[64];
  std::snprintf(line, sizeof line, "controller lists %d parameters", static_cast<int>(count));
  c.check(count == 237, line);
  bool infos = true, roundTrips = true;
  int listParameters = 0;
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    infos = infos && ec->getParameterInfo(i, p) == kResultOk && p.unitId == 0;
    // Adds 1 when the flagged parameter has id 1400, cannot be automated and has 127 steps, so the
    // sum has to end at 1.
    if (p.flags & ParameterInfo::kIsProgramChange)
      listParameters += p.id == kProgramParamId && (p.flags & ParameterInfo::kCanAutomate) == 0 && p.stepCount == 127;
    std::vector<double> xs = {0.0, 0.3, 1.0};
    if (p.stepCount > 0) {
      xs.clear();
      // Stepped parameters are tried on exact steps, as values in between may snap to a neighbour.
      // With 127 steps these are 0, 1, 63, 126 and 127 over 127; with one step some repeat, which
      // does no harm.
      for (int32 k : {0, 1, p.stepCount / 2, p.stepCount - 1, p.stepCount})
        xs.push_back(static_cast<double>(k) / p.stepCount);
    }
    for (double x : xs)
      roundTrips = roundTrips && std::fabs(ec->plainParamToNormalized(p.id, ec->normalizedParamToPlain(p.id, x)) - x) < 1e-12;
  }
  c.check(infos && listParameters == 1, "every parameter answers getParameterInfo in unit 0; one program-change list 1400");
  c.check(roundTrips, "every parameter's normalised values survive plain and back");

  // If the controller does not answer IUnitInfo, the three flags stay false and both checks below
  // fail.
  FUnknownPtr<IUnitInfo> units(ec);
  bool unitOk = false, listOk = false, namesOk = false;
  if (units) {
    UnitInfo u{};
    // The root unit points at its program list by the same number as the program parameter, 1400;
    // parent -1 means it has none.
    unitOk = units->getUnitCount() == 1 && units->getUnitInfo(0, u) == kResultTrue && u.id == 0 && u.parentUnitId == -1 &&
             vst::utf16ToUtf8(u.name, 128) == "Root" && u.programListId == kProgramParamId;
    ProgramListInfo l{};
    listOk = units->getProgramListCount() == 1 && units->getProgramListInfo(0, l) == kResultTrue &&
             l.id == static_cast<ProgramListID>(kProgramParamId) && l.programCount == 128 &&
             vst::utf16ToUtf8(l.name, 128) == "Program";
    namesOk = true;
    String128 name{};
    for (int32 i = 0; i < 128; ++i) {
      char prefix[8];
      // Names count from 1 while indices count from 0, so index 0 must begin with 001: and index
      // 127 with 128:. The text after the prefix is left open.
      std::snprintf(prefix, sizeof prefix, "%03d:", i + 1);
      namesOk = namesOk && units->getProgramName(kProgramParamId, i, name) == kResultTrue &&
                vst::utf16ToUtf8(name, 128).rfind(prefix, 0) == 0;
    }
    // The index just past the end must be refused.
    namesOk = namesOk && units->getProgramName(kProgramParamId, 128, name) != kResultTrue;
  }
  c.check(unitOk, "unit {0, -1, \"Root\", 1400}");
  c.check(listOk && namesOk, "program list 1400 \"Program\" with 128 names \"001:\" to \"128:\"");

  FUnknownPtr<IMidiMapping> mapping(ec);
  bool mapped = static_cast<bool>(mapping);
  for (int16 channel = 0; mapped && channel < 16; ++channel) {
    // Numbers 0 to 127 are the plain controllers; 128 and 129 are the SDK's after-touch and pitch
    // bend, which have parameters of their own.
    for (int n = 0; n < 130; ++n) {
      ParamID id = 0;
      const ParamID want = n == kPitchBend ? kPitchBendParamId
                           : n == kAfterTouch ? kChannelPressureParamId
                                              : kMidiCcParamIdBase + static_cast<ParamID>(n);
      mapped = mapped && mapping->getMidiControllerAssignment(0, channel, static_cast<CtrlNumber>(n), id) == kResultOk &&
               id == want;
    }
    ParamID id = 0;
    for (CtrlNumber n : {static_cast<CtrlNumber>(-1), static_cast<CtrlNumber>(130), static_cast<CtrlNumber>(255)})
      mapped = mapped && mapping->getMidiControllerAssignment(0, channel, n, id) != kResultOk;
    // There is one event input bus, so bus 1 must get no assignment.
    mapped = mapped && mapping->getMidiControllerAssignment(1, channel, 1, id) != kResultOk;
  }
  c.check(mapped, "MIDI controllers 0..127, after-touch and pitch bend map on every channel, nothing else does");
}

void checkFlushAndOffsets(Checker& c, IPluginFactory* factory, const CheckOptions& options) {
  auto s = newSession(factory);
  if (!s || s->start(48000, 512) != kResultOk) {
    c.check(false, "instance for the parameter flush");
    return;
  }
  // A flush: no frames, no buffers, only parameter changes.
  StereoProcessData pd(512);
  // The changes must take effect even though no frame is rendered. As there is no audio to judge
  // by, the saved state is searched for the new value, where 1.0 appears as 127.
  pd.prepare(0);
  pd.data.numOutputs = 0;
  pd.data.outputs = nullptr;
  pd.inputChanges.add(tv::param::kOscMix, 0, 1.0);
  c.check(s->processor->process(pd.data) == kResultOk && stateHolds(*s, tv::param::kOscMix, 127),
          "a flush (0 frames, null buffers) applies its parameter changes");

  if (!options.expectSound)
    return;
  // Instances play one note; in the next block instance k gets osc mix points at 0, 100, .., 100k
  // (alternating ends of the range). Instances k - 1 and k then agree exactly up to frame 100k and
  // differ from it on.
  std::vector<float> out[6];
  for (int k = 0; k < 6; ++k) {
    auto v = newSession(factory);
    if (!v || v->start(48000, 512) != kResultOk) {
      c.check(false, "instances for parameter offsets");
      return;
    }
    StereoProcessData p(512);
    for (int block = 0; block < 2; ++block) {
      p.prepare(512);
      if (block == 0)
        p.events.addNoteOn(0, 60, 0.9f);
      // Instance 2, for example, gets 1.0 at 0, 0.0 at 100 and 1.0 at 200. Alternating between the
      // ends makes each added point a real change; repeating a value would leave nothing to
      // detect.
      for (int point = 0; block == 1 && point <= 100 * k; point += 100)
        p.inputChanges.add(tv::param::kOscMix, point, (point / 100) % 2 ? 0.0 : 1.0);
      v->processor->process(p.data);
    }
    // After the loop p still holds the second block, the one with the points.
    out[k].assign(p.left.begin(), p.left.begin() + 512);
  }
  std::string firsts;
  bool landed = true;
  for (int k = 1; k < 6; ++k) {
    // Stays -1 when two neighbours do not differ, which fails the check and shows in its text. A
    // passing run lists 100 200 300 400 500.
    long first = -1;
    for (std::size_t i = 0; i < 512 && first < 0; ++i)
      if (out[k][i] != out[k - 1][i])
        first = static_cast<long>(i);
    firsts += ' ';
    firsts += std::to_string(first);
    landed = landed && first == 100 * k;
  }
  c.check(landed, "osc mix points every 100 frames land at their offsets (first differences at" + firsts + ")");
}

// The editor's model in a controller this module made for its controller class, reached the way the
// editor inside the module reaches it. A host has no interface for it, and the SDK's FObject casts
// stop at the module's edge (each module makes its own FObject id), so the check goes by the class
// layout, which tavelo-host shares with the module it is built beside.
SynthEditorCore* coreOf(PluginSession& s) {
  // The class id is compared before the cast, because the cast itself cannot tell whether the
  // object is of this class. Callers must handle the null result.
  TUID cid;
  if (!s.controller || s.component->getControllerClassId(cid) != kResultOk ||
      !FUnknownPrivate::iidEqual(cid, VeyTaveloControllerUID.toTUID()))
    return nullptr;
  // The downcast goes to the concrete class first, and the return converts to the SynthEditorCore
  // base, so the pointer is adjusted for both steps.
  return static_cast<VeyTaveloController*>(s.controller);
}

void checkProjectReload(Checker& c, IPluginFactory* factory) {
  // State A: a patch edited and named, the volume turned down.
  std::vector<std::uint8_t> a;
  {
    auto x = newSession(factory);
    if (!x || x->start(48000, 512) != kResultOk) {
      c.check(false, "instance for the project state");
      return;
    }
    StereoProcessData pd(512);
    // A block without frames is enough to apply the two parameter changes.
    pd.prepare(0);
    pd.inputChanges.add(tv::param::kOscMix, 0, 10 / 127.0);
    pd.inputChanges.add(kVolumeParamId, 0, 30 / 127.0);
    x->processor->process(pd.data);
    IMessage* m = makeMessage("VeyPatchName");
    // The name goes as 8 bytes without a terminator; the length given here marks its end.
    setBinary(m, "name", "Reloaded", 8);
    send(*x, m);
    if (!x->saveState(a)) {
      c.check(false, "project state saved");
      return;
    }
  }
  // A host may create the controller before or after the processor, so the reload is run both
  // ways.
  for (bool controllerFirst : {false, true}) {
    const std::string order = controllerFirst ? " (controller created first)" : " (processor first)";
    HostContext earlyHost;  // outlives the session, which releases the controller
    IEditController* early = nullptr;
    if (controllerFirst) {
      void* obj = nullptr;
      // The || order matters: obj is initialised only after it is known to exist.
      if (factory->createInstance(VeyTaveloControllerUID.toTUID(), IEditController::iid, &obj) != kResultOk || !obj ||
          static_cast<IEditController*>(obj)->initialize(&earlyHost) != kResultOk) {
        c.check(false, "controller created before its processor" + order);
        // Initialising may fail after the object was created, so the reference still has to be
        // given back before moving on.
        if (obj)
          static_cast<IEditController*>(obj)->release();
        continue;
      }
      early = static_cast<IEditController*>(obj);
    }
    // The final false leaves the controller out, so that the state can be restored first and the
    // controller attached afterwards.
    auto s = PluginSession::create(factory, VeyTaveloProcessorUID.toTUID(), nullptr, false);
    if (!s) {
      // No session took over the early controller, so its reference is dropped here.
      if (early)
        early->release();
      c.check(false, "processor for the project" + order);
      continue;
    }
    ChunkStream stream(a);
    const bool restored = s->component->setState(&stream) == kResultOk;
    std::string error;
    // The controller is attached to a processor that already holds the project, so it has to pick
    // up those values and not show its defaults.
    const bool attached = s->attachController(factory, &error, early) && s->controller;
    SynthEditorCore* core = attached ? coreOf(*s) : nullptr;
    // The values are read twice, as normalised numbers through the SDK interface and as plain
    // numbers from the editing model: 10 / 127 and 10 must agree.
    const bool reports = attached && std::fabs(s->controller->getParamNormalized(tv::param::kOscMix) - 10 / 127.0) < 1e-12 &&
                         std::fabs(s->controller->getParamNormalized(kVolumeParamId) - 30 / 127.0) < 1e-12 && core &&
                         core->getParam(tv::param::kOscMix) == 10 && core->getParam(kVolumeParamId) == 30;
    c.check(restored && reports, "the controller reports the restored project's values" + order);
    std::vector<std::uint8_t> before, after;
    const bool saved = s->saveState(before);
    bool processed = s->start(48000, 512) == kResultOk;
    StereoProcessData pd(512);
    pd.prepare(512);
    processed = processed && s->processor->process(pd.data) == kResultOk;
    // The second save follows a processed block, which shows that attaching the controller and
    // running the engine leave the restored patch untouched.
    c.check(saved && before == a && processed && s->saveState(after) && after == a,
            "the processor saves the project's state byte for byte before and after its first block" + order);
  }
}

void checkControllerToProcessor(Checker& c, IPluginFactory* factory) {
  auto s = newSession(factory);
  SynthEditorCore* core = s ? coreOf(*s) : nullptr;
  if (!core || s->start(48000, 512) != kResultOk) {
    c.check(false, "a controller of this module beside its processor");
    return;
  }
  // Drops what was sent while the session was being set up, so the messages examined below come
  // from this group's own actions.
  s->relay.messages.clear();
  StereoProcessData pd(512);

  // An edit goes controller -> host -> the processor's next block.
  core->beginEdit(tv::param::kOscMix);
  core->setParam(tv::param::kOscMix, 100);
  core->endEdit(tv::param::kOscMix);
  const auto edits = s->handler.performed[tv::param::kOscMix];
  pd.prepare(512);
  // Plays the host's part: the values recorded by the handler are fed into the next block as
  // parameter changes, since the controller has no direct path for edits.
  for (double x : edits)
    pd.inputChanges.add(tv::param::kOscMix, 0, x);
  s->processor->process(pd.data);
  c.check(edits.size() == 1 && std::fabs(edits[0] - 100 / 127.0) < 1e-12 && stateHolds(*s, tv::param::kOscMix, 100),
          "an edit in the controller reaches the processor through the host");

  // MIDI learn: the controller's map reaches the processor, which then follows controller 7.
  const std::int32_t learnedBefore = core->getMidiLearn(tv::param::kFilterFreq);
  // The previous entry was read first because a learned controller outlives this session; it is
  // written back once the check is done.
  core->setMidiLearn(tv::param::kFilterFreq, 7);
  pd.prepare(512);
  pd.inputChanges.add(kMidiCcParamIdBase + 7, 10, 1.0);
  s->processor->process(pd.data);
  const auto learned = outputPoints(pd, tv::param::kFilterFreq);
  // The empty test comes first, since back() on an empty vector is undefined.
  c.check(!s->relay.messages.empty() && s->relay.messages.back().id == "VeyMidiLearn" && learned.size() == 1 &&
              learned[0].sampleOffset == 10 && learned[0].value == 1.0,
          "MIDI learn in the controller reaches the processor, which follows controller 7");
  core->setMidiLearn(tv::param::kFilterFreq, learnedBefore);

  // The program-change switch and a bank: a host program change then plays slot 3.
  const bool switchBefore = core->getProgramChangeOn();
  ProgramBankBlock block;
  block.used[3] = 1;
  // Slot 3 starts from the defaults and differs in osc mix alone, so finding 10 in the saved state
  // shows that this slot was recalled.
  block.values[3] = tv::defaultParamValues();
  block.values[3][tv::param::kOscMix] = 10;
  // The bank goes out before the switch, which is why the last message seen by the relay must be
  // the switch.
  const bool bankSent = core->sendProgramBank(block);
  core->setProgramChangeOn(true);
  pd.prepare(512);
  pd.inputChanges.add(kProgramParamId, 64, 3 / 127.0);
  s->processor->process(pd.data);
  const auto changed = outputPoints(pd, kProgramChangedParamId);
  c.check(bankSent && s->relay.messages.back().id == "VeyProgramChangeOn" && changed.size() == 1 &&
              packedPayload(changed[0].value) == 3 && stateHolds(*s, tv::param::kOscMix, 10),
          "the program bank and the program-change switch reach the processor; program 3 plays");
  core->setProgramChangeOn(switchBefore);
}

// Two instances of one project learn into the user's one mapping file; a third instance made afterwards
// follows both controllers. What the file held before is put back.
void checkLearnAcrossInstances(Checker& c, IPluginFactory* factory) {
  auto a = newSession(factory);
  auto b = newSession(factory);
  SynthEditorCore* learnA = a ? coreOf(*a) : nullptr;
  SynthEditorCore* learnB = b ? coreOf(*b) : nullptr;
  if (!learnA || !learnB) {
    c.check(false, "two controllers of this module for MIDI learn");
    return;
  }
  // Both old entries are read before anything is learned, as the two calls below overwrite them.
  const std::int32_t cutoffBefore = learnA->getMidiLearn(tv::param::kFilterFreq);
  const std::int32_t mixBefore = learnA->getMidiLearn(tv::param::kOscMix);
  learnA->setMidiLearn(tv::param::kFilterFreq, 20);
  learnB->setMidiLearn(tv::param::kOscMix, 21);
  // The third session is created after both edits, so it can know the two mappings only from what
  // the others stored.
  auto third = newSession(factory);
  SynthEditorCore* core = third ? coreOf(*third) : nullptr;
  bool follows = core && third->start(48000, 512) == kResultOk;
  if (follows) {
    StereoProcessData pd(512);
    pd.prepare(512);
    pd.inputChanges.add(kMidiCcParamIdBase + 20, 10, 1.0);
    pd.inputChanges.add(kMidiCcParamIdBase + 21, 20, 1.0);
    // Both controllers must produce an output point, which shows that the mapping reached this
    // processor as well as its controller.
    follows = third->processor->process(pd.data) == kResultOk &&
              outputPoints(pd, tv::param::kFilterFreq).size() == 1 && outputPoints(pd, tv::param::kOscMix).size() == 1;
  }
  c.check(core && core->getMidiLearn(tv::param::kFilterFreq) == 20 && core->getMidiLearn(tv::param::kOscMix) == 21 &&
              follows,
          "MIDI learn in two instances (filter freq = CC 20, osc mix = CC 21): a third holds and follows both");
  // The old entries are written back even when the check failed. If the third controller could not
  // be made, the second instance does it.
  SynthEditorCore* restore = core ? core : learnB;
  restore->setMidiLearn(tv::param::kFilterFreq, cutoffBefore);
  restore->setMidiLearn(tv::param::kOscMix, mixBefore);
}

}  // namespace

int runModuleChecks(IPluginFactory* (*getFactory)(), const CheckOptions& options) {
  Checker c;
  // Each call hands out a reference of its own, even for the same object, so both pointers have to
  // be released.
  IPluginFactory* first = getFactory();
  IPluginFactory* second = getFactory();
  c.check(first && first == second, "GetPluginFactory twice gives the same factory");
  if (second)
    second->release();
  // Without a factory nothing else can run; the check above has already counted the failure.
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
  if (auto s = newSession(first))
    checkControllerFace(c, *s);
  checkFlushAndOffsets(c, first, options);
  checkProjectReload(c, first);
  checkControllerToProcessor(c, first);
  checkLearnAcrossInstances(c, first);
  // The groups' sessions have ended with their scopes by now, so the factory goes last.
  first->release();
  return c.failures;
}

}  // namespace vey::host
