/*
 * Builds the data that Win32 dialogs and menus take: an in-memory template for the text prompt,
 * filter strings for the file dialogs and cleaned menu text. The template is a flat run of 16-bit
 * words in a fixed order, first the header and font, then one aligned entry per control. Each
 * append therefore depends on what was written before it.
 */
#include "editor/dialog_forms.h"

namespace vey::dialog_forms {

namespace {

void appendText(std::vector<std::uint16_t>& words, std::u16string_view text) {
  for (const char16_t c : text) words.push_back(static_cast<std::uint16_t>(c));
  words.push_back(0);
}

void appendDword(std::vector<std::uint16_t>& words, std::uint32_t value) {
  words.push_back(static_cast<std::uint16_t>(value & 0xFFFF));
  words.push_back(static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

void appendDialogItem(std::vector<std::uint16_t>& words, std::uint32_t style, std::int16_t x, std::int16_t y,
                      std::int16_t cx, std::int16_t cy, std::uint16_t id, std::uint16_t classAtom,
                      std::u16string_view title) {
  if (words.size() % 2 != 0) words.push_back(0);  // items start on a 4-byte boundary
  appendDword(words, style | kWsChild | kWsVisible);
  appendDword(words, 0);  // no extended style
  for (const std::int16_t v : {x, y, cx, cy}) words.push_back(static_cast<std::uint16_t>(v));
  words.push_back(id);
  // Announces that the next word is a predefined class number and not the first letter of a class
  // name.
  words.push_back(0xFFFF);
  words.push_back(classAtom);
  appendText(words, title);
  words.push_back(0);  // no creation data
}

std::vector<std::uint16_t> textInputTemplate(std::u16string_view title, std::u16string_view label) {
  std::vector<std::uint16_t> words;
  appendDword(words, kPromptDialogStyle);
  appendDword(words, 0);
  // The leading 4 must equal the number of `appendDialogItem` calls below.
  for (const std::uint16_t v : {4, 0, 0, 220, 62, 0, 0}) words.push_back(v);  // items, x, y, cx, cy, menu, class
  appendText(words, title);
  words.push_back(9);
  appendText(words, u"Segoe UI");
  appendDialogItem(words, kSsLeft, 7, 7, 206, 9, kPromptLabelId, kAtomStatic, label);
  appendDialogItem(words, kWsBorder | kWsTabStop | kEsAutoHScroll, 7, 19, 206, 13, kPromptEditId, kAtomEdit, u"");
  appendDialogItem(words, kWsTabStop | kBsDefPushButton, 109, 40, 50, 14, kIdOk, kAtomButton, u"OK");
  appendDialogItem(words, kWsTabStop | kBsPushButton, 163, 40, 50, 14, kIdCancel, kAtomButton, u"Cancel");
  return words;
}

std::u16string fileDialogFilter(FileDialogMode mode) {
  using namespace std::string_view_literals;
  // The `sv` suffix keeps the length, so the zeros between labels and patterns survive; a plain
  // pointer would end the text at the first one.
  if (mode == FileDialogMode::Import)
    return std::u16string(u"Tavelo presets / ZIP banks (*.sy1;*.zip)\0*.sy1;*.zip\0All files (*.*)\0*.*\0\0"sv);
  return std::u16string(u"Tavelo presets (*.sy1)\0*.sy1\0All files (*.*)\0*.*\0\0"sv);
}

std::u16string_view fileDialogDefaultExtension(FileDialogMode mode) {
  return mode == FileDialogMode::Import ? u"" : u"sy1";
}

std::u16string menuItemText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    // A single ampersand would mark the next letter as a menu shortcut, so "Drum & Bass" becomes
    // "Drum && Bass".
    if (c == u'&') out.push_back(u'&');
    out.push_back(c);
  }
  return out;
}

}  // namespace vey::dialog_forms
