// VeyTaveloController: parameters, program list and unit, state mirroring, MIDI mapping, and the
// SynthEditorCore slots with the messages to the processor.
#include "plugin/controller.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "plugin/param_ids.h"
#include "plugin/path_import.h"
#include "plugin/processor_state.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "storage/bank_catalog.h"
#include "storage/data_paths.h"
#include "storage/settings.h"
#include "vst/string_convert.h"

namespace vey {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Connects the host, the editor and the processor around one set of normalized parameters. Setup
// registers the parameters and the program list first, then reads the settings and shows the
// initial program, because showing a patch needs its parameters to exist. Editor calls arrive with
// plain integers, are converted to normalized values and reach the host as edits, while everything
// that is not a parameter travels to the processor as a named message. In the other direction, the
// processor reports through hidden read-only parameters and through its state blob. Edit gestures
// are counted per parameter, so each begin needs its matching end.
constexpr UnitID kRootUnit = 0;
// Ranges wider than this (the controller-assignment rows, -1..65535) are not for a host's knob.
constexpr std::int64_t kMaxVisibleRange = 4096;

// A title or name as the SDK's 128-unit string; a cut never splits a surrogate pair.
struct Text128 {
  explicit Text128(std::string_view utf8) { vst::utf8ToUtf16(utf8, text, 128); }
  String128 text{};
};

// Describes a continuous parameter (step count 0) with no plain range of its own, so its value
// stays normalized from 0 to 1. Fields not set here remain zero from the braces, which leaves the
// short title and units empty.
ParameterInfo plainInfo(ParamID id, const std::string& title, ParamValue defaultValue, int32 flags) {
  ParameterInfo info{};
  info.id = id;
  vst::utf8ToUtf16(title, info.title, 128);
  info.stepCount = 0;
  info.defaultNormalizedValue = defaultValue;
  info.flags = flags;
  info.unitId = kRootUnit;
  return info;
}

}  // namespace

VeyTaveloController::~VeyTaveloController() = default;

// The cast names one base because the class reaches FUnknown through several interfaces, and a
// direct conversion would be ambiguous. The new object starts with one reference, which passes to
// the caller.
FUnknown* VeyTaveloController::createInstance(void*) noexcept {
  try {
    auto* controller = new VeyTaveloController();
    return static_cast<IEditController*>(controller);
  } catch (...) {
    return nullptr;
  }
}

tresult PLUGIN_API VeyTaveloController::initialize(FUnknown* context) {
  const tresult result = EditControllerEx1::initialize(context);
  if (result != kResultOk)
    return result;
  // Exceptions must not cross the plug-in interface into the host, so any failure in these steps
  // becomes a result code.
  try {
    addParameters();
    addProgramListAndUnit();
    const DataPaths paths = getDataPaths();
    loadMidiMappings(paths.dataRoot, midiLearnCc);
    // Written straight to the member rather than through setProgramChangeOn, which would save the
    // setting again and send a message before any processor is connected.
    programChangeOn = readProgramChangeSetting();
    startFromLibrary(paths.presetsRoot, factoryBankFolder());
  } catch (...) {
    return kOutOfMemory;
  }
  return kResultOk;
}

