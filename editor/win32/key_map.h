// Windows' virtual-key codes as the editor's keys.
#pragma once

#include <windows.h>

#include "editor/key_codes.h"

namespace vey {

inline Key keyFromVirtualKey(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_RETURN: return Key::Enter;
    case VK_ESCAPE: return Key::Escape;
    case VK_LEFT: return Key::Left;
    case VK_UP: return Key::Up;
    case VK_RIGHT: return Key::Right;
    case VK_DOWN: return Key::Down;
    default: return Key::Other;
  }
}

}  // namespace vey
