// Fuzzes the MIDI-learn reader: every number it assigns is 1..119 on a parameter that takes part, and
// writing what it read and reading that again gives the same map.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/midi_mappings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey;
  MidiLearnMap map;
  map.fill(-1);
  parseMidiMappings(std::string_view(reinterpret_cast<const char*>(data), size), map);
  for (int p = 0; p < tv::kParamCount; ++p) {
    const std::int32_t cc = map[static_cast<std::size_t>(p)];
    if (cc == 0) continue;
    if (cc < 1 || cc > kMaxLearnedController || !isMidiLearnable(p)) __builtin_trap();
  }
  MidiLearnMap back;
  parseMidiMappings(formatMidiMappings(map), back);
  if (back != map) __builtin_trap();
  return 0;
}