void VeyTaveloController::addParameters() {
  for (int i = 0; i < tv::kParamCount; ++i) {
    const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(i)];
    // Widened to 64 bits before subtracting so that extreme limits cannot overflow. A row of
    // -1..65535 gives 65536, which is above 4096, so it is hidden but keeps its automation flag.
    // The span is also the step count: a range of 0..127 has 127 steps and 128 values.
    const std::int64_t span = static_cast<std::int64_t>(row.maxValue) - row.minValue;
    int32 flags = (row.flags & tv::kParamAutomatable) ? ParameterInfo::kCanAutomate : 0;
    if (span > kMaxVisibleRange)
      flags |= ParameterInfo::kIsHidden;
    auto* parameter = new RangeParameter(Text128(row.name).text, static_cast<ParamID>(i), nullptr, row.minValue,
                                         row.maxValue, row.defaultValue, static_cast<int32>(span), flags, kRootUnit);
    parameter->setPrecision(0);
    parameters.addParameter(parameter);
  }
  auto* volume = new RangeParameter(Text128("Volume").text, kVolumeParamId, nullptr, 0, 127, kVolumeDefault, 127,
                                    ParameterInfo::kCanAutomate, kRootUnit);
  volume->setPrecision(0);
  parameters.addParameter(volume);

  // Inside this function these two names hide the SDK's bus directions of the same name;
  // getUnitByBus uses the SDK's kInput. Inputs can be automated so that the host can write mapped
  // MIDI into them, and both kinds stay out of its generic parameter lists.
  constexpr int32 kInput = ParameterInfo::kCanAutomate | ParameterInfo::kIsHidden;
  constexpr int32 kOutput = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
  // Bend is centred at 0.5, so an untouched wheel means no bend; the other inputs rest at 0.
  parameters.addParameter(plainInfo(kPitchBendParamId, "Pitch Bend", 0.5, kInput));
  parameters.addParameter(plainInfo(kChannelPressureParamId, "Channel Pressure", 0, kInput));
  for (int n = 0; n < 128; ++n)
    parameters.addParameter(plainInfo(kMidiCcParamIdBase + static_cast<ParamID>(n), "CC " + std::to_string(n), 0,
                                      kInput));
  parameters.addParameter(plainInfo(kLastCcParamId, "Last CC", 0, kOutput));
  // One parameter for each 16 bits of the voice mask, which getVoiceBits puts together again.
  for (int q = 0; q < 4; ++q)
    parameters.addParameter(plainInfo(kVoiceBitsParamId + static_cast<ParamID>(q), "Voices " + std::to_string(q + 1),
                                      0, kOutput));
  parameters.addParameter(plainInfo(kProgramChangedParamId, "Program Changed", 0, kOutput));
}

void VeyTaveloController::addProgramListAndUnit() {
  auto* list = new ProgramList(Text128("Program").text, kProgramParamId, kRootUnit);
  // The names must be in the list before getParameter is called, because the SDK builds the
  // parameter's strings from the programs present at that moment. Later renames go through
  // sendProgramBank.
  for (int i = 0; i < kProgramCount; ++i)
    list->addProgram(Text128(programListName(programBank, i)).text);
  addProgramList(list);
  Parameter* listParameter = list->getParameter();
  // A program switch is a host action, not a curve on a lane.
  listParameter->getInfo().flags &= ~ParameterInfo::kCanAutomate;
  parameters.addParameter(listParameter);
  // The list's id is also its parameter's id, and the unit refers to the list by that same number,
  // so all three must stay equal.
  addUnit(new Unit(Text128("Root").text, kRootUnit, kNoParentUnitId, kProgramParamId));
}

// Updates only the controller's own values. No performEdit is called, so the host does not record
// a loaded patch as user automation.
void VeyTaveloController::showPatchValues(const PatchValues& values) {
  for (int i = 0; i < tv::kParamCount; ++i)
    setParamNormalized(static_cast<ParamID>(i), patchParamToNormalized(i, values[static_cast<std::size_t>(i)]));
}

// The library must be initialised before the search. When no initial program is found, the
// parameters keep their table defaults and the current patch information is left alone.
void VeyTaveloController::startFromLibrary(const std::filesystem::path& presetsRoot,
                                           const std::filesystem::path& factoryFolder) {
  initLibrary(presetsRoot, factoryFolder, kLibraryBuildText);
  Patch patch;  // name "", colour "default", the table defaults
  ProgramLocation location;
  if (!findInitialProgram(presetsRoot, factoryFolder, patch, location))
    return;
  showPatchValues(patch.values);
  setCurrentPatchInfo(patch.name, patch.color, location);
}

