// tavelo-host's editor command, and the path helper it shares with the other commands.
#pragma once

#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

// A path as Windows takes it: Unix absolute paths (as CMake passes them) live on Wine's Z: drive.
std::wstring windowsPath(std::string path);

namespace vey::host {

//   editor BUNDLE OUT.png [--scale S] [--width W] [--ms N] [--script FILE] [--bench]
int runEditorCommand(Steinberg::IPluginFactory* factory, const std::vector<std::string>& args);

}  // namespace vey::host
