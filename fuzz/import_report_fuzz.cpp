// Fuzzes the reading of the model's import report: any bytes give counts that are never negative, no more
// bank lines and problems than the text has lines, and problems that are pieces of single lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/library_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vey::ImportReport r = vey::parseImportReport(text);
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (r.patches < 0 || r.banks < 0) __builtin_trap();
  if (static_cast<std::size_t>(r.banks) + r.problems.size() > lines) __builtin_trap();
  for (const auto& p : r.problems)
    if (p.find('\n') != p.npos || text.find(p) == text.npos) __builtin_trap();
  return 0;
}
