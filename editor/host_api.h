// The table through which the editor reaches the model: one context and 45 plain functions in their fixed
// order. The editor fills it from its controller, or leaves every entry null, and tests each entry before
// calling it. Text crossing it is UTF-8 and stays owned by the model until the next call of its kind.
#pragma once

#include <cstdint>

namespace vey {

struct EditorHostApi {
  void* context = nullptr;
  int (*paramValue)(void*, int id) = nullptr;
  void (*beginParamEdit)(void*, int id) = nullptr;
  void (*setParamValue)(void*, int id, int value) = nullptr;
  void (*endParamEdit)(void*, int id) = nullptr;
  void (*paramRange)(void*, int id, int* min, int* max, int* resetValue) = nullptr;
  const char* (*paramName)(void*, int id) = nullptr;
  const char* (*paramLabel)(void*, int id) = nullptr;
  const char* (*paramValueText)(void*, int id, int value) = nullptr;
  const char* (*currentPatchName)(void*) = nullptr;
  void (*setCurrentPatchName)(void*, const char* name) = nullptr;
  int (*changeCount)(void*) = nullptr;
  const char* (*currentPatchText)(void*) = nullptr;
  bool (*loadPatchFile)(void*, const char* path) = nullptr;
  bool (*savePatchFile)(void*, const char* path) = nullptr;
  const char* (*libraryJson)(void*) = nullptr;
  void (*scanLibrary)(void*) = nullptr;
  void (*startLibraryScan)(void*) = nullptr;
  int (*pollLibrary)(void*) = nullptr;
  bool (*isLibraryScanning)(void*) = nullptr;
  const char* (*takeLibraryNotice)(void*) = nullptr;
  const char* (*libraryFolder)(void*) = nullptr;
  bool (*loadPreset)(void*, int bank, int slot) = nullptr;
  bool (*savePreset)(void*, int bank, int slot, const char* name) = nullptr;
  const char* (*presetFile)(void*, int bank, int slot) = nullptr;
  int (*createBank)(void*, const char* name) = nullptr;
  bool (*swapPresets)(void*, int bank, int slotA, int slotB) = nullptr;
  int (*copyPreset)(void*, int srcBank, int srcSlot, int dstBank) = nullptr;
  int (*deleteBank)(void*, int bank) = nullptr;
  const char* (*exportBank)(void*, int bank, const char* folder) = nullptr;
  const char* (*importPaths)(void*, const char* lines) = nullptr;
  int (*paramMidiCc)(void*, int id) = nullptr;
  void (*setParamMidiCc)(void*, int id, int cc) = nullptr;
  int (*lastMidiCc)(void*) = nullptr;
  void (*initPatch)(void*) = nullptr;
  std::uint64_t (*voiceActivity)(void*) = nullptr;
  void (*currentPreset)(void*, int* bank, int* slot) = nullptr;
  void (*allNotesOff)(void*) = nullptr;
  const char* (*instanceTheme)(void*) = nullptr;
  void (*setInstanceTheme)(void*, const char* json) = nullptr;
  bool (*programChangeEnabled)(void*) = nullptr;
  void (*setProgramChangeEnabled)(void*, int on) = nullptr;
  bool (*mouseWheelInverted)(void*) = nullptr;
  void (*setMouseWheelInverted)(void*, int on) = nullptr;
  int (*instanceEditorZoom)(void*) = nullptr;
  void (*setInstanceEditorZoom)(void*, int zoom) = nullptr;
};

}  // namespace vey
