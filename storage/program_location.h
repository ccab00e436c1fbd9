// Where the current program lives in the preset library: a bank id and a slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vey {

// The bank id of the read-only factory bank.
inline constexpr std::string_view kFactoryBankId = ":factory";
inline constexpr int kBankSlotCount = 128;

struct ProgramLocation {
  std::string bank;       // ":factory", else the bank folder relative to the presets root, '/' separated
  std::int32_t slot = -1; // 0..127, -1 for none

  bool operator==(const ProgramLocation&) const = default;
};

// True for "", ":factory" and relative '/'-separated folder names that stay inside the presets root:
// no empty, "." or ".." element (nor one of dots and blanks only), no '\', ':' or control bytes,
// and strictly valid UTF-8 (no overlong forms that could spell '.' or '/').
bool isSafeBankId(std::string_view bank);

}  // namespace vey
