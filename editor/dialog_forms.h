// What the system dialogs are given, built without the system so both builds check it: the text
// prompt's in-memory dialog template, the file dialogs' filters and default extensions, and menu item
// texts made safe to show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dialogs.h"

namespace vey::dialog_forms {

// Window and control styles with their Windows values.
inline constexpr std::uint32_t kPromptDialogStyle = 0x80C808C0;  // popup, caption, system menu, modal frame, font, centred
inline constexpr std::uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsBorder = 0x00800000,
                               kWsTabStop = 0x00010000;
inline constexpr std::uint32_t kSsLeft = 0x0, kEsAutoHScroll = 0x80, kBsPushButton = 0x0, kBsDefPushButton = 0x1;
inline constexpr std::uint16_t kAtomButton = 0x0080, kAtomEdit = 0x0081, kAtomStatic = 0x0082;
inline constexpr std::uint16_t kPromptEditId = 100, kPromptLabelId = 0xFFFF;

// Appends one dialog item: on a 4-byte boundary, visible child style added, class as an atom, the
// title NUL-terminated, no creation data.
void appendDialogItem(std::vector<std::uint16_t>& words, std::uint32_t style, std::int16_t x, std::int16_t y,
                      std::int16_t cx, std::int16_t cy, std::uint16_t id, std::uint16_t classAtom,
                      std::u16string_view title);

// The text prompt: a 220 x 62 dialog (dialog units) with the label, the edit field (id 100), OK and Cancel.
std::vector<std::uint16_t> textInputTemplate(std::u16string_view title, std::u16string_view label);

// The filter of a file dialog: display text and pattern pairs, each NUL-terminated, then an empty entry.
std::u16string fileDialogFilter(FileDialogMode mode);
// The extension added to a name typed without one; empty for none.
std::u16string_view fileDialogDefaultExtension(FileDialogMode mode);

// A menu item's text as the system shows it literally: '&' doubled (it would underline the next
// character and hide itself) and control characters dropped (a tab would split the item).
std::u16string menuItemText(std::u16string_view text);

}  // namespace vey::dialog_forms
