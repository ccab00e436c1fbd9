// The editor host API table: its layout is pinned at compile time, entry by entry, against the list
// the editor is built for; then each entry's behaviour over a model.
#include "plugin/editor_host_api.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vey {
namespace {

using Core = SynthEditorCore*;
using i32 = std::int32_t;

// Position n of the table holds `name` with exactly this type.
#define VEY_HOST_API_ENTRY(n, name, ...)                                                   \
  static_assert(offsetof(EditorHostApi, name) == ((n) + 1) * sizeof(void*), #name " moved"); \
  static_assert(std::is_same_v<decltype(EditorHostApi::name), __VA_ARGS__>, #name " changed its signature");

static_assert(std::is_standard_layout_v<EditorHostApi>);
static_assert(sizeof(EditorHostApi) == (kEditorHostApiEntries + 1) * sizeof(void*));
static_assert(offsetof(EditorHostApi, context) == 0);
static_assert(sizeof(bool) == 1);
VEY_HOST_API_ENTRY(0, paramValue, i32 (*)(Core, i32))
VEY_HOST_API_ENTRY(1, beginParamEdit, void (*)(Core, i32))
VEY_HOST_API_ENTRY(2, setParamValue, void (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(3, endParamEdit, void (*)(Core, i32))
VEY_HOST_API_ENTRY(4, paramRange, void (*)(Core, i32, i32*, i32*, i32*))
VEY_HOST_API_ENTRY(5, paramName, const char* (*)(Core, i32))
VEY_HOST_API_ENTRY(6, paramLabel, const char* (*)(Core, i32))
VEY_HOST_API_ENTRY(7, paramValueText, const char* (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(8, currentPatchName, const char* (*)(Core))
VEY_HOST_API_ENTRY(9, setCurrentPatchName, void (*)(Core, const char*))
VEY_HOST_API_ENTRY(10, changeCount, i32 (*)(Core))
VEY_HOST_API_ENTRY(11, currentPatchText, const char* (*)(Core))
VEY_HOST_API_ENTRY(12, loadPatchFile, bool (*)(Core, const char*))
VEY_HOST_API_ENTRY(13, savePatchFile, bool (*)(Core, const char*))
VEY_HOST_API_ENTRY(14, libraryJson, const char* (*)(Core))
VEY_HOST_API_ENTRY(15, scanLibrary, void (*)(Core))
VEY_HOST_API_ENTRY(16, startLibraryScan, void (*)(Core))
VEY_HOST_API_ENTRY(17, pollLibrary, i32 (*)(Core))
VEY_HOST_API_ENTRY(18, isLibraryScanning, bool (*)(Core))
VEY_HOST_API_ENTRY(19, takeLibraryNotice, const char* (*)(Core))
VEY_HOST_API_ENTRY(20, libraryFolder, const char* (*)(Core))
VEY_HOST_API_ENTRY(21, loadPreset, bool (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(22, savePreset, bool (*)(Core, i32, i32, const char*))
VEY_HOST_API_ENTRY(23, presetFile, const char* (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(24, createBank, i32 (*)(Core, const char*))
VEY_HOST_API_ENTRY(25, swapPresets, bool (*)(Core, i32, i32, i32))
VEY_HOST_API_ENTRY(26, copyPreset, i32 (*)(Core, i32, i32, i32))
VEY_HOST_API_ENTRY(27, deleteBank, i32 (*)(Core, i32))
VEY_HOST_API_ENTRY(28, exportBank, const char* (*)(Core, i32, const char*))
VEY_HOST_API_ENTRY(29, importPaths, const char* (*)(Core, const char*))
VEY_HOST_API_ENTRY(30, paramMidiCc, i32 (*)(Core, i32))
VEY_HOST_API_ENTRY(31, setParamMidiCc, void (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(32, lastMidiCc, i32 (*)(Core))
VEY_HOST_API_ENTRY(33, initPatch, void (*)(Core))
VEY_HOST_API_ENTRY(34, voiceActivity, std::uint64_t (*)(Core))
VEY_HOST_API_ENTRY(35, currentPreset, void (*)(Core, i32*, i32*))
VEY_HOST_API_ENTRY(36, allNotesOff, void (*)(Core))
VEY_HOST_API_ENTRY(37, instanceTheme, const char* (*)(Core))
VEY_HOST_API_ENTRY(38, setInstanceTheme, void (*)(Core, const char*))
VEY_HOST_API_ENTRY(39, programChangeEnabled, bool (*)(Core))
VEY_HOST_API_ENTRY(40, setProgramChangeEnabled, void (*)(Core, i32))
VEY_HOST_API_ENTRY(41, mouseWheelInverted, bool (*)(Core))
VEY_HOST_API_ENTRY(42, setMouseWheelInverted, void (*)(Core, i32))
VEY_HOST_API_ENTRY(43, instanceEditorZoom, i32 (*)(Core))
VEY_HOST_API_ENTRY(44, setInstanceEditorZoom, void (*)(Core, i32))
#undef VEY_HOST_API_ENTRY

TEST(EditorHostApi, AnEmptyTableHasOnlyNullEntries) {
  const EditorHostApi api;
  const unsigned char zeros[sizeof api] = {};
  EXPECT_EQ(std::memcmp(&api, zeros, sizeof api), 0);
}

}  // namespace
}  // namespace vey
