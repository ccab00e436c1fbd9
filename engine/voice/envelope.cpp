// Envelope configuration from the attack, decay and sustain tables.
#include "engine/voice/envelope.h"

#include <algorithm>
#include <cmath>

#include "engine/value_tables.h"

namespace vey::tv {

// Caches the inputs for configure's comparison and turns table times into the per-frame values
// step() applies.
void Envelope::recompute(double rate, std::int32_t attack, std::int32_t decay, std::int32_t sustain,
                         std::int32_t release, std::int32_t linear) {
  sampleRate = rate;
  attackSetting = attack;
  decaySetting = decay;
  sustainSetting = sustain;
  releaseSetting = release;
  linearSustain = linear;
  // The floor of one frame caps the step at 1, so the shortest attacks finish in a single step.
  attackStep = 1.0 / std::max(double(AttackTimeTable[attack]) * rate, 1.0);
  // After table time times rate frames, 1/e of the distance to the target remains.
  decayCoef = 1.0 - std::exp(-1.0 / (double(DecayTimeTable[decay]) * rate));
  releaseCoef = 1.0 - std::exp(-1.0 / (double(DecayTimeTable[release]) * rate));
  sustainLevel = linear != 0 ? sustain / 127.0 : double(AmpSustainTable[sustain]);
}

}  // namespace vey::tv
