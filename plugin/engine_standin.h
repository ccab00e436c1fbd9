// A silent engine with the processor-facing surface of tv::Engine, used until the real engine is
// part of the build. It keeps the parameter and key state so the plug-in layer behaves the same.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/param_table.h"

namespace vey::tv {

// Renders silence while keeping the state that a caller reads or writes directly: parameters,
// controllers, key flags and a running frame position. The constructor loads the table defaults
// through setParameter, so rawParams is in range from the start. reset clears the performance
// state only; parameters, sample rate and block position survive it.
struct Engine {
  Engine() {
    for (int i = 0; i < kParamCount; ++i)
      setParameter(i, ParamTable[static_cast<std::size_t>(i)].defaultValue);
  }
  // NaN fails the comparison too, so it falls back to 44100 just as zero and negative rates do.
  void setSampleRate(double rate) { sampleRate = rate > 0 ? rate : 44100.0; }
  void reset() {
    pitchBend = channelPressure = 0;
    controllers.fill(0);
    sustainPedal = 0;
    std::fill(std::begin(keyHeld), std::end(keyHeld), 0);
    std::fill(std::begin(keySustained), std::end(keySustained), 0);
  }
  // An id outside the table is ignored, while a value outside the row's range is pulled to the
  // nearer end and stored.
  void setParameter(int id, int value) {
    if (id < 0 || id >= kParamCount)
      return;
    const ParamInfo& row = ParamTable[static_cast<std::size_t>(id)];
    rawParams[static_cast<std::size_t>(id)] = std::clamp(value, row.minValue, row.maxValue);
  }
  // The mask keeps the index inside the 128 entries: controller 130 lands on 2.
  void controlChange(int controller, int value) { controllers[static_cast<std::size_t>(controller & 127)] = std::clamp(value, 0, 127); }
  void noteOn(int note, int velocity) {
    if (velocity <= 0)
      return;
    keyHeld[note & 127] = 1;
  }
  void noteOff(int) {}
  void allNotesOff(bool) {}
  void flushPendingNotes() {}
  void applyControllerAssignments() {}
  void beginPatchTransition() {}
  void render(float* left, float* right, int frames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    blockPosition += static_cast<std::uint64_t>(frames);
  }
  std::uint64_t voiceActivityBits() const { return 0; }

  std::array<std::int32_t, kParamCount> rawParams{};
  std::array<std::int32_t, 128> controllers{};
  double sampleRate = 44100.0;
  double tempo = 120.0;
  std::int32_t pitchBend = 0;
  std::int32_t channelPressure = 0;
  double masterGainTarget = 1.0;
  std::uint64_t blockPosition = 0;
  std::uint64_t blockLength = 0;
  std::uint8_t sustainPedal = 0;
  std::uint8_t keyHeld[128]{};
  std::uint8_t keySustained[128]{};
};

inline const float* volumeGainTableData() { return nullptr; }

}  // namespace vey::tv
