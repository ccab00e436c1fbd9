// SynthEditorCore: the current patch, the settings it writes and the program selection.
#include "plugin/synth_editor_core.h"

#include <cstdio>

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

bool SynthEditorCore::saveMidiMappings(const MidiLearnMap& table) {
  return vey::saveMidiMappings(getDataPaths().dataRoot, table);
}

bool SynthEditorCore::saveProgramChangeSetting(bool on) {
  return writeSetting(getDataPaths().dataRoot, kSettingProgramChange, on ? "true" : "false");
}

void SynthEditorCore::initLibrary(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder,
                                  std::string_view buildText) {
  // The library model takes its paths, installs the starter banks and reads the cached preset index here.
  (void)presetsRoot;
  (void)factoryFolder;
  (void)buildText;
}

void SynthEditorCore::selectProgram(const ProgramLocation& location) {
  if (currentProgram == location)
    return;
  currentProgram = location;
  sendProgram(location);
  syncProgramBank();
}

void SynthEditorCore::syncProgramBank() {
  // Which bank the processor is to hold. Loading that bank from the library and sending it joins
  // here with the library model; until then the processor keeps the empty bank it starts with.
  if (currentProgram.slot >= 0) {
    bankToSend = currentProgram.bank;
    bankKnown = true;
  }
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
