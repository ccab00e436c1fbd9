// The checks tavelo-host (and the native tests) run against a loaded module: factory, class records, instances, buses,
// set-up, notes to audio, parameter offsets, MIDI learn, output parameters and state.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

namespace vey::host {

struct CheckOptions {
  bool expectSound = false;  // notes must give audible output at the right pitch
};

// Prints one line per check ("ok ..." or "FAIL ..."); returns the number of failures.
int runModuleChecks(Steinberg::IPluginFactory* (*getFactory)(), const CheckOptions& options);

}  // namespace vey::host
