// Settings: finding and rewriting one bare member of "settings.json" in place.
#include "storage/settings.h"

#include <system_error>

#include "storage/data_paths.h"
#include "storage/file_io.h"

namespace vey {

namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isTokenByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.';
}

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

fs::path settingsPath(const fs::path& dataRoot) { return dataRoot / fs::path(std::string(kSettingsFileName)); }

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

std::string memberLine(std::string_view key, std::string_view value) {
  return "  \"" + std::string(key) + "\": " + std::string(value);
}

}  // namespace

bool readSettingsFile(const fs::path& path, std::string& text) {
  return readFileCapped(path, kMaxSettingsFileBytes, text) == ReadStatus::Ok;
}

SettingMatch findSettingValue(std::string_view text, std::string_view key) {
  const std::size_t n = text.size();
  int depth = 0;
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = i + 1;
      std::size_t j = start;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= n) return {};
      if (depth == 1 && text.substr(start, j - start) == key) {
        std::size_t k = skipBlanks(text, j + 1);
        if (k < n && text[k] == ':') {
          const std::size_t begin = skipBlanks(text, k + 1);
          std::size_t end = begin;
          while (end < n && isTokenByte(text[end])) ++end;
          SettingMatch match;
          match.found = true;
          match.begin = begin;
          match.end = end;
          match.valid = end > begin && (end == n || isBlank(text[end]) || text[end] == ',' || text[end] == '}');
          return match;
        }
      }
      i = j + 1;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth < 0) return {};
    }
    ++i;
  }
  return {};
}

std::optional<std::string> readSetting(const fs::path& dataRoot, std::string_view key) {
  if (dataRoot.empty()) return std::nullopt;
  std::string text;
  if (!readSettingsFile(settingsPath(dataRoot), text)) return std::nullopt;
  const SettingMatch match = findSettingValue(text, key);
  if (!match.found || !match.valid) return std::nullopt;
  return text.substr(match.begin, match.end - match.begin);
}

std::optional<std::string> applySettingValue(std::string text, std::string_view key, std::string_view value) {
  const std::string member = memberLine(key, value);
  const SettingMatch match = findSettingValue(text, key);
  if (match.found) {
    if (!match.valid) return std::nullopt;
    text.replace(match.begin, match.end - match.begin, value);
    return text;
  }
  // A leading UTF-8 signature (as some editors save) is kept and looked past.
  std::size_t first = text.starts_with(kUtf8Signature) ? kUtf8Signature.size() : 0;
  first = skipBlanks(text, first);
  std::size_t last = text.size();
  while (last > first && isBlank(text[last - 1])) --last;
  if (first >= last || text[first] != '{' || text[last - 1] != '}') return std::nullopt;
  const std::size_t close = last - 1;
  std::size_t before = close;
  while (before > first && isBlank(text[before - 1])) --before;
  const std::size_t prev = before - 1;
  if (prev == first)
    text.insert(close, "\n" + member + "\n");
  else if (text[prev] == ',')  // a trailing comma left by hand already separates the new member
    text.insert(prev + 1, "\n" + member);
  else
    text.insert(prev + 1, ",\n" + member);
  // A file damaged by hand (brackets left open, a brace inside a comment) can put the new member where
  // the reader never looks: such a write would report success and change nothing that is read.
  const SettingMatch added = findSettingValue(text, key);
  if (!added.found || !added.valid || std::string_view(text).substr(added.begin, added.end - added.begin) != value)
    return std::nullopt;
  return text;
}

bool writeSetting(const fs::path& dataRoot, std::string_view key, std::string_view value) {
  if (dataRoot.empty() || value.empty()) return false;
  // Only a bare token can go in unquoted without breaking the file.
  for (char c : value)
    if (!isTokenByte(c)) return false;
  for (char c : key)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  const fs::path path = settingsPath(dataRoot);
  std::error_code ec;
  fs::create_directories(dataRoot, ec);
  if (ec) return false;
  // Instances in other processes write the same file: the read, the edit and the replace happen under
  // one lock, or two writers would each keep only their own member.
  return withFileLock(path, [&] {
    std::string text;
    std::error_code statusError;
    const fs::file_status st = fs::status(path, statusError);
    if (st.type() == fs::file_type::not_found) {
      text = "{\n" + memberLine(key, value) + "\n}\n";
    } else {
      // Anything but "not there" (no access, an I/O error) must not be mistaken for a missing file, or
      // the other settings would be lost.
      if (statusError) return false;
      if (!readSettingsFile(path, text)) return false;
      auto edited = applySettingValue(std::move(text), key, value);
      if (!edited) return false;
      text = std::move(*edited);
    }
    return replaceFileAtomically(path, text);
  });
}

bool readProgramChangeSetting() {
  const auto value = readSetting(getDataPaths().dataRoot, kSettingProgramChange);
  return value && *value == "true";
}

}  // namespace vey
