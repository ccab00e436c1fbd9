// Where a program lives in the library: a bank id and a slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vey {

// The factory bank's id; any other id is the bank folder relative to the presets root with '/' separators,
// "" for the root itself.
inline constexpr std::string_view kFactoryBankId = ":factory";

struct ProgramLocation {
  std::string bank;        // bank id
  std::int32_t slot = -1;  // 0..127, -1 for none
  friend bool operator==(const ProgramLocation&, const ProgramLocation&) = default;
};

}  // namespace vey
