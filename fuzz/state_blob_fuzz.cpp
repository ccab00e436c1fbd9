// Fuzzes the state blob reader: any bytes are refused or read into a state whose written blob reads
// back to the same state and the same bytes; a refused blob leaves the state untouched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/processor_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey;
  ProcessorState state;
  state.editorZoom = 77;
  if (!readStateBlob(data, size, state)) {
    if (state.editorZoom != 77 || !state.patch.name.empty()) __builtin_trap();
    return 0;
  }
  if (state.volume < 0 || state.volume > 127 || state.program.slot < -1 || state.program.slot > 127 ||
      !isSafeBankId(state.program.bank))
    __builtin_trap();
  const std::vector<std::uint8_t> once = writeStateBlob(state);
  ProcessorState again;
  if (!readStateBlob(once.data(), once.size(), again)) __builtin_trap();
  if (writeStateBlob(again) != once) __builtin_trap();
  return 0;
}
