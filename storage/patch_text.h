// The patch record and its `.sy1` text form: writer, reader with the conversion of older format
// versions, and the number reader of the format. Pure functions, safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/param_table.h"

namespace vey {

// The version every written patch text carries.
inline constexpr std::int32_t kPatchFormatVersion = 112;

using PatchValues = std::array<std::int32_t, tv::kParamCount>;

// Every parameter at its table default.
constexpr PatchValues defaultPatchValues() { return tv::defaultParamValues(); }

struct Patch {
  std::string name;               // UTF-8 once normalised; never holds CR or LF when written
  std::string color = "default";  // colour tag
  std::int32_t version = 0;       // from the "ver=" line; 0 when the text has none
  PatchValues values = defaultPatchValues();

  bool operator==(const Patch&) const = default;
};

// What the reader saw, for callers that judge whether a text is complete.
struct PatchTextInfo {
  bool versionFound = false;  // a "ver=" line with a readable number
  bool colorFound = false;    // a "color=" line
  int valueLines = 0;         // distinct parameter indices that a line set
  bool endsWithLineFeed = false;
};

// The `.sy1` text: name, "color=", "ver=112", then "index,value" for 0..98, each line ended by LF.
// CR and LF inside the name or the colour are written as blanks, so they cannot start lines of their own.
std::string formatPatchText(const Patch& patch);

// Reads any bytes as a patch (never fails), then converts older format versions.
// The name is taken byte for byte; callers normalise it with normalizeToUtf8.
Patch parsePatchText(std::string_view text, PatchTextInfo* info = nullptr);

// Applies the conversion of format versions 0, 100, 105, 106, 107 and 108; others are left as they are.
void convertLegacyPatch(Patch& patch);

// The line of `text` starting at `pos`, ended by the first CR or LF or by the end of the text; `pos`
// moves just past that one character, so CR LF yields an empty line between the two.
std::string_view nextLine(std::string_view text, std::size_t& pos);

// A signed decimal integer with blanks and tabs around it; saturates to the 32-bit range.
bool parseTrimmedInt(std::string_view text, std::int32_t& out);

}  // namespace vey
