// The built-in themes and the theme text writer.
#include "editor/themes.h"

#include <algorithm>

namespace vey::themes {

namespace {

// Keeps the built-in palettes in a compile-time table, which builtins() copies once into owned
// records and hands out by reference. A row's colours are positional: column n belongs to
// kRoles[n] and to the ColorRole with value n, so roles, keys and columns have to change together.
// The text writer reads a colour set through the same indices but walks them in key order, using a
// sorted list of indices, so neither the table nor the roles are reordered.
struct BuiltinRow {
  std::string_view name;
  std::array<std::uint32_t, kRoleCount> values;
};

// Columns in role order: panel, header, headerText, label, knobBody, knobGradient, knobDial, button, led,
// radio, displayText, displayTop, displayBottom.
constexpr std::array<BuiltinRow, 12> kBuiltinRows = {{
    {"Tavelo", {0xB7B79B, 0x3B3B38, 0xE6E0B8, 0x1A1A0F, 0x171717, 0x212121, 0xFFFFFF, 0x363630, 0x5CF266, 0xFF331A,
                0x73F2FF, 0x123D40, 0x05171A}},
    {"Classic", {0xC7C786, 0x3B3B38, 0xE6E0B8, 0x1A1A0F, 0x171717, 0x212121, 0xFF2D2D, 0x363630, 0x5CF266,
                 0xFF331A, 0x73F2FF, 0x123D40, 0x05171A}},
    {"Blue", {0x8AA7B8, 0x1A1D26, 0x9DA198, 0x181A19, 0x171717, 0x212121, 0xFFFFFF, 0x363630, 0x5CF266, 0xA4DE87,
              0x73F2FF, 0x24272F, 0x1C1F26}},
    {"Gray Dark", {0x3F434D, 0x5F5F60, 0xD1D5D7, 0xE4E7EC, 0x100F0F, 0x151516, 0xB5B6B9, 0x363630, 0x8ED9B5,
                   0xF3F9F1, 0xC2D3E1, 0x161A1A, 0x0D100C}},
    {"Gray Light", {0xCECEC0, 0x3B3B38, 0xE6E0B8, 0x1A1A0F, 0x171717, 0x212121, 0xFFFFFF, 0x363630, 0x5CF266,
                    0xFF331A, 0x73F2FF, 0x123D40, 0x05171A}},
    {"Red", {0xA71818, 0x474747, 0xFFFFFF, 0xFFFFFF, 0x171717, 0x212121, 0xFFFFFF, 0x363630, 0x5CF266, 0xA4DE87,
             0x73F2FF, 0x24272F, 0x1C1F26}},
    {"Warm", {0x313336, 0xB78F0F, 0x000000, 0xE4E7EC, 0x1B1B1B, 0x181818, 0xB5B6B9, 0x363630, 0x8ED9B5, 0xF3F9F1,
              0xC2D3E1, 0x161A1A, 0x0D100C}},
    {"JP-8000", {0x304354, 0x24262C, 0xC6772D, 0xE4E7EC, 0x1B1B1B, 0x181818, 0xB5B6B9, 0x363630, 0xFAFFF2,
                 0xF5FBF3, 0xC2D3E1, 0x161A1A, 0x0D100C}},
    {"JP-8000 Dark", {0x191D25, 0x24262C, 0xC6772D, 0xB6B6B6, 0x050505, 0x050505, 0x919191, 0x363630, 0xFAFFF2,
                      0xF5FBF3, 0xD1D6D0, 0x161A1A, 0x0D100C}},
    {"Pellora - Blues", {0x0D415F, 0xA0A0A0, 0x112E40, 0xB7D8EC, 0x112E40, 0x112E40, 0xFEA307, 0x0B3046,
                         0x5CF266, 0xFEA307, 0xFEA307, 0x092637, 0x114564}},
    {"Pellora - FL1", {0x3A4145, 0x242D32, 0x727D83, 0x939EA4, 0x1B1F21, 0x1B1F21, 0xFEA307, 0x232B30, 0x5CF266,
                       0xFEA307, 0xFEA307, 0x2E393F, 0x1E2528}},
    {"Pellora - Pastel", {0x6C8D93, 0x354548, 0x85A0A5, 0xDCE6E7, 0x242F31, 0x242F31, 0xFF9E3E, 0x293638,
                          0xFF9E3E, 0xF23741, 0xFF9E3E, 0x354548, 0x242F31}},
}};

// Role indices in byte-wise order of their keys, computed once.
std::array<std::size_t, kRoleCount> sortedRoleOrder() {
  std::array<std::size_t, kRoleCount> order{};
  for (std::size_t i = 0; i < kRoleCount; ++i) order[i] = i;
  // Sorting indices leaves kRoles in enum order. The result starts with 7 (button), 12
  // (displayBottom), 10 (displayText), 11 (displayTop); upper case sorts before lower case, and a
  // prefix such as header comes before headerText.
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return kRoles[a].key < kRoles[b].key; });
  return order;
}

}  // namespace

const std::vector<Named>& builtins() {
  // Built on the first call; C++ makes that initialisation happen once even when several threads
  // call at the same time.
  static const std::vector<Named> themes = [] {
    std::vector<Named> list;
    for (const BuiltinRow& row : kBuiltinRows) list.push_back({std::string(row.name), Colors{row.values}});
    return list;
  }();
  return themes;
}

std::string hexColorText(std::uint32_t rgb) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  // Walks from the highest of six digits to the lowest, so leading zeros stay and bits above 24
  // are ignored: 0x05171A gives "#05171A".
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
  return out;
}

std::string colorsToJson(const Colors& colors) {
  static const std::array<std::size_t, kRoleCount> order = sortedRoleOrder();
  std::string out = "{";
  for (std::size_t n = 0; n < kRoleCount; ++n) {
    const std::size_t role = order[n];
    if (n > 0) out += ',';
    out += '"';
    // Written without JSON escaping, which works because the keys are plain letters and the values
    // '#' with hexadecimal digits. A key with a quote or backslash would need it.
    out += kRoles[role].key;
    out += "\":\"";
    out += hexColorText(colors.values[role]);
    out += '"';
  }
  out += '}';
  return out;
}

}  // namespace vey::themes
