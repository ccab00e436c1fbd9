// The module's factory: vendor information and the class records of the processor and its
// controller. GetPluginFactory is the one export a host looks up.
#include "plugin/plugin_factory.h"

#include "plugin/controller.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "vst/plugin_factory.h"

namespace vey {

using namespace Steinberg;

namespace {

constexpr const char* kVendor = "Vey";
constexpr const char* kVendorUrl = "https://vey.example";
constexpr const char* kVendorEmail = "mailto:support@vey.example";

// Pairs each class record with the function that creates that class; a mixed-up pair would hand
// the host the wrong object for an identifier.
CPluginFactory* makeFactory() {
  static const PFactoryInfo info(kVendor, kVendorUrl, kVendorEmail, PFactoryInfo::kUnicode);
  auto* factory = new CPluginFactory(info);
  factory->registerClass(processorClassInfo(), &VeyTaveloProcessor::createInstance);
  factory->registerClass(controllerClassInfo(), &VeyTaveloController::createInstance);
  return factory;
}

}  // namespace

// The static record is built on the first call, so the returned reference stays valid afterwards.
// kDistributable tells the host that processor and controller may run apart, so they must not rely
// on shared memory.
const PClassInfo2& processorClassInfo() {
  static const PClassInfo2 info(VeyTaveloProcessorUID.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                "Vey Tavelo", Vst::kDistributable, "Instrument|Synth", nullptr, "1.1.10",
                                "VST 3.8.1");
  return info;
}

// The category marks this as the controller half, which hosts do not offer as an instrument. Its
// version text repeats the processor's, so change both together.
const PClassInfo2& controllerClassInfo() {
  static const PClassInfo2 info(VeyTaveloControllerUID.toTUID(), PClassInfo::kManyInstances,
                                kVstComponentControllerClass, "Vey TaveloController", 0, "", nullptr, "1.1.10",
                                "VST 3.8.1");
  return info;
}

}  // namespace vey

// C linkage keeps the exported name unmangled, as hosts look it up by that exact text.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return Steinberg::sharedPluginFactory(&vey::makeFactory);
}
