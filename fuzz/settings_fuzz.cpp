// Fuzzes the settings reader and its in-place edit: positions stay inside the text, a found token holds
// only token bytes, and an edit of a readable member changes nothing but its value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/settings.h"

namespace {
bool isTokenByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view key : {kSettingProgramChange, kSettingInvertMouseWheel, kSettingEditorWidth,
                               std::string_view("k"), std::string_view("")}) {
    const SettingMatch m = findSettingValue(text, key);
    if (!m.found) {
      if (m.valid || m.begin != 0 || m.end != 0) __builtin_trap();
    } else {
      if (m.begin > m.end || m.end > text.size()) __builtin_trap();
      for (std::size_t i = m.begin; i < m.end; ++i)
        if (!isTokenByte(text[i])) __builtin_trap();
      if (m.valid && m.begin == m.end) __builtin_trap();
    }
    const auto edited = applySettingValue(std::string(text), key, "false");
    if (m.found && m.valid) {
      if (!edited) __builtin_trap();
      const std::string expected =
          std::string(text.substr(0, m.begin)) + "false" + std::string(text.substr(m.end));
      if (*edited != expected) __builtin_trap();
    }
    if (m.found && !m.valid && edited) __builtin_trap();
  }
  return 0;
}
