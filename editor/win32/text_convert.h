// The editor's two conversions between UTF-8 and UTF-16 (Windows): a failed conversion gives "?" one way
// and an empty text the other. Invalid UTF-8 becomes U+FFFD, as the system converts it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vey {

std::wstring utf8ToWide(const char* text);
std::string wideToUtf8(std::wstring_view text);
// The whole text of a window or control.
std::wstring windowText(HWND window);

}  // namespace vey
