// Reading theme texts (lenient: any member order, missing or extra keys, padded values), quoting names for
// the editor's hand-written JSON, and the user's theme files in the data root's "Themes" folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/json.h"
#include "editor/themes.h"

namespace vey::themes {

inline constexpr std::uint64_t kMaxThemeFileBytes = 65536;
inline constexpr std::size_t kMaxThemeFiles = 1000;
inline constexpr std::string_view kThemesFolderName = "Themes";

// One colour value: leading and trailing ' ' and '#' dropped, then exactly six hexadecimal digits.
std::optional<std::uint32_t> parseHexColor(std::string_view text);

// Colours of an object's role members over those of the default theme; malformed values are skipped.
Colors parseColors(const json::Value& object);

// A whole text that is one JSON object, read as a theme; nothing when it is not one.
std::optional<Colors> parseThemeJson(std::string_view text);

// Names ordered byte by byte after lower-casing ASCII letters, a prefix first.
bool nameLess(std::string_view a, std::string_view b);

// The theme files of a folder (".json" in any case, a name not empty and not hidden, at most 64 KiB of
// one JSON object), at most 1000 of them, sorted by name. Anything else is skipped; nothing throws.
std::vector<Named> readThemeFiles(const std::filesystem::path& folder);

// Drops entries that are a built-in under its own name with its own colours.
void removeBuiltinDuplicates(std::vector<Named>& list);

// The theme files of a data root's "Themes" folder without the built-in copies. An empty or relative root
// has none: its folder would depend on the host's current directory.
std::vector<Named> loadUserThemes(const std::filesystem::path& dataRoot);

}  // namespace vey::themes
