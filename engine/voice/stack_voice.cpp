// The detune stack inside a renderer call.
#include "engine/voice/stack_voice.h"

#include "engine/param_table.h"

namespace vey::tv {

namespace {

// sub_shape & 3 to the plane its stack reads: triangle, saw, pulse (0, the sine, reads `sine`).
constexpr std::int32_t SubPlaneTable[4] = {0, 1, 0, 2};

}  // namespace

StackTables stackTablesFor(const WaveTableSet& tables, const OscCall& osc, const std::int32_t* params) {
  StackTables t{};
  const std::int32_t shape = params[param::kOsc1Shape];
  // The sine is a single table without rows. Shape 3 reads the triangle plane and every other
  // nonzero shape the saw plane.
  if (shape == 0) t.main = tables.sine.data();
  else t.main = tables.plane(shape == 3 ? kPlaneTriangle : kPlaneSaw, osc.osc1Row);
  // The mask keeps the table index in 0..3: a value of 5 becomes 1 and reads the saw.
  const std::int32_t q = params[param::kSubShape] & 3;
  t.sub = q == 0 ? tables.sine.data() : tables.plane(SubPlaneTable[q], osc.subRow);
  return t;
}

void StackSection<true>::prepare(Voice& voice, const OscCall& osc, const std::int32_t* params,
                                 std::int32_t callFrames, double osc1Increment) {
  frames = callFrames;
  osc1Inc = osc1Increment;
  muted = osc.osc1Muted;
  gain = StackGainTable[params[param::kOsc1Shape] == 0 ? 1 : 0];
  state = makeStackIncrementState(voice.stackRatios.data(), params[param::kSubOctave]);
  start = DetuneStack::phasesOf(voice);
  // Set before the early return, so end is valid even when no frames are asked for.
  end = start;
  if (frames <= 0) return;
  const StackTables t = stackTablesFor(*voice.waveTables, osc, params);
  // Truncates to whole table steps: a width of 0.3 gives 614.4, hence 614.
  const auto pulseOffset = static_cast<std::int32_t>(2048.0 * osc.pulseWidth);
  // The whole call is rendered ahead into the two buffers, so frames must not exceed
  // kStackMaxFrames.
  end = DetuneStack::renderBlock(voice, frames, params[param::kOsc1Shape], pulseOffset, osc1Inc, state, osc.subOn,
                                 t.main, t.sub, stackMain, stackSub);
}

void StackSection<true>::finish(Voice& voice, std::int32_t rendered) {
  if (frames <= 0) return;
  // An early stop cannot use end, which lies past the frames heard. With 64 prepared and 40
  // rendered, the phases are advanced 40 frames from start.
  DetuneStack::storePhases(voice, rendered >= frames ? end : advanceStackStatic(start, rendered, osc1Inc, state));
}

}  // namespace vey::tv
