// Fuzzes the release list reader: whatever arrives, the verdict is one of the three results, a page
// offered can be opened safely, and a version shown is short and free of hidden formatting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/update_check.h"
#include "vst/string_convert.h"

namespace {

bool hasHiddenFormatting(std::string_view utf8) {
  for (const char16_t c : vey::vst::utf8ToUtf16(utf8))
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string site = "https://vey.example";
  const UpdateStatus s = parseReleases(text, kUpdateProductId, kUpdatePlatform, kVersionText, kBuildNumber, site);
  switch (s.status) {
    case kUpdateCurrent:
      if (s.ownVersion != "V1.1.10" || !s.newVersion.empty() || !s.page.empty()) __builtin_trap();
      break;
    case kUpdateFailed:
      if (!s.ownVersion.empty() || !s.newVersion.empty() || !s.page.empty()) __builtin_trap();
      break;
    case kUpdateNewer:
      if (!isReleasePageUrl(s.page)) __builtin_trap();
      if (s.newVersion.empty() || s.newVersion[0] != 'V' || s.newVersion.size() > 1 + kShownVersionMax + 24 ||
          hasHiddenFormatting(s.newVersion))
        __builtin_trap();
      if (s.ownVersion.rfind("V1.1.10", 0) != 0) __builtin_trap();
      break;
    default:
      __builtin_trap();
  }
  // The text checks on their own.
  const std::string shown = shownVersionText(text);
  if (shown.size() > kShownVersionMax || hasHiddenFormatting(shown)) __builtin_trap();
  if (isReleasePageUrl(text)) {
    if (text.size() > kReleasePageMax || text.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos)
      __builtin_trap();
    if (urlHost(text).empty()) __builtin_trap();
  }
  return 0;
}
