// What an edit controller shows a host, as text lines: every parameter, the units and the program
// lists with their names. tavelo-host prints it; the tests compare it.
#pragma once

#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace vey::host {

// `ID "title" steps N default X flags F unit U`, plus a note when units or a short title are set.
std::string describeParameter(const Steinberg::Vst::ParameterInfo& info);

// "param ..." for each parameter in order, then "unit ..." for each unit, then "programList ..." and
// "program ..." lines for each program list.
std::vector<std::string> controllerListing(Steinberg::Vst::IEditController* controller);

}  // namespace vey::host
