// Colour roles, the colour record, named themes and the twelve built-in themes, plus the theme text
// of a colour set (the editor's own hand-written JSON: keys in byte order, "#RRGGBB" upper case).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vey::themes {

enum class ColorRole {
  Panel, Header, HeaderText, Label, KnobBody, KnobGradient, KnobDial, Button, Led, Radio, DisplayText, DisplayTop,
  DisplayBottom,
};
inline constexpr std::size_t kRoleCount = 13;

struct RoleInfo {
  std::string_view key;    // the word in every theme text
  std::string_view label;  // shown by the theme editor window
};
inline constexpr std::array<RoleInfo, kRoleCount> kRoles = {{
    {"panel", "Panel"},
    {"header", "Section header"},
    {"headerText", "Header text"},
    {"label", "Labels"},
    {"knobBody", "Knob body"},
    {"knobGradient", "Knob gradient"},
    {"knobDial", "Knob dial"},
    {"button", "Buttons"},
    {"led", "Button LED"},
    {"radio", "Radio LED"},
    {"displayText", "Display text"},
    {"displayTop", "Display top"},
    {"displayBottom", "Display bottom"},
}};

// 13 colours 0x00RRGGBB, indexed by ColorRole.
struct Colors {
  std::array<std::uint32_t, kRoleCount> values{};
  std::uint32_t operator[](ColorRole role) const { return values[static_cast<std::size_t>(role)]; }
  std::uint32_t& operator[](ColorRole role) { return values[static_cast<std::size_t>(role)]; }
  friend bool operator==(const Colors&, const Colors&) = default;
};

struct Named {
  std::string name;  // UTF-8
  Colors colors;
};

// The built-in themes in their fixed order; entry 0 is the default. Made once, read-only.
const std::vector<Named>& builtins();

// A role colour as drawn: alpha 0xFF over 0x00RRGGBB.
constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | (rgb & 0x00FFFFFFu); }

// A colour as the theme texts and the theme editor write it: '#' and six upper-case hexadecimal digits.
std::string hexColorText(std::uint32_t rgb);

// The theme text of a colour set: {"button":"#363630",...} with the keys in byte-wise order.
std::string colorsToJson(const Colors& colors);

}  // namespace vey::themes
