// Sample-rate set-up and reset of the voice filter section.
#include "engine/voice/voice_filter.h"

namespace vey::tv {

void VoiceFilter::setSampleRate(double rate) {
  sampleRate = rate;
  tables = FilterTables::forSampleRate(rate);
  limiterTable = tables->limiterCurve.data();
  svfTable = tables->svf.data();
  ladderTable = tables->ladder.data();
  feedbackTable = tables->feedback.data();
  svfCache.index = -2.0;
  ladderCache.index = -2.0;
  diode.invalidate();  // its next update rebuilds the coefficients for the new rate
  feedbackFollowAttack = 1.0 - std::exp(-1.0 / (0.0012 * rate));
  feedbackFollowRelease = 1.0 - std::exp(-1.0 / (0.2017 * rate));
  outputFollowAttack = 1.0 - std::exp(-1.0 / (0.003714 * rate));
  outputFollowRelease = 1.0 - std::exp(-1.0 / (0.00689 * rate));
}

void VoiceFilter::reset() {
  svfCache.index = -2.0;
  ladderCache.index = -2.0;
  feedbackFollower = 0.0;
  outputFollower = 0.0;
  svfLow = 0.0;
  svfBand = 0.0;
  for (double& s : ladderStages) s = 0.0;
  ladderOut = 0.0;
  feedbackGain = 1.0;
  diode.clearStates();
}

}  // namespace vey::tv
