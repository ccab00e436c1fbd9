// EditorHostApi: everything the editor may ask of the model, as one context pointer and 45 plain
// functions that take it first. The editor never touches the controller's objects; it tests each
// entry for null before a call (an editor made without a controller has a table of nulls).
//
// The order is the interface: an entry's number is its position, and nothing is ever inserted or
// moved. Conventions:
// - every entry runs on the host's user-interface thread;
// - text in and out is UTF-8; a null text argument counts as empty, except in loadPatchFile,
//   savePatchFile and exportBank, where it fails (false, false, empty text);
// - returned text is borrowed from the model, never freed by the caller:
//     paramName, paramLabel                      static text, valid for ever;
//     currentPatchName, instanceTheme            the name or theme member, valid until it changes
//                                                 (a load, a rename, a restored state);
//     libraryJson                                valid until the next libraryJson;
//     paramValueText, currentPatchText, takeLibraryNotice, libraryFolder, presetFile, exportBank,
//     importPaths                                ONE shared scratch text: valid only until the next
//                                                 call of any of these seven, so copy it at once;
// - bool results are 0 or 1; parameter ids are 0..98 for the patch, 99 for the volume.
#pragma once

#include <cstdint>

namespace vey {

class SynthEditorCore;

struct EditorHostApi {
  using Core = SynthEditorCore*;

  Core context = nullptr;
  std::int32_t (*paramValue)(Core, std::int32_t id) = nullptr;                                         // 0
  void (*beginParamEdit)(Core, std::int32_t id) = nullptr;                                             // 1
  void (*setParamValue)(Core, std::int32_t id, std::int32_t value) = nullptr;                          // 2
  void (*endParamEdit)(Core, std::int32_t id) = nullptr;                                               // 3
  void (*paramRange)(Core, std::int32_t id, std::int32_t* min, std::int32_t* max,
                     std::int32_t* resetValue) = nullptr;                                              // 4
  const char* (*paramName)(Core, std::int32_t id) = nullptr;                                           // 5
  const char* (*paramLabel)(Core, std::int32_t id) = nullptr;                                          // 6
  const char* (*paramValueText)(Core, std::int32_t id, std::int32_t value) = nullptr;                  // 7
  const char* (*currentPatchName)(Core) = nullptr;                                                     // 8
  void (*setCurrentPatchName)(Core, const char* name) = nullptr;                                       // 9
  std::int32_t (*changeCount)(Core) = nullptr;                                                         // 10
  const char* (*currentPatchText)(Core) = nullptr;                                                     // 11
  bool (*loadPatchFile)(Core, const char* path) = nullptr;                                             // 12
  bool (*savePatchFile)(Core, const char* path) = nullptr;                                             // 13
  const char* (*libraryJson)(Core) = nullptr;                                                          // 14
  void (*scanLibrary)(Core) = nullptr;                                                                 // 15
  void (*startLibraryScan)(Core) = nullptr;                                                            // 16
  std::int32_t (*pollLibrary)(Core) = nullptr;                                                         // 17 generation
  bool (*isLibraryScanning)(Core) = nullptr;                                                           // 18
  const char* (*takeLibraryNotice)(Core) = nullptr;                                                    // 19
  const char* (*libraryFolder)(Core) = nullptr;                                                        // 20
  bool (*loadPreset)(Core, std::int32_t bank, std::int32_t slot) = nullptr;                            // 21
  bool (*savePreset)(Core, std::int32_t bank, std::int32_t slot, const char* name) = nullptr;          // 22
  const char* (*presetFile)(Core, std::int32_t bank, std::int32_t slot) = nullptr;                     // 23
  std::int32_t (*createBank)(Core, const char* name) = nullptr;                                        // 24 index, -1
  bool (*swapPresets)(Core, std::int32_t bank, std::int32_t slotA, std::int32_t slotB) = nullptr;      // 25
  std::int32_t (*copyPreset)(Core, std::int32_t srcBank, std::int32_t srcSlot,
                             std::int32_t dstBank) = nullptr;                                          // 26 slot, -1, -2
  std::int32_t (*deleteBank)(Core, std::int32_t bank) = nullptr;                                       // 27 0, 1, 2
  const char* (*exportBank)(Core, std::int32_t bank, const char* folder) = nullptr;                    // 28
  const char* (*importPaths)(Core, const char* lines) = nullptr;                                       // 29
  std::int32_t (*paramMidiCc)(Core, std::int32_t id) = nullptr;                                        // 30
  void (*setParamMidiCc)(Core, std::int32_t id, std::int32_t cc) = nullptr;                            // 31
  std::int32_t (*lastMidiCc)(Core) = nullptr;                                                          // 32
  void (*initPatch)(Core) = nullptr;                                                                   // 33
  std::uint64_t (*voiceActivity)(Core) = nullptr;                                                      // 34
  void (*currentPreset)(Core, std::int32_t* bank, std::int32_t* slot) = nullptr;                       // 35
  void (*allNotesOff)(Core) = nullptr;                                                                 // 36
  const char* (*instanceTheme)(Core) = nullptr;                                                        // 37
  void (*setInstanceTheme)(Core, const char* json) = nullptr;                                          // 38
  bool (*programChangeEnabled)(Core) = nullptr;                                                        // 39
  void (*setProgramChangeEnabled)(Core, std::int32_t on) = nullptr;                                    // 40
  bool (*mouseWheelInverted)(Core) = nullptr;                                                          // 41
  void (*setMouseWheelInverted)(Core, std::int32_t on) = nullptr;                                      // 42
  std::int32_t (*instanceEditorZoom)(Core) = nullptr;                                                  // 43
  void (*setInstanceEditorZoom)(Core, std::int32_t zoom) = nullptr;                                    // 44
};

inline constexpr int kEditorHostApiEntries = 45;

// The table over a model, every entry filled; with a null core every entry stays null.
EditorHostApi makeEditorHostApi(SynthEditorCore* core);

}  // namespace vey
