// The editor's own popup menus (the main menu, the header corner's sizes and themes, the controller
// source and destination choices) as tables of ids, plus the header link's label and page. The menus
// themselves are EditorCore members (editor/menus.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vey {

enum class MainMenuCommand {
  InitPatch = 10,
  LoadPatchFile = 11,
  SavePatchFile = 12,
  MidiLearn = 13,
  AllNotesOff = 14,
  Themes = 15,
  CheckForUpdates = 16,
  ProgramChange = 17,
  InvertMouseWheel = 18,
};

// Editor sizes in percent of the 770-unit canvas, with the ids kFirstSizePresetId + index.
inline constexpr std::array<int, 7> kSizePresets = {75, 100, 125, 150, 200, 250, 300};
inline constexpr int kFirstSizePresetId = 120;
// The logical width a preset asks for: p × 770 / 100, halves away from zero.
constexpr std::int32_t sizePresetWidth(int percent) { return (percent * 770 + 50) / 100; }

// Item k of the parameter menu (submenu items included, in the order they were added) has this id + k.
inline constexpr int kParameterMenuFirstId = 2000;

// The parameters a MIDI controller can drive, in menu order.
inline constexpr std::array<int, 52> kMidiDestinationParams = {
    76, 45, 95, 2,  12, 13, 11, 5,  8,  91, 15, 16, 17, 18, 19, 20, 21, 23, 22, 25, 26, 27, 28, 29, 79, 80,
    81, 61, 62, 63, 60, 90, 35, 36, 37, 83, 98, 52, 53, 54, 55, 56, 39, 75, 92, 84, 85, 34, 43, 44, 48, 49};

// Controller source codes (the values of parameters 86 and 88).
inline constexpr std::int32_t kPitchBendSource = 0xE000;
inline constexpr std::int32_t kChannelPressureSource = 0xD000;
inline constexpr std::int32_t kControllerSource = 0xB000;  // | controller number 0..127

// The header link: the program's version label (version text and build number) with a tagline, and the
// product's page it opens.
inline constexpr std::u16string_view kHeaderLinkLabel = u"V1.1.10(20)  Tavelo on the web";
inline constexpr std::u16string_view kProjectPageUrl = u"https://vey.example/tavelo";

}  // namespace vey
