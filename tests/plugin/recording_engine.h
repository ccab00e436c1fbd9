// A stand-in for tv::Engine that records every call the block loop makes, with the frame
// position at which it came, so tests can check the exact order of renders, notes and changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/param_table.h"

namespace vey::test {

struct RecordingEngine {
  struct Call {
    std::string_view what;  // "render", "setParameter", "noteOn", "noteOff", "controlChange", ...
    int a = 0;
    int b = 0;
    std::uint64_t at = 0;  // frames rendered in the block before the call
    bool operator==(const Call&) const = default;
  };

  void render(float* left, float* right, int frames) {
    log.push_back({"render", static_cast<int>(blockPosition), frames, blockPosition});
    std::fill(left, left + frames, 0.25f);
    std::fill(right, right + frames, -0.25f);
    blockPosition += static_cast<std::uint64_t>(frames);
  }
  void setParameter(int id, int value) { log.push_back({"setParameter", id, value, blockPosition}); }
  void controlChange(int controller, int value) { log.push_back({"controlChange", controller, value, blockPosition}); }
  void noteOn(int note, int velocity) { log.push_back({"noteOn", note & 0x7F, velocity, blockPosition}); }
  void noteOff(int note) { log.push_back({"noteOff", note, 0, blockPosition}); }
  void allNotesOff(bool soundOff) { log.push_back({"allNotesOff", soundOff ? 1 : 0, 0, blockPosition}); }
  void flushPendingNotes() { ++flushes; }
  void applyControllerAssignments() { log.push_back({"applyControllerAssignments", pitchBend, channelPressure, blockPosition}); }
  void beginPatchTransition() { log.push_back({"beginPatchTransition", 0, 0, blockPosition}); }
  std::uint64_t voiceActivityBits() const { return voiceBits; }

  // Calls of one kind only, in order.
  std::vector<Call> calls(std::string_view what) const {
    std::vector<Call> out;
    for (const Call& c : log)
      if (c.what == what)
        out.push_back(c);
    return out;
  }

  std::vector<Call> log;
  int flushes = 0;
  std::uint64_t voiceBits = 0;

  double tempo = 120.0;
  double songPosition = 0.0;
  std::uint8_t playing = 0;
  std::int32_t pitchBend = 0;
  std::int32_t channelPressure = 0;
  double masterGainTarget = 1.0;
  std::uint64_t blockPosition = 0;
  std::uint64_t blockLength = 0;
  std::uint8_t sustainPedal = 0;
  std::uint8_t keyHeld[128]{};
  std::uint8_t keySustained[128]{};
};

}  // namespace vey::test
