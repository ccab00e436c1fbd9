// Key codes of the core's key handling. The window hands Windows' virtual-key codes through as they
// are, so the core's codes are their values; the host's key codes (onKeyDown) are mapped to them.
#pragma once

#include <cstdint>

namespace vey {

inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;

// The host's virtual key codes (the plug-in view's onKeyDown) that the editor answers.
inline constexpr std::int16_t kHostKeyReturn = 4;
inline constexpr std::int16_t kHostKeyEscape = 6;
inline constexpr std::int16_t kHostKeyLeft = 11;  // then up, right, down: 12, 13, 14
inline constexpr std::int16_t kHostKeyDown = 14;
inline constexpr std::int16_t kHostKeyEnter = 19;

}  // namespace vey
