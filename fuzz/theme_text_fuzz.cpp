// Fuzzes the theme text and store readers: whatever they accept writes back to a text that reads as the
// same colours and names, and what they refuse leaves the caller's values as they were.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/theme_store.h"
#include "editor/theme_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey::themes;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto colors = parseThemeJson(text)) {
    if (parseThemeJson(colorsToJson(*colors)) != colors) __builtin_trap();
  }
  Colors current = builtins()[1].colors;
  std::vector<Named> saved = {{"keep", current}};
  if (parseStoreJson(text, current, saved)) {
    Colors again;
    std::vector<Named> list;
    if (!parseStoreJson(storeToJson(current, saved), again, list)) __builtin_trap();
    if (again != current || list.size() != saved.size()) __builtin_trap();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].name != saved[i].name || list[i].colors != saved[i].colors) __builtin_trap();
  } else if (current != builtins()[1].colors || saved.size() != 1 || saved[0].name != "keep") {
    __builtin_trap();
  }
  return 0;
}
