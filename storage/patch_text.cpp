// `.sy1` patch text: writing, reading and the conversion of older format versions.
#include "storage/patch_text.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstddef>
#include <limits>

#include "storage/legacy_remap.h"

namespace vey {
namespace {

// Turns a patch into its text form and back, and brings the values of older format versions up to
// date. Reading takes the text line by line, skips what it cannot understand instead of failing,
// and clamps each value to its parameter's range. Only after the last line does it run the legacy
// conversion, which picks its rules by the version found. Writing is the plain reverse: name,
// colour, version, then one "index,value" line per parameter.
void appendInt(std::string& out, std::int32_t value) {
  // The longest value, "-2147483648", has 11 characters, so the conversion cannot run out of room
  // and its error code needs no check.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A name or colour is one line of the file; a line break inside it would forge further lines.
void appendLine(std::string& out, std::string_view text) {
  // Marks where the new text begins, so that the line breaks already in out are left alone.
  const std::size_t start = out.size();
  out.append(text);
  std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                  [](char c) { return c == '\r' || c == '\n'; }, ' ');
  out += '\n';
}

// Groups versions that share conversion rules; the result is matched against the versionMask bits
// of the table rows. Zero means that nothing is to be converted.
std::uint8_t legacyMask(std::int32_t version) {
  switch (version) {
    case 0: case 100: return kLegacyMask0And100;
    case 105: case 106: return kLegacyMask105And106;
    case 107: case 108: return kLegacyMask107And108;
    default: return 0;
  }
}

std::uint8_t curveAt(int curve, std::int32_t oldValue) {
  // The clamp keeps the index inside the curve even when the stored value lies outside 0 to 127.
  return kLegacyRemapCurves[curve][std::clamp<std::int32_t>(oldValue, 0, 127)];
}

}  // namespace

std::string formatPatchText(const Patch& patch) {
  std::string out;
  // A guess that saves regrowth, not a limit: eight characters hold a line such as "12,-345" with
  // its line feed.
  out.reserve(patch.name.size() + patch.color.size() + 24 + tv::kParamCount * 8);
  appendLine(out, patch.name);
  out += "color=";
  appendLine(out, patch.color);
  out += "ver=";
  // Writes the current version whatever patch.version holds, because parsePatchText has already
  // converted the values.
  appendInt(out, kPatchFormatVersion);
  out += '\n';
  for (int i = 0; i < tv::kParamCount; ++i) {
    appendInt(out, i);
    out += ',';
    appendInt(out, patch.values[i]);
    out += '\n';
  }
  return out;
}

// Ends a line at either break character, so "\r\n" yields an extra empty line, which the parser
// skips. After the last line pos may lie one past the end; the std::min makes a further call
// return an empty line.
std::string_view nextLine(std::string_view text, std::size_t& pos) {
  const std::size_t start = std::min(pos, text.size());
  std::size_t end = start;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  pos = end + 1;
  return text.substr(start, end - start);
}

// Saturates instead of failing: "99999999999" gives 2147483647. Blank text, a lone sign or any
// stray character returns false and leaves out untouched.
bool parseTrimmedInt(std::string_view text, std::int32_t& out) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // Accumulate past the 32-bit range only as far as saturation needs.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // Capping at each step keeps the 64-bit product from overflowing, however many digits follow.
    magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
  }
  // The negative side reaches one further than the positive, hence the minus one only there.
  const std::int64_t value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
  out = static_cast<std::int32_t>(value);
  return true;
}

Patch parsePatchText(std::string_view text, PatchTextInfo* info) {
  Patch patch;
  std::bitset<tv::kParamCount> seen;
  bool versionFound = false;
  bool colorFound = false;
  std::size_t pos = 0;
  bool first = true;
  // The extra test lets empty text through once, so that it too sets the name.
  while (pos < text.size() || first) {
    const std::string_view line = nextLine(text, pos);
    if (first) {
      patch.name = std::string(line);
      first = false;
      continue;
    }
    if (line.empty()) continue;
    // Tested before the comma, so a colour containing commas is not taken for a value line.
    if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
      const std::string_view key = line.substr(0, eq);
      const std::string_view rest = line.substr(eq + 1);
      if (key == "color") {
        patch.color = std::string(rest);
        colorFound = true;
      } else if (key == "ver") {
        if (parseTrimmedInt(rest, patch.version)) versionFound = true;
      }
      continue;
    }
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    std::int32_t index = 0;
    std::int32_t value = 0;
    if (!parseTrimmedInt(line.substr(0, comma), index) || !parseTrimmedInt(line.substr(comma + 1), value))
      continue;
    if (index < 0 || index >= tv::kParamCount) continue;
    const tv::ParamInfo& row = tv::ParamTable[index];
    // If an index occurs twice the later line wins, while the bitset still counts it once.
    patch.values[index] = std::clamp(value, row.minValue, row.maxValue);
    seen.set(static_cast<std::size_t>(index));
  }
  // Has to wait for the loop's end, as the "ver=" line may come after value lines.
  convertLegacyPatch(patch);
  if (info != nullptr) {
    info->versionFound = versionFound;
    info->colorFound = colorFound;
    info->valueLines = static_cast<int>(seen.count());
    info->endsWithLineFeed = !text.empty() && text.back() == '\n';
  }
  return patch;
}

// Leaves patch.version unchanged, so a second call would convert the values again.
void convertLegacyPatch(Patch& patch) {
  const std::uint8_t mask = legacyMask(patch.version);
  if (mask == 0) return;
  // The steps below overwrite values that later ones still need as input, so they all read from
  // this copy.
  const PatchValues old = patch.values;
  for (const LegacyRemapEntry& row : kLegacyRemapTable) {
    if ((row.versionMask & mask) == 0) continue;
    // A negative curve number marks a row that sets a fixed value and ignores the old one.
    patch.values[row.param] = row.curve < 0 ? row.constant : curveAt(row.curve, old[row.param]);
  }
  // The mod-wheel sensitivities took over part of the old LFO settings' role.
  patch.values[tv::param::kWheelSpeedSens] =
      (127 - old[tv::param::kLfo1Depth]) * old[tv::param::kWheelSpeedSens] * 63 / 16129 + 64;
  // Maps onto 64 to 127 with 64 as the neutral point. For sensitivity 127, a speed of 0 gives 127
  // and a speed of 127 gives 64. Multiplying before dividing keeps the precision: sensitivity 64
  // at speed 0 gives 31 + 64 = 95.
  patch.values[tv::param::kWheelAmountSens] =
      (127 - old[tv::param::kLfo1Speed]) * old[tv::param::kWheelAmountSens] * 63 / 16129 + 64;
  const bool mono = old[tv::param::kPlayMode] != 0;
  patch.values[tv::param::kUnisonVoices] = mono ? 4 : 2;
  // Only this group carries its stored detune over, through a curve chosen by play mode; the other
  // groups get a fixed value. Standing after the table loop, this decides the final detune.
  if (mask == kLegacyMask107And108) {
    patch.values[tv::param::kUnisonDetune] = curveAt(mono ? 12 : 11, old[tv::param::kUnisonDetune]);
  } else {
    patch.values[tv::param::kUnisonDetune] = mono ? 70 : 48;
  }
}

}  // namespace vey
