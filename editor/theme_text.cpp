/*
 * Turns theme text into full colour sets and gathers the user's themes from disk. loadUserThemes
 * picks the folder, readThemeFiles reads and parses its files, and removeBuiltinDuplicates thins
 * the sorted list. Files and single texts both end in parseColors, which starts from the default
 * theme, so a role missing from the text still has a colour. Nothing is stored between calls, and
 * an unreadable or malformed file is passed over.
 */
#include "editor/theme_text.h"

#include <algorithm>
#include <system_error>

#include "storage/data_paths.h"
#include "storage/file_io.h"

namespace vey::themes {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The file name as UTF-8, or nothing when the system's name cannot be converted.
std::optional<std::string> stemText(const std::filesystem::path& name) {
  const std::string text = pathText(name);
  if (text.empty() && !name.empty()) return std::nullopt;
  return text;
}

bool hasJsonExtension(const std::filesystem::path& file) {
  const std::string ext = pathText(file.extension());
  if (ext.size() != 5) return false;
  std::string lower;
  for (const char c : ext) lower += lowerAscii(c);
  return lower == ".json";
}

}  // namespace

// Example: " #0a1B2c" loses the space and the '#' and gives 0x0A1B2C, while "#abc" leaves three
// digits and gives nothing. Padding between the digits is not removed, so it fails as a non-digit.
std::optional<std::uint32_t> parseHexColor(std::string_view text) {
  auto padding = [](char c) { return c == ' ' || c == '#'; };
  while (!text.empty() && padding(text.front())) text.remove_prefix(1);
  while (!text.empty() && padding(text.back())) text.remove_suffix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Keys match by exact case, and unknown ones pass through the inner loop without effect. If the
// object holds a key twice, the later valid value wins because members are applied in order; a
// later malformed one leaves the earlier colour.
Colors parseColors(const json::Value& object) {
  Colors colors = builtins()[0].colors;
  for (const json::Member& member : object.members) {
    if (member.value.kind != json::Kind::String || member.value.text.empty()) continue;
    for (std::size_t role = 0; role < kRoleCount; ++role) {
      if (member.key != kRoles[role].key) continue;
      if (const auto value = parseHexColor(member.value.text)) colors.values[role] = *value;
      break;
    }
  }
  return colors;
}

std::optional<Colors> parseThemeJson(std::string_view text) {
  json::Value value;
  if (!json::parseDocument(text, value) || value.kind != json::Kind::Object) return std::nullopt;
  return parseColors(value);
}

bool nameLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
  });
}

std::vector<Named> readThemeFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<Named> result;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return result;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The limit counts accepted themes, not directory entries. Directory order is unspecified, so
    // past the limit the sort below orders only those that came first.
    if (result.size() >= kMaxThemeFiles) break;
    const fs::path file = it->path();
    const fs::path fileName = file.filename();
    if (!hasJsonExtension(fileName)) continue;
    const auto name = stemText(fileName.stem());
    // The stem keeps inner dots: "a.b.json" is named "a.b", while ".a.json" is skipped for its
    // leading dot.
    if (!name || name->empty() || name->front() == '.') continue;
    // The cap is applied while reading, so a file that grows after its size was seen is still refused.
    std::string bytes;
    if (readFileCapped(file, kMaxThemeFileBytes, bytes) != ReadStatus::Ok) continue;
    json::Value value;
    if (!json::parseDocument(bytes, value) || value.kind != json::Kind::Object) continue;
    result.push_back({*name, parseColors(value)});
  }
  if (ec) ec.clear();
  // Names that differ only in ASCII case compare equal, so the stable sort leaves them in the
  // order they were read.
  std::stable_sort(result.begin(), result.end(), [](const Named& a, const Named& b) { return nameLess(a.name, b.name); });
  return result;
}

void removeBuiltinDuplicates(std::vector<Named>& list) {
  const auto& table = builtins();
  // A user theme that has a built-in name but other colours stays, and so does a renamed copy.
  std::erase_if(list, [&](const Named& entry) {
    return std::any_of(table.begin(), table.end(),
                       [&](const Named& b) { return b.name == entry.name && b.colors == entry.colors; });
  });
}

std::vector<Named> loadUserThemes(const std::filesystem::path& dataRoot) {
  if (dataRoot.empty() || dataRoot.is_relative()) return {};
  std::vector<Named> list = readThemeFiles(dataRoot / std::string(kThemesFolderName));
  removeBuiltinDuplicates(list);
  return list;
}

}  // namespace vey::themes
