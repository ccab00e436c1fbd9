// The module factory's class records, and the hook through which the edit controller joins it.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

namespace vey {

const Steinberg::PClassInfo2& processorClassInfo();
const Steinberg::PClassInfo2& controllerClassInfo();

// The controller's create function, or null while the module has none; the factory registers
// the controller class only when there is one.
using ControllerCreateFunction = Steinberg::FUnknown* (*)(void* context);
ControllerCreateFunction controllerCreateFunction();

}  // namespace vey

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
