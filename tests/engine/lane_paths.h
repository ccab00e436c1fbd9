// The lane paths this processor runs, a scope that renders through one of them, and renderVoice
// for one voice through the lane renderer of the path in use.
#pragma once

#include <vector>

#include "engine/voice/lanes.h"

namespace vey::tv::test {

inline std::vector<LanePath> runnableLanePaths() {
  std::vector<LanePath> paths;
  for (LanePath p : kLanePaths)
    if (lanePathRuns(p)) paths.push_back(p);
  return paths;
}

class UseLanePath {
 public:
  explicit UseLanePath(LanePath path) : saved_(lanePath()) { setLanePath(path); }
  ~UseLanePath() { setLanePath(saved_); }
  UseLanePath(const UseLanePath&) = delete;
  UseLanePath& operator=(const UseLanePath&) = delete;

 private:
  LanePath saved_;
};

inline void renderVoiceLaned(Voice& voice, float* left, float* right, std::int32_t frames, std::uint64_t position,
                             std::uint64_t blockLength, const std::int32_t* params, double bendSemitones,
                             const LfoBuffers& lfoBuffers, const LfoPitchSteps& lfoPitchSteps, CutoffRamp ramp,
                             double ampGain) {
  Voice* one = &voice;
  renderVoices(&one, 1, left, right, frames, position, blockLength, params, bendSemitones, lfoBuffers, lfoPitchSteps,
               ramp, ampGain);
}

}  // namespace vey::tv::test
