// A patch applied in the model reaches a processor as a host would pass it on: the messages at once,
// the edits in the next block. The output must fade out, fall silent while the values land, and fade
// back in, never jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/init_patch.h"
#include "plugin/processor.h"
#include "tests/plugin/controller_fixture.h"
#include "vst/host_helpers.h"

namespace vey {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 64;

class PatchFade : public test::ControllerFixture {
protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ASSERT_EQ(processor->initialize(&hostContext), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    processor->setProcessing(true);
    peer.target = processor.get();
  }
  void TearDown() override {
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
    ControllerFixture::TearDown();
  }

  // Renders `frames`, the edits the controller performed since the last block arriving first.
  void render(int frames, std::vector<float>& out, int note = -1) {
    for (int done = 0; done < frames; done += kBlock) {
      pd.prepare(kBlock);
      for (const auto& [id, values] : handler.performed) pd.inputChanges.add(id, 0, values.back());
      handler.performed.clear();
      if (note >= 0 && done == 0) pd.events.addNoteOn(0, static_cast<int16>(note), 0.8f);
      ASSERT_EQ(processor->process(pd.data), kResultOk);
      for (int i = 0; i < kBlock; ++i) out.push_back(std::max(std::fabs(pd.left[i]), std::fabs(pd.right[i])));
    }
  }

  host::StereoProcessData pd{kBlock, kRate};
  IPtr<VeyTaveloProcessor> processor = owned(new VeyTaveloProcessor());
};

// The largest magnitude in the window of `width` frames that ends at `end`.
float peakBefore(const std::vector<float>& x, std::size_t end, std::size_t width) {
  return *std::max_element(x.begin() + static_cast<std::ptrdiff_t>(end - width), x.begin() + static_cast<std::ptrdiff_t>(end));
}

TEST_F(PatchFade, ApplyingAPatchFadesOutFallsSilentAndFadesIn) {
  std::vector<float> settle;
  controller->applyInitPatch();
  render(static_cast<int>(0.4 * kRate), settle);  // the first change's own fade is over
  render(static_cast<int>(0.5 * kRate), settle, 60);
  const std::size_t window = 480;  // 10 ms: several periods of the note
  const float level = peakBefore(settle, settle.size(), window);
  ASSERT_GT(level, 0.05f);

  Patch same = controller->capturePatch();
  same.name = "Again";
  controller->applyPatch(same);
  std::vector<float> out;
  render(static_cast<int>(0.6 * kRate), out);

  std::size_t silenceStart = 0;
  while (silenceStart < out.size() && out[silenceStart] != 0.0f) ++silenceStart;
  std::size_t silenceEnd = silenceStart;
  while (silenceEnd < out.size() && out[silenceEnd] == 0.0f) ++silenceEnd;
  std::size_t back = silenceEnd + window;
  while (back < out.size() && peakBefore(out, back, window) < 0.98f * level) ++back;

  // 25 ms out, 10 ms of silence once the values are in, 250 ms of smoothstep back.
  EXPECT_NEAR(static_cast<double>(silenceStart), 0.025 * kRate, kBlock) << "fade-out frames";
  EXPECT_NEAR(static_cast<double>(silenceEnd - silenceStart), 0.010 * kRate, kBlock) << "silent frames";
  const double fadeIn = static_cast<double>(back - silenceEnd);
  EXPECT_GT(fadeIn, 0.18 * kRate) << "fade-in frames";
  EXPECT_LT(fadeIn, 0.26 * kRate) << "fade-in frames";
  // Never a jump: the level only falls during the fade-out and never passes its old height after.
  EXPECT_LE(*std::max_element(out.begin(), out.end()), level * 1.05f);
}

}  // namespace
}  // namespace vey