// Reads the whole blob into a local first, so a short or invalid stream returns kResultFalse with
// the parameters, theme and zoom unchanged.
tresult PLUGIN_API VeyTaveloController::setComponentState(IBStream* state) {
  if (!state)
    return kResultFalse;
  try {
    ProcessorState read;
    const StateBlobStatus status = readStateBlobFrom(
        [state](std::uint8_t* buffer, std::size_t capacity) {
          // At most 4096 bytes are requested at a time, which also keeps the size within int32: a
          // capacity of 10000 asks for 4096, and a capacity of 100 asks for 100.
          const auto chunk = static_cast<int32>(std::min<std::size_t>(capacity, 4096));
          int32 got = 0;
          const tresult r = state->read(buffer, chunk, &got);
          // The bytes a stream counts are taken even from its last, failing read; then it ends.
          got = std::clamp(got, 0, chunk);
          return r == kResultOk || got > 0 ? static_cast<std::int64_t>(got) : std::int64_t{0};
        },
        read);
    if (status != StateBlobStatus::kOk)
      return kResultFalse;
    // Everything that can fail is done: from here the members change together.
    showPatchValues(read.patch.values);
    setParamNormalized(kVolumeParamId, volumeToNormalized(read.volume));
    theme = std::move(read.theme);
    // A negative zoom in the state is stored as 0.
    editorZoom = std::max(read.editorZoom, 0);
    setCurrentPatchInfo(read.patch.name, read.patch.color, read.program);
    return kResultOk;
  } catch (...) {
    return kResultFalse;
  }
}

// The follow-up steps wait until the base class has accepted the peer, since messages can only be
// delivered over an established connection.
tresult PLUGIN_API VeyTaveloController::connect(IConnectionPoint* other) {
  const tresult result = EditControllerEx1::connect(other);
  if (result != kResultOk)
    return result;
  connected();
  syncProgramBank();
  return kResultOk;
}

tresult PLUGIN_API VeyTaveloController::setParamNormalized(ParamID id, ParamValue value) {
  if (id != kProgramChangedParamId)
    return EditControllerEx1::setParamNormalized(id, value);
  // Must be read before the base call overwrites it, as the comparison below decides whether a
  // report is new.
  const ParamValue before = getParamNormalized(id);
  const tresult result = EditControllerEx1::setParamNormalized(id, value);
  // The processor's counter above the program number makes every report a new value; a repeat is
  // the same report delivered again.
  if (before != value)
    onProgramChanged(packedPayload(value));
  return result;
}

// Only the standard editor view is offered, and only when a maker has been installed; the null
// test on the name has to come before strcmp.
IPlugView* PLUGIN_API VeyTaveloController::createView(FIDString name) {
  if (!name || std::strcmp(name, Steinberg::Vst::ViewType::kEditor) != 0 || !editorViewFunction)
    return nullptr;
  return editorViewFunction(*this);
}

// All 16 channels of the first event input lead to the root unit, so a program change on any of
// them addresses the same program list.
tresult PLUGIN_API VeyTaveloController::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                                     UnitID& unitId) {
  if (type == kEvent && dir == kInput && busIndex == 0 && channel >= 0 && channel <= 15) {
    unitId = kRootUnit;
    return kResultOk;
  }
  return kResultFalse;
}

// The channel plays no part, so a controller moves the same parameter on every channel. Pitch bend
// and aftertouch have SDK numbers above 127 and need their own cases; CC 74 becomes
// kMidiCcParamIdBase + 74.
tresult PLUGIN_API VeyTaveloController::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                    CtrlNumber number, ParamID& id) {
  (void)channel;
  if (busIndex != 0)
    return kResultFalse;
  if (number == kPitchBend) {
    id = kPitchBendParamId;
    return kResultOk;
  }
  if (number == kAfterTouch) {
    id = kChannelPressureParamId;
    return kResultOk;
  }
  if (number >= 0 && number <= 127) {
    id = kMidiCcParamIdBase + static_cast<ParamID>(number);
    return kResultOk;
  }
  return kResultFalse;
}

//---SynthEditorCore

namespace {

// Ids the editor may pass for a patch parameter or the volume.
bool isEditableId(std::int32_t id) { return id >= 0 && id <= static_cast<std::int32_t>(kVolumeParamId); }

}  // namespace

