// VeyTaveloController: the edit controller. It publishes the parameters, one unit with the program
// list "Program" and the MIDI controller assignments to the host, mirrors the processor's state blob,
// follows the processor's program changes and sends the processor its messages. Its state is the
// SynthEditorCore part's; in host projects it keeps none of its own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "plugin/param_ids.h"
#include "plugin/synth_editor_core.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace vey {

class VeyTaveloController;

// Makes the editor view of a controller. The editor sits above this layer, so it installs its maker
// here when its library is linked into the module; without it no view is made.
using EditorViewFunction = Steinberg::IPlugView* (*)(VeyTaveloController& controller);
inline EditorViewFunction editorViewFunction = nullptr;

class VeyTaveloController : public Steinberg::Vst::EditControllerEx1,
                            public Steinberg::Vst::IMidiMapping,
                            public SynthEditorCore {
public:
  VeyTaveloController() = default;
  ~VeyTaveloController() override;

  // The factory's create function: a new controller as IEditController, or null on any failure.
  static Steinberg::FUnknown* createInstance(void* context) noexcept;

  //---IPluginBase
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  //---IConnectionPoint
  Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
  //---IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                   Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
  //---IUnitInfo
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 busIndex, Steinberg::int32 channel,
                                             Steinberg::Vst::UnitID& unitId) SMTG_OVERRIDE;
  //---IMidiMapping
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber number,
                                                            Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

  //---SynthEditorCore
  std::int32_t getParam(std::int32_t id) override;
  void beginEdit(std::int32_t id) override;
  void setParam(std::int32_t id, std::int32_t value) override;
  void endEdit(std::int32_t id) override;
  void sendPatchLoad() override;
  void groupEdit(bool begin) override;
  void sendPatchName(const std::string& name) override;
  void sendProgram(const ProgramLocation& location) override;
  void sendTheme(const std::string& themeText) override;
  void sendEditorZoom(std::int32_t zoom) override;
  std::int32_t getMidiLearn(std::int32_t id) override;
  void setMidiLearn(std::int32_t id, std::int32_t cc) override;
  std::int32_t getLastCc() override;
  std::uint64_t getVoiceBits() override;
  void sendAllNotesOff() override;
  bool sendProgramBank(const ProgramBankBlock& block) override;
  void pollChanges() override {}
  bool getProgramChangeOn() override { return programChangeOn; }
  void setProgramChangeOn(bool on) override;

  // The library's start and the initial program it gives (the last steps of initialize); the
  // processor makes the same choice from the same folders on its own.
  void startFromLibrary(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder);

  OBJ_METHODS(VeyTaveloController, EditControllerEx1)
  DEFINE_INTERFACES
    DEF_INTERFACE(IMidiMapping)
  END_DEFINE_INTERFACES(EditControllerEx1)
  REFCOUNT_METHODS(EditControllerEx1)

private:
  void addParameters();
  void addProgramListAndUnit();
  // Sets the 99 patch parameters from plain values, clamped to their ranges.
  void showPatchValues(const PatchValues& values);
  // A message from the host, its attributes set by `fill`, sent to the connected processor; false
  // when none could be allocated or it was not delivered.
  template <class Fill>
  bool sendToProcessor(const char* id, Fill fill);
  bool sendToProcessor(const char* id);

  // Open edit gestures per patch parameter and the volume. A begin inside an open gesture (a whole patch
  // applied while a knob is held) joins it instead of opening a second one, and only the outermost end
  // closes it, so the host always sees one gesture at a time per parameter.
  std::array<std::uint32_t, kVolumeParamId + 1> openGestures{};
};

}  // namespace vey
