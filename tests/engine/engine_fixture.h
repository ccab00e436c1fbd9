// Engines for tests live on the heap: the object is far too large for a test thread's stack.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace vey::tv::test {

inline std::unique_ptr<Engine> makeEngine() { return std::make_unique<Engine>(); }

// Places internal state where a case starts (an LFO phase, a stale buffer, a frame of the call),
// so a test need not play its way there. Reads go through the engine's own views.
struct EngineProbe {
  static Lfo& lfo(Engine& e, int k) { return e.lfos_[k]; }
  static LfoAmpSmoother& lfoAmp(Engine& e, int k) { return e.smoothers_.lfoAmp(k); }
  static std::array<float, kMaxRenderFrames>& lfoPanGains(Engine& e, int channel) { return e.lfoPanGains_[channel]; }
  static Chorus& chorus(Engine& e) { return e.chorus_; }
  static TempoDelay& tempoDelay(Engine& e) { return e.tempoDelay_; }
  static void setClockOffset(Engine& e, std::uint64_t frame) { e.clockOffset_ = frame; }
};

}  // namespace vey::tv::test