std::int32_t VeyTaveloController::getParam(std::int32_t id) {
  if (!isEditableId(id))
    return 0;
  const ParamValue x = getParamNormalized(static_cast<ParamID>(id));
  return id == static_cast<std::int32_t>(kVolumeParamId) ? volumeToPlain(x) : patchParamToPlain(id, x);
}

void VeyTaveloController::beginEdit(std::int32_t id) {
  // The range test comes first and guards the array index. The old count is compared: the first
  // begin sees 0 and goes on to the host, a nested one sees 1 and stops here. Ids outside the
  // range are passed on uncounted.
  if (isEditableId(id) && openGestures[static_cast<std::size_t>(id)]++ > 0)
    return;
  EditController::beginEdit(static_cast<ParamID>(id));
}

// Stores the value locally before reporting it, so a getParam that follows already sees it. It
// opens no gesture itself; the caller brackets it with beginEdit and endEdit.
void VeyTaveloController::setParam(std::int32_t id, std::int32_t value) {
  if (!isEditableId(id))
    return;
  const ParamValue x =
      id == static_cast<std::int32_t>(kVolumeParamId) ? volumeToNormalized(value) : patchParamToNormalized(id, value);
  setParamNormalized(static_cast<ParamID>(id), x);
  EditController::performEdit(static_cast<ParamID>(id), x);
}

void VeyTaveloController::endEdit(std::int32_t id) {
  if (isEditableId(id)) {
    // For begin, begin, end, end the count runs 1, 2, 1, 0, and only the last end reaches the
    // host. Testing for 0 before decrementing keeps an unmatched end from wrapping the unsigned
    // count.
    std::uint32_t& open = openGestures[static_cast<std::size_t>(id)];
    if (open == 0 || --open > 0)
      return;  // no gesture open, or an inner one that joined it
  }
  EditController::endEdit(static_cast<ParamID>(id));
}

template <class Fill>
bool VeyTaveloController::sendToProcessor(const char* id, Fill fill) {
  // The allocated message already carries a reference, so owned adopts it without adding another,
  // and it is released on every return path.
  IPtr<IMessage> message = owned(allocateMessage());
  if (!message)
    return false;
  message->setMessageID(id);
  if (IAttributeList* attributes = message->getAttributes())
    fill(*attributes);
  // The fill function has finished by this point, which is why callers may capture their arguments
  // by reference.
  return sendMessage(message) == kResultOk;
}

bool VeyTaveloController::sendToProcessor(const char* id) {
  return sendToProcessor(id, [](IAttributeList&) {});
}

void VeyTaveloController::sendPatchLoad() { sendToProcessor("VeyPatchLoad"); }

void VeyTaveloController::groupEdit(bool begin) {
  if (begin)
    startGroupEdit();
  else
    finishGroupEdit();
}

void VeyTaveloController::sendPatchName(const std::string& name) {
  sendToProcessor("VeyPatchName", [&name](IAttributeList& a) {
    a.setBinary("name", name.data(), static_cast<uint32>(name.size()));
  });
}

// The bank name is sent as raw bytes with an explicit length and no terminator. A slot of 64 sets
// the list parameter to 64 / 127, about 0.504; a negative slot is still sent to the processor but
// leaves the host's list where it was.
void VeyTaveloController::sendProgram(const ProgramLocation& location) {
  sendToProcessor("VeyProgram", [&location](IAttributeList& a) {
    a.setBinary("bank", location.bank.data(), static_cast<uint32>(location.bank.size()));
    a.setInt("slot", location.slot);
  });
  // The host's program list shows the slot; no edit is announced, since the processor switched already.
  if (location.slot >= 0)
    EditControllerEx1::setParamNormalized(kProgramParamId, location.slot / 127.0);
}

void VeyTaveloController::sendTheme(const std::string& themeText) {
  sendToProcessor("VeyTheme", [&themeText](IAttributeList& a) {
    a.setBinary("theme", themeText.data(), static_cast<uint32>(themeText.size()));
  });
}

