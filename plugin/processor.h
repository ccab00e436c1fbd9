// VeyTaveloProcessor: the audio component. It owns the engine, declares one stereo output and
// one event input, plays the engine block by block, keeps the instance's persistent state and
// receives the controller's messages. It talks back to the host only through output parameters.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "plugin/block_processing.h"
#include "engine/engine.h"
#include "storage/program_location.h"
#include "vst/audio_effect.h"

namespace vey {

// What a new processor starts with: prepared with the Init patch, then filled from the user's
// data files (learned controllers, program-change switch, the library's first program).
struct ProcessorStartupRecord {
  std::string name = "Init";
  std::string color = "default";
  std::array<std::int32_t, tv::kParamCount> values{};  // the table defaults
  ProgramLocation location;
  std::array<std::int32_t, tv::kParamCount> learned{};  // 0 = none
  bool programChangeOn = false;
};

// Seconds the patch may sound after the last note-off at this tempo: the amplitude release, plus
// the echoes of the delay until they have died away (infinity when its feedback never lets them)
// and the chorus line.
double patchTailSeconds(const std::array<std::int32_t, tv::kParamCount>& values, double tempo);

// The largest theme text a message may store; theme files are at most this long as well.
inline constexpr std::size_t kMaxThemeBytes = 65536;

class VeyTaveloProcessor : public Steinberg::Vst::AudioEffect {
public:
  VeyTaveloProcessor();
  ~VeyTaveloProcessor() override;

  // The factory's create function: a new processor as IAudioProcessor, or null on any failure.
  static Steinberg::FUnknown* createInstance(void* context) noexcept;

  // Fills the record from the user's data files; must leave it as prepared when they are
  // missing and must not throw.
  static void loadStartupState(ProcessorStartupRecord& record) noexcept;

  //---IPluginBase
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  //---IConnectionPoint
  Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;
  //---IComponent
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  //---IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
  // How long the current patch may sound after its last note ends: release and echoes.
  Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
  //---IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE;

  // One parameter point and one host program change (audio thread, inside process).
  void applyParameterChange(std::uint32_t id, double x, std::int32_t sampleOffset,
                            Steinberg::Vst::IParameterChanges* outputChanges);
  void applyProgramChange(std::int32_t program, std::int32_t sampleOffset,
                          Steinberg::Vst::IParameterChanges* outputChanges);

  // Read-only views for the host tool and the tests.
  const tv::Engine& engineState() const { return engine; }
  const ProcessorCore& coreState() const { return core; }
  std::string patchNameText() const;
  std::string themeText() const;
  ProgramLocation programLocation() const;
  std::int32_t editorZoomValue() const;

  OBJ_METHODS(VeyTaveloProcessor, AudioEffect)
  REFCOUNT_METHODS(AudioEffect)

  // Sample rates the engine is set up for; anything outside is refused by setupProcessing.
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 768000.0;

private:
  // One handler per controller message, each answering as notify does.
  Steinberg::tresult receivePatchName(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveAllNotesOff(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receivePatchLoad(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveProgram(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveTheme(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveEditorZoom(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveProgramBank(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveProgramChangeOn(Steinberg::Vst::IMessage* message);
  Steinberg::tresult receiveMidiLearn(Steinberg::Vst::IMessage* message);

  ProcessorCore core;
  tv::Engine engine{tv::Engine::DeferWaveTables{}};  // tables come with the rate, in setupProcessing
  std::int32_t blockFrames = 0;  // frames of the block being processed (audio thread)

  mutable std::mutex stateMutex;
  std::string patchName = "Init";
  std::string patchColor = "default";
  ProgramLocation program;
  std::string theme;
  std::int32_t editorZoom = 0;
  std::string extraLines;
};

}  // namespace vey
