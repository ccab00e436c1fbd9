// describeParameter and controllerListing.
#include "tests/host/controller_listing.h"

#include <cstdio>

#include "pluginterfaces/vst/ivstunits.h"
#include "vst/string_convert.h"

namespace vey::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Turns what a controller reports through the SDK interfaces into lines that can be printed or
// compared. controllerListing walks the parameters through describeParameter, then asks the same
// controller for IUnitInfo and stops there if it has none. Titles and names all pass through text,
// which reads at most the 128 units of a String128.
std::string text(const String128 s) { return vst::utf16ToUtf8(s, 128); }

}  // namespace

std::string describeParameter(const ParameterInfo& p) {
  char line[320];
  std::snprintf(line, sizeof line, "%u \"%s\" steps %d default %.9f flags %d unit %d", p.id, text(p.title).c_str(),
                p.stepCount, p.defaultNormalizedValue, p.flags, p.unitId);
  // The note is added outside the fixed buffer, so it survives even when snprintf cuts the line at
  // 319 characters.
  return line + std::string(p.units[0] || p.shortTitle[0] ? " with units or short title" : "");
}

std::vector<std::string> controllerListing(IEditController* controller) {
  std::vector<std::string> lines;
  if (!controller)
    return lines;
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    ParameterInfo p{};
    // A failed read still gives a line, with the index in place of the ID, so each index has
    // exactly one line.
    lines.push_back(controller->getParameterInfo(i, p) == kResultOk ? "param " + describeParameter(p)
                                                                    : "param " + std::to_string(i) + " unreadable");
  }
  FUnknownPtr<IUnitInfo> units(controller);
  if (!units)
    return lines;
  char line[320];
  for (int32 i = 0; i < units->getUnitCount(); ++i) {
    UnitInfo u{};
    // Unlike an unreadable parameter, a unit that cannot be read leaves no line.
    if (units->getUnitInfo(i, u) != kResultTrue)
      continue;
    std::snprintf(line, sizeof line, "unit %d parent %d \"%s\" programList %d", u.id, u.parentUnitId,
                  text(u.name).c_str(), u.programListId);
    lines.push_back(line);
  }
  for (int32 i = 0; i < units->getProgramListCount(); ++i) {
    ProgramListInfo l{};
    if (units->getProgramListInfo(i, l) != kResultTrue)
      continue;
    std::snprintf(line, sizeof line, "programList %d \"%s\" %d programs", l.id, text(l.name).c_str(), l.programCount);
    lines.push_back(line);
    for (int32 k = 0; k < l.programCount; ++k) {
      String128 name{};
      // A name that cannot be read is skipped, and the printed k then shows the gap.
      if (units->getProgramName(l.id, k, name) == kResultTrue)
        lines.push_back("program " + std::to_string(k) + " \"" + text(name) + "\"");
    }
  }
  return lines;
}

}  // namespace vey::host
