// tavelo-host's editor command.
#pragma once

#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"


namespace vey::host {

//   editor BUNDLE OUT.png [--scale S] [--width W] [--ms N] [--script FILE] [--bench]
int runEditorCommand(Steinberg::IPluginFactory* factory, const std::vector<std::string>& args);

}  // namespace vey::host
