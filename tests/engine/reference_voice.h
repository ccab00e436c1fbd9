// Shared by the renderer tests' slow per-frame references: the end-of-voice rule.
#pragma once

#include <cstdint>

#include "engine/voice.h"

namespace vey::tv::test {

// After its amplitude envelope goes idle a voice keeps a tail up to the next 256-frame grid point of
// the host block, or the block's end. Returns false when the voice stops after frame `pos`.
inline bool referenceKeepsSounding(Voice& v, std::uint64_t pos, std::uint64_t blockLength) {
  if (v.ampEnv.state != EnvelopeState::Idle) {
    v.tail = false;
    return true;
  }
  if ((pos + 1) >= blockLength || (pos + 1) % 256 == 0) {
    v.tail = false;
    return false;
  }
  v.tail = true;
  return true;
}

}  // namespace vey::tv::test
