// The processor's engine takes its wavetables with the host's rate, so a new instance builds no set
// it will not play: none at creation, the set-up rate's in setupProcessing, the default rate's when a
// host activates without a set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/tables/wave_tables.h"
#include "plugin/plugin_factory.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor.h"
#include "tests/host/plugin_session.h"
#include "vst/host_helpers.h"

namespace vey {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

float peakOfFirstBlock(host::PluginSession& session) {
  host::StereoProcessData pd(512);
  pd.prepare(512);
  pd.events.addNoteOn(0, 60, 1.0f);
  EXPECT_EQ(session.processor->process(pd.data), kResultOk);
  float peak = 0.0f;
  for (float x : pd.left) peak = std::max(peak, std::fabs(x));
  return peak;
}

TEST(ProcessorTables, TakenWithTheRateNotAtCreation) {
  IPtr<IPluginFactory> factory = owned(GetPluginFactory());
  struct Case {
    double setupRate;  // 0: activated without setupProcessing
    double tablesRate;
  } cases[] = {{96000.0, 96000.0}, {0.0, 44100.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setupRate);
    auto session = host::PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
    ASSERT_TRUE(session);
    const tv::Engine& engine = static_cast<VeyTaveloProcessor*>(session->component)->engineState();
    EXPECT_FALSE(engine.hasWaveTables());
    if (c.setupRate > 0) {
      ASSERT_EQ(session->start(c.setupRate, 512), kResultOk);
    } else {
      ASSERT_EQ(session->component->setActive(true), kResultOk);
      session->active = true;
    }
    ASSERT_TRUE(engine.hasWaveTables());
    EXPECT_EQ(engine.voices[0].waveTables.get(), tv::WaveTableSet::forSampleRate(c.tablesRate).get());
    EXPECT_GT(peakOfFirstBlock(*session), 0.01f);
    session->stop();
  }
}

}  // namespace

}  // namespace vey
