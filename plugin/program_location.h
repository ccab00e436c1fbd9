// ProgramLocation: where the current program lives in the preset library.
#pragma once

#include <cstdint>
#include <string>

namespace vey {

struct ProgramLocation {
  std::string bank;         // ":factory", or the bank folder relative to the presets root with '/'
  std::int32_t slot = -1;   // 0..127, -1 for none
  bool operator==(const ProgramLocation&) const = default;
};

}  // namespace vey
