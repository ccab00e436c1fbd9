// tavelo-host startup: the time a host waits, in a fresh process, from loading the module to the
// first 512-frame block of a first and then a second instance (create, initialise, set up, activate,
// process, each timed), or with --scan the create-initialise-release a plug-in scan does. Figures
// only; nothing is judged here.
#include "tools/host/startup_timing.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tools/host/module_loader.h"
#include "vst/host_helpers.h"

namespace vey::host {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Times each stage of bringing a VST 3 plug-in to life and prints the figures. startupTiming loads
// the module, takes its factory, lets audioClassId pick the class and passes both to runInstance,
// once for a scan and twice otherwise. One Clock covers the module steps and each runInstance has
// its own; every lap starts the next interval, so work between two laps counts towards the later
// one. Instances and factory must be released before the Module goes out of scope, because its
// destructor unloads the code they run in.
class Clock {
public:
  Clock() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&last_);
  }
  // Milliseconds since the previous call (or construction).
  double lap() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The ticks are subtracted as integers before the conversion to double, so a large counter
    // value costs no precision. With 10,000,000 ticks per second, 25,000 elapsed ticks give 2.5
    // ms.
    const double ms = 1000.0 * double(now.QuadPart - last_.QuadPart) / double(frequency_.QuadPart);
    last_ = now;
    return ms;
  }

private:
  LARGE_INTEGER frequency_, last_;
};

// Takes the first class in the audio effect category and skips others, such as edit controllers.
// On false, cid is left unwritten.
bool audioClassId(IPluginFactory* factory, TUID cid) {
  for (int32 i = 0; i < factory->countClasses(); ++i) {
    PClassInfo info;
    if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0) {
      std::memcpy(cid, info.cid, sizeof(TUID));
      return true;
    }
  }
  return false;
}

// One instance from creation to its first block (or, for a scan, to its release), printing each step.
bool runInstance(IPluginFactory* factory, const TUID cid, double rate, bool scan, const char* label) {
  // The component is given a pointer to this context, so it has to live until after terminate and
  // release below.
  HostApplication context;
  Clock clock;
  double total = 0.0;
  auto step = [&](const char* what) {
    const double ms = clock.lap();
    total += ms;
    std::printf("%s %-16s %8.2f ms\n", label, what, ms);
  };
  void* obj = nullptr;
  if (factory->createInstance(cid, IComponent::iid, &obj) != kResultOk || !obj) {
    std::fprintf(stderr, "tavelo-host: createInstance failed\n");
    return false;
  }
  auto* component = static_cast<IComponent*>(obj);
  step("createInstance");
  bool ok = component->initialize(&context) == kResultOk;
  step("initialize");
  IAudioProcessor* processor = nullptr;
  if (ok && !scan) {
    // A successful queryInterface adds a reference of its own, which is why the processor is
    // released separately from the component.
    ok = component->queryInterface(IAudioProcessor::iid, &obj) == kResultOk && obj;
    processor = ok ? static_cast<IAudioProcessor*>(obj) : nullptr;
    ProcessSetup setup{kRealtime, kSample32, 512, rate};
    // VST 3 wants setupProcessing while the component is inactive, and setProcessing(true) after
    // activation. After a failure the ok chain skips the later calls, though their lines are still
    // printed.
    ok = ok && processor->setupProcessing(setup) == kResultOk;
    step("setupProcessing");
    ok = ok && component->setActive(true) == kResultOk;
    // The result is ignored because a plug-in may answer kNotImplemented, as AudioEffect does by
    // default.
    if (ok) processor->setProcessing(true);
    step("setActive");
    StereoProcessData pd(512, rate);
    pd.prepare(512);
    pd.events.addNoteOn(0, 60, 0.8f);
    ok = ok && processor->process(pd.data) == kResultOk;
    step("first block");
    std::printf("%s %-16s %8.2f ms\n", label, "to first block", total);
    if (ok) {
      processor->setProcessing(false);
      component->setActive(false);
    }
  }
  if (processor) processor->release();
  component->terminate();
  component->release();
  if (scan) {
    // In a scan this lap covers terminate and release together; otherwise the teardown is not
    // timed.
    step("release");
    std::printf("%s %-16s %8.2f ms\n", label, "scan in all", total);
  }
  if (!ok) std::fprintf(stderr, "tavelo-host: a start-up step failed\n");
  return ok;
}

}  // namespace

int startupTiming(const std::vector<std::string>& args) {
  double rate = 48000.0;
  bool scan = false;
  // args[0] is the bundle, so options start at 1. A --rate without a value after it is ignored.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--rate" && i + 1 < args.size())
      rate = std::atof(args[++i].c_str());
    else if (args[i] == "--scan")
      scan = true;
  }
  Clock clock;
  Module module;
  if (!loadModule(args[0], module))
    return 1;
  std::printf("module LoadLibrary+InitDll %8.2f ms\n", clock.lap());
  IPluginFactory* factory = module.getFactory();
  if (!factory) {
    std::fprintf(stderr, "tavelo-host: GetPluginFactory returned null\n");
    return 1;
  }
  std::printf("module GetPluginFactory    %8.2f ms\n", clock.lap());
  TUID cid;
  bool ok = audioClassId(factory, cid);
  if (!ok) std::fprintf(stderr, "tavelo-host: the factory has no audio class\n");
  std::printf("rate %.0f Hz\n", rate);
  ok = ok && runInstance(factory, cid, rate, scan, "first ");
  // The same loaded module serves both runs, so the gap between the figures shows what is paid
  // once per process.
  if (ok && !scan) ok = runInstance(factory, cid, rate, false, "second");
  factory->release();
  return ok ? 0 : 1;
}

}  // namespace vey::host
