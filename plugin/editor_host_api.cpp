// The editor host API's entries: thin adapters over SynthEditorCore and the settings of the process.
#include "plugin/editor_host_api.h"

#include <algorithm>
#include <string>

#include "plugin/bank_ops.h"
#include "plugin/param_text.h"
#include "plugin/path_import.h"
#include "plugin/shared_setting.h"
#include "plugin/synth_editor_core.h"
#include "storage/data_paths.h"

namespace vey {
namespace {

using Core = SynthEditorCore*;
using i32 = std::int32_t;

// Guards the table lookup in setParamValue and the read in paramValue, so an id outside the range
// never reaches them.
bool isHostParamId(i32 id) { return id >= 0 && id <= kVolumeTextId; }
// Lets callers pass null for a text, which then counts as empty. Building a std::string from null
// would be undefined.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Keeps the text alive in the core after the call returns. All users share one buffer per core, so
// a pointer from presetFile is no longer valid after a call such as libraryFolder: callers must
// copy the text first.
const char* scratch(Core core, std::string text) {
  core->scratchText = std::move(text);
  return core->scratchText.c_str();
}

i32 paramValue(Core core, i32 id) { return isHostParamId(id) ? core->getParam(id) : 0; }
void beginParamEdit(Core core, i32 id) { core->beginEdit(id); }
// The id check comes before the row lookup. The value is then clamped to the row, so 300 for a row
// of 0..127 arrives as 127, and the core is given only values in range.
void setParamValue(Core core, i32 id, i32 value) {
  if (!isHostParamId(id)) return;
  const tv::ParamInfo& row = paramInfoOf(id);
  core->setParam(id, std::clamp(value, row.minValue, row.maxValue));
}
void endParamEdit(Core core, i32 id) { core->endEdit(id); }
// Each output pointer is optional, so a caller can ask for just one of the three numbers. The core
// is not needed because ranges do not depend on the instance.
void paramRange(Core, i32 id, i32* min, i32* max, i32* resetValue) {
  const ParamRange range = paramRangeOf(id);
  if (min != nullptr) *min = range.minValue;
  if (max != nullptr) *max = range.maxValue;
  if (resetValue != nullptr) *resetValue = range.resetValue;
}
const char* paramName(Core, i32 id) { return paramNameOf(id); }
// The label is looked up with the current effect type, so a label fetched earlier may no longer
// fit once that parameter changes.
const char* paramLabel(Core core, i32 id) { return paramLabelOf(id, core->getParam(tv::param::kEffectType)); }
const char* paramValueText(Core core, i32 id, i32 value) { return core->valueText(id, value); }

// Polls first so that pending changes are taken in before the name is read. The pointer refers to
// the core's own string and lasts only until the name changes.
const char* currentPatchName(Core core) {
  core->pollChanges();
  return core->patchName.c_str();
}
void setCurrentPatchName(Core core, const char* name) { core->renamePatch(orEmpty(name)); }
// Polls for the same reason as currentPatchName, so the count covers what that poll finds.
i32 changeCount(Core core) {
  core->pollChanges();
  return core->changeCounter;
}
const char* currentPatchText(Core core) { return core->patchText(); }
// A null path fails here, before the core is asked to read anything.
bool loadPatchFile(Core core, const char* path) { return path != nullptr && core->readPatchFile(path); }
bool savePatchFile(Core core, const char* path) { return path != nullptr && core->writePatchFile(path); }

// The listing has its own buffer, so the calls that use scratch do not overwrite it. The next
// libraryJson call does.
const char* libraryJson(Core core) {
  core->libraryListingText = core->library.toJson();
  return core->libraryListingText.c_str();
}
void scanLibrary(Core core) { core->library.scanNow(); }
void startLibraryScan(Core core) { core->library.startRescan(); }
i32 pollLibrary(Core core) { return core->pollLibrary(); }
bool isLibraryScanning(Core core) { return core->library.isScanning(); }
const char* takeLibraryNotice(Core core) { return scratch(core, core->library.takeImportNotice()); }
const char* libraryFolder(Core core) { return scratch(core, pathText(core->library.root)); }

// The bank and slot operations.
bool loadPreset(Core core, i32 bank, i32 slot) { return vey::loadPreset(*core, bank, slot); }
// The vey:: prefix reaches the operation outside this unnamed namespace. Without it, the lookup
// would start with the adapter of the same name. The other bank adapters do the same.
bool savePreset(Core core, i32 bank, i32 slot, const char* name) {
  return vey::savePreset(*core, bank, slot, orEmpty(name));
}
const char* presetFile(Core core, i32 bank, i32 slot) { return scratch(core, slotFile(core->library, bank, slot)); }
i32 createBank(Core core, const char* name) { return vey::createBank(core->library, orEmpty(name)); }
bool swapPresets(Core core, i32 bank, i32 a, i32 b) { return vey::swapPresets(*core, bank, a, b); }
i32 copyPreset(Core core, i32 srcBank, i32 srcSlot, i32 dstBank) {
  return vey::copyPreset(*core, srcBank, srcSlot, dstBank);
}
i32 deleteBank(Core core, i32 bank) { return vey::deleteBank(*core, bank); }
// A null folder gives an empty text and exports nothing.
const char* exportBank(Core core, i32 bank, const char* folder) {
  if (folder == nullptr) return scratch(core, {});
  return scratch(core, vey::exportBank(core->library, bank, pathFromText(folder)));
}
const char* importPaths(Core core, const char* lines) { return vey::importPaths(*core, orEmpty(lines)); }
// Reports where the current program sits in the library, as a bank index and a slot. Both outputs
// start at -1, so the early return for a program without a slot leaves a clear "none".
void currentPreset(Core core, i32* bank, i32* slot) {
  core->pollChanges();
  if (bank != nullptr) *bank = -1;
  if (slot != nullptr) *slot = -1;
  if (core->currentProgram.slot < 0) return;
  Library& library = core->library;
  // The bank can be found only in a loaded catalog, so the first call may have to scan the library
  // before it returns.
  if (!library.loaded) library.scanNow();
  const i32 index = library.catalog.findBank(library.root, core->currentProgram.bank);
  if (bank != nullptr) *bank = index;
  // The slot is given only along with a known bank. For slot 5 in the bank at index 2 the caller
  // gets 2 and 5, but if that bank is not in the catalog it gets -1 and -1.
  if (index >= 0 && slot != nullptr) *slot = core->currentProgram.slot;
}

i32 paramMidiCc(Core core, i32 id) { return id >= 0 && id < tv::kParamCount ? core->getMidiLearn(id) : 0; }
void setParamMidiCc(Core core, i32 id, i32 cc) { core->setMidiLearn(id, cc); }
i32 lastMidiCc(Core core) { return core->getLastCc(); }
void initPatch(Core core) { core->applyInitPatch(); }
std::uint64_t voiceActivity(Core core) { return core->getVoiceBits(); }
void allNotesOff(Core core) { core->sendAllNotesOff(); }
const char* instanceTheme(Core core) { return core->theme.c_str(); }
void setInstanceTheme(Core core, const char* json) { core->setInstanceTheme(orEmpty(json)); }
bool programChangeEnabled(Core core) { return core->getProgramChangeOn(); }
// The flag is an integer, and any value other than 0 switches it on.
void setProgramChangeEnabled(Core core, i32 on) { core->setProgramChangeOn(on != 0); }
// Ignores the core: the wheel setting belongs to the process, so every instance in it shares the
// same value.
bool mouseWheelInverted(Core) { return mouseWheelSetting().value(); }
void setMouseWheelInverted(Core, i32 on) { mouseWheelSetting().store(on != 0); }
i32 instanceEditorZoom(Core core) { return core->editorZoom; }
// Negative values become 0 before the comparison, so -3 while the zoom is already 0 sends nothing.
// A real change is stored in the core first and then sent to the processor.
void setInstanceEditorZoom(Core core, i32 zoom) {
  const i32 z = std::max(zoom, 0);
  if (z == core->editorZoom) return;
  core->editorZoom = z;
  core->sendEditorZoom(z);
}

}  // namespace

// Fills the table of functions through which the editor reaches one core. A null core gives the
// default table with no entries set here. The table holds a plain pointer and does not own the
// core, so the core must outlive it.
EditorHostApi makeEditorHostApi(SynthEditorCore* core) {
  EditorHostApi api;
  if (core == nullptr) return api;
  // By name, so no two entries of one signature can trade places.
  api.context = core;
  api.paramValue = paramValue;
  api.beginParamEdit = beginParamEdit;
  api.setParamValue = setParamValue;
  api.endParamEdit = endParamEdit;
  api.paramRange = paramRange;
  api.paramName = paramName;
  api.paramLabel = paramLabel;
  api.paramValueText = paramValueText;
  api.currentPatchName = currentPatchName;
  api.setCurrentPatchName = setCurrentPatchName;
  api.changeCount = changeCount;
  api.currentPatchText = currentPatchText;
  api.loadPatchFile = loadPatchFile;
  api.savePatchFile = savePatchFile;
  api.libraryJson = libraryJson;
  api.scanLibrary = scanLibrary;
  api.startLibraryScan = startLibraryScan;
  api.pollLibrary = pollLibrary;
  api.isLibraryScanning = isLibraryScanning;
  api.takeLibraryNotice = takeLibraryNotice;
  api.libraryFolder = libraryFolder;
  // The bank operations exist under the same names in vey, with other parameter types. The type of
  // the table's entry selects the adapter that takes a core pointer, so a changed adapter
  // signature must be matched in EditorHostApi.
  api.loadPreset = loadPreset;
  api.savePreset = savePreset;
  api.presetFile = presetFile;
  api.createBank = createBank;
  api.swapPresets = swapPresets;
  api.copyPreset = copyPreset;
  api.deleteBank = deleteBank;
  api.exportBank = exportBank;
  api.importPaths = importPaths;
  api.paramMidiCc = paramMidiCc;
  api.setParamMidiCc = setParamMidiCc;
  api.lastMidiCc = lastMidiCc;
  api.initPatch = initPatch;
  api.voiceActivity = voiceActivity;
  api.currentPreset = currentPreset;
  api.allNotesOff = allNotesOff;
  api.instanceTheme = instanceTheme;
  api.setInstanceTheme = setInstanceTheme;
  api.programChangeEnabled = programChangeEnabled;
  api.setProgramChangeEnabled = setProgramChangeEnabled;
  api.mouseWheelInverted = mouseWheelInverted;
  api.setMouseWheelInverted = setMouseWheelInverted;
  api.instanceEditorZoom = instanceEditorZoom;
  api.setInstanceEditorZoom = setInstanceEditorZoom;
  return api;
}

}  // namespace vey
