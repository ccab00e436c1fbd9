// The module factory's class records: the audio processor and its edit controller.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

namespace vey {

const Steinberg::PClassInfo2& processorClassInfo();
const Steinberg::PClassInfo2& controllerClassInfo();

}  // namespace vey

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
