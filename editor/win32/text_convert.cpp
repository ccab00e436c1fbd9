// UTF-8 <-> UTF-16 through the system's converter.
#include "editor/win32/text_convert.h"

#include <algorithm>

namespace vey {

std::wstring utf8ToWide(const char* text) {
  if (!text || !*text) return {};
  // The length of -1 makes the count include the terminator: the two bytes of "é" give 2, and the
  // resize below leaves 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return L"?";
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length) <= 0) return L"?";
  out.resize(static_cast<std::size_t>(length) - 1);
  return out;
}

std::string wideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  // An explicit count needs no terminator in the view and adds none to the result, so nothing is
  // cut off afterwards.
  const int count = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text.data(), count, out.data(), length, nullptr, nullptr) <= 0) return {};
  return out;
}

std::wstring windowText(HWND window) {
  // The reported length can be larger than the real text, so the buffer is trimmed to what was
  // actually copied.
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

}  // namespace vey
