// The keys the editor answers, in the core's own terms; the window layer maps the system's key codes to
// them (editor/win32/key_map.h) and onKeyDown maps the host's key codes below.
#pragma once

#include <cstdint>

namespace vey {

// Every other key is Other: it still hides the tooltip, and is left to the host.
enum class Key { Other, Enter, Escape, Left, Up, Right, Down };

// The host's virtual key codes (the plug-in view's onKeyDown) that the editor answers.
inline constexpr std::int16_t kHostKeyReturn = 4;
inline constexpr std::int16_t kHostKeyEscape = 6;
inline constexpr std::int16_t kHostKeyLeft = 11;
inline constexpr std::int16_t kHostKeyUp = 12;
inline constexpr std::int16_t kHostKeyRight = 13;
inline constexpr std::int16_t kHostKeyDown = 14;
inline constexpr std::int16_t kHostKeyEnter = 19;

}  // namespace vey
