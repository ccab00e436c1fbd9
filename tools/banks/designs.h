// The factory bank as a sound designer writes it: per patch a name and the parameters that differ
// from the group's starting point, by parameter key. The generator turns this into patches.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "storage/patch_text.h"

namespace vey::banks {

struct Setting {
  const char* key;  // ParamTable id
  std::int32_t value;
};

struct Design {
  const char* name;
  std::vector<Setting> settings;
};

// osc2_pitch value for an interval in semitones (-60..60), osc2_fine / osc_fine_tune value for cents;
// -1 for an interval or offset that no value gives.
std::int32_t semitones(int interval);
std::int32_t cents(int offset);

// The designs in factory slot order, 128 of them; the last is the plain starting point.
const std::vector<Design>& factoryDesigns();

// What every design of a group starts from (applied over the table defaults, before the design).
std::vector<Setting> groupBase(int group);

// The patch of a design: defaults, the group's base, then the design's settings. False (with the
// reason in `error`) for a key that names no parameter or a value outside its range.
bool buildPatch(const Design& design, int group, Patch& patch, std::string& error);

}  // namespace vey::banks
