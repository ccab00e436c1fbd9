// Processor start-up state: fills the start-up record of a new processor from the user's data
// files (learned controllers, the program-change switch and the library's first program).
#include "plugin/processor.h"

#include "plugin/path_import.h"
#include "storage/bank_catalog.h"
#include "storage/data_paths.h"
#include "storage/midi_mappings.h"
#include "storage/settings.h"

namespace vey {

void VeyTaveloProcessor::loadStartupState(ProcessorStartupRecord& record) noexcept {
  // Runs inside the host's call that creates the instance: nothing may escape, and a failure at any
  // step leaves the fields it would have filled as prepared.
  try {
    const DataPaths paths = getDataPaths();
    MidiLearnMap learned{};
    loadMidiMappings(paths.dataRoot, learned);
    record.learned = learned;
    const auto programChange = readSetting(paths.dataRoot, kSettingProgramChange);
    record.programChangeOn = programChange && *programChange == "true";

    Patch patch;
    patch.name = record.name;
    patch.color = record.color;
    patch.values = record.values;
    ProgramLocation location = record.location;
    prepareLibraryAndFindInitialProgram(paths.presetsRoot, factoryBankFolder(), patch, location);
    record.name = std::move(patch.name);
    record.color = std::move(patch.color);
    record.values = patch.values;
    record.location = std::move(location);
  } catch (...) {
  }
}

}  // namespace vey
