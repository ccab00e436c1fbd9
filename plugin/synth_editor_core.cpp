// SynthEditorCore: the current patch, the settings it writes and the program selection.
#include "plugin/synth_editor_core.h"

#include <chrono>

#include "plugin/preset_index.h"
#include "storage/data_paths.h"
#include "storage/settings.h"

namespace vey {

SynthEditorCore::~SynthEditorCore() = default;

void SynthEditorCore::setCurrentPatchInfo(const std::string& name, const std::string& color,
                                          const ProgramLocation& location) {
  patchName = name;
  patchColor = color;
  currentProgram = location;
  ++changeCounter;
  syncProgramBank();
}

bool SynthEditorCore::saveMidiMapping(std::int32_t id, std::int32_t cc) {
  return vey::saveMidiMapping(getDataPaths().dataRoot, id, cc);
}

bool SynthEditorCore::saveProgramChangeSetting(bool on) {
  return writeSetting(getDataPaths().dataRoot, kSettingProgramChange, on ? "true" : "false");
}

void SynthEditorCore::initLibrary(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder,
                                  std::string_view buildText) {
  library.setPaths(presetsRoot, factoryFolder, buildText);
  library.recycle = moveToRecycleBin;
  // The cached catalog, so banks and the program bank are there before the first scan ends.
  std::vector<Bank> banks;
  if (readPresetIndex(getDataPaths(), library.root, library.factoryFolder, banks)) {
    library.adoptIndexedBanks(std::move(banks));
    indexedGeneration = library.generation;
  }
}

void SynthEditorCore::selectProgram(const ProgramLocation& location) {
  if (currentProgram == location)
    return;
  currentProgram = location;
  sendProgram(location);
  syncProgramBank();
}

void SynthEditorCore::syncProgramBank() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  sync(currentProgram, library, [this](const ProgramBankBlock& block) { return sendProgramBank(block); },
       static_cast<std::int64_t>(now.count()));
}

std::int32_t SynthEditorCore::pollLibrary() {
  library.collectRescan();
  if (library.generation > 0 && library.generation != indexedGeneration) {
    // Set first: a failed write is tried again only after the next change.
    indexedGeneration = library.generation;
    writePresetIndex(getDataPaths().dataRoot, library.root, library.factoryFolder, library.catalog.banks);
  }
  syncProgramBank();
  return library.generation;
}

void SynthEditorCore::onProgramChanged(int program) {
  if (program < 0 || program >= kProgramCount || !bankKnown)
    return;
  const auto slot = static_cast<std::size_t>(program);
  if (programBank.used[slot] != 1)
    return;
  patchColor = programBank.patches[slot].color;
  patchName = programBank.patches[slot].name;
  sendPatchName(patchName);
  // The processor played the bank it was sent, which may not be the one chosen since.
  selectProgram(ProgramLocation{sentBankId, program});
  ++changeCounter;
}

}  // namespace vey
