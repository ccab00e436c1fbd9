// "settings.json" in the data root: a flat object of bare values, read and rewritten one member at a time
// so every other byte of the file stays as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vey {

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kSettingProgramChange = "programChange";
inline constexpr std::string_view kSettingInvertMouseWheel = "invertMouseWheel";
inline constexpr std::string_view kSettingEditorWidth = "windowsEditorWidth";
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1u << 20;

struct SettingMatch {
  bool found = false;      // a member with the key exists at the top level
  bool valid = false;      // its value is a properly ended bare token
  std::size_t begin = 0;   // the value token's bytes, end exclusive
  std::size_t end = 0;
};

bool readSettingsFile(const std::filesystem::path& path, std::string& text);
SettingMatch findSettingValue(std::string_view text, std::string_view key);
std::optional<std::string> readSetting(const std::filesystem::path& dataRoot, std::string_view key);
// The text with the member's value replaced, or the member added before the closing brace; nothing when
// the value is there but not a bare token, or the text is not an object.
std::optional<std::string> applySettingValue(std::string text, std::string_view key, std::string_view value);
// Creates, replaces or adds one top-level member; false (file untouched) on any failure.
bool writeSetting(const std::filesystem::path& dataRoot, std::string_view key, std::string_view value);
bool readProgramChangeSetting();

}  // namespace vey
