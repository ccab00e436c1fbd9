// "midi_mappings.json": the MIDI-learn map, one controller number (0 none, 1..119) per patch parameter.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/param_table.h"

namespace vey {

using MidiLearnMap = std::array<std::int32_t, tv::kParamCount>;

inline constexpr std::int32_t kMaxLearnedController = 119;
inline constexpr std::int32_t kMaxLearnableRange = 4096;

// Only parameters with a range of at most 4096 take part (never the four controller-assignment rows).
bool isMidiLearnable(int paramIndex);

void parseMidiMappings(std::string_view text, MidiLearnMap& out);
std::string formatMidiMappings(const MidiLearnMap& map);

// All zeros when the file is missing, unreadable, oversized or there is no data root.
void loadMidiMappings(const std::filesystem::path& dataRoot, MidiLearnMap& out);
void loadMidiMappings(MidiLearnMap& out);

// Sets one learnable parameter's controller (0 clears it) in the file as it is now, under the file's lock,
// so what other instances saved since this one read the file stays. Creates the data root if needed and
// replaces the file atomically; false on any failure (an unreadable file among them), old file intact.
bool saveMidiMapping(const std::filesystem::path& dataRoot, int paramIndex, std::int32_t cc);

}  // namespace vey