void VeyTaveloController::sendEditorZoom(std::int32_t zoom) {
  sendToProcessor("VeyEditorZoom", [zoom](IAttributeList& a) { a.setInt("zoom", zoom); });
}

// Only patch parameters have an entry; the volume and unknown ids give 0.
std::int32_t VeyTaveloController::getMidiLearn(std::int32_t id) {
  return id >= 0 && id < tv::kParamCount ? midiLearnCc[static_cast<std::size_t>(id)] : 0;
}

void VeyTaveloController::setMidiLearn(std::int32_t id, std::int32_t cc) {
  // Everything is checked before the table is touched, and an unchanged assignment returns early,
  // without a file write or a message.
  if (id < 0 || id >= tv::kParamCount || cc < 0 || cc > kMaxLearnedController || !isMidiLearnable(id))
    return;
  auto& entry = midiLearnCc[static_cast<std::size_t>(id)];
  if (entry == cc)
    return;
  entry = cc;
  // Only this entry goes into the file, so other instances' learning stays; a failed save keeps the old
  // file, and the processor still follows.
  saveMidiMapping(id, cc);
  // The processor receives the complete table, four bytes per parameter with the lowest byte
  // first, whatever the machine's byte order. Controller 74 is written as 4A 00 00 00.
  std::uint8_t bytes[tv::kParamCount * 4];
  for (int i = 0; i < tv::kParamCount; ++i) {
    const auto v = static_cast<std::uint32_t>(midiLearnCc[static_cast<std::size_t>(i)]);
    for (int k = 0; k < 4; ++k)
      bytes[4 * i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  sendToProcessor("VeyMidiLearn", [&bytes](IAttributeList& a) { a.setBinary("cc", bytes, sizeof bytes); });
}

std::int32_t VeyTaveloController::getLastCc() {
  // The normalized value is a fraction of kPackedScale; rounding instead of truncating recovers
  // the whole number when the fraction falls slightly short of it.
  return roundHalfAway(std::clamp(getParamNormalized(kLastCcParamId), 0.0, 1.0) * kPackedScale);
}

std::uint64_t VeyTaveloController::getVoiceBits() {
  // Part 0 fills bits 0 to 15 and part 3 bits 48 to 63. Each part is widened to 64 bits before the
  // shift, since shifting a 32-bit value by 32 or 48 is undefined.
  std::uint64_t bits = 0;
  for (int q = 0; q < 4; ++q)
    bits |= static_cast<std::uint64_t>(
                voiceQuarterFromNormalized(getParamNormalized(kVoiceBitsParamId + static_cast<ParamID>(q))))
            << (16 * q);
  return bits;
}

void VeyTaveloController::sendAllNotesOff() { sendToProcessor("VeyAllNotesOff"); }

bool VeyTaveloController::sendProgramBank(const ProgramBankBlock& block) {
  // The names come from the programBank member, not from the block, so that member must be current
  // before this call. The index -1 tells the host that the whole list changed.
  if (ProgramList* list = getProgramList(kProgramParamId)) {
    for (int i = 0; i < kProgramCount; ++i)
      list->setProgramName(i, Text128(programListName(programBank, i)).text);
    notifyProgramListChange(kProgramParamId, -1);
  }
  const std::vector<std::uint8_t> bytes = encodeProgramBankBlock(block);
  // The result covers only this message; the host's list has been renamed even when it is false.
  return sendToProcessor("VeyProgramBank", [&bytes](IAttributeList& a) {
    a.setBinary("values", bytes.data(), static_cast<uint32>(bytes.size()));
  });
}

// Setting the current value again does nothing. A real change is stored in the member first, then
// saved, then sent to the processor as 1 or 0.
void VeyTaveloController::setProgramChangeOn(bool on) {
  if (programChangeOn == on)
    return;
  programChangeOn = on;
  saveProgramChangeSetting(on);
  sendToProcessor("VeyProgramChangeOn", [on](IAttributeList& a) { a.setInt("on", on ? 1 : 0); });
}

}  // namespace vey
