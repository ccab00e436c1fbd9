// AudioEffect: bus helpers and the plain IAudioProcessor defaults.
#include "vst/audio_effect.h"

namespace Steinberg {
namespace Vst {

// Gives a plug-in base class its bus lists and plain answers to IAudioProcessor. The add methods
// append through addBus; the arrangement methods reach the buses again through getAudioInput and
// getAudioOutput, which share the range check in busAt. processSetup starts as real-time, 32-bit,
// 1024 frames at 44.1 kHz and holds until setupProcessing replaces it. A derived class must
// override process to render, since the version here returns kNotImplemented.
AudioEffect::AudioEffect() {
  processSetup.processMode = kRealtime;
  processSetup.symbolicSampleSize = kSample32;
  processSetup.maxSamplesPerBlock = 1024;
  processSetup.sampleRate = 44100.0;
}

namespace {
// Arguments go to the bus constructor by position: name, bus type, flags, then arrangement or
// channel count, which differs from the order in the add methods.
template <class BusType, class... Args>
BusType* addBus(BusList& list, Args... args) {
  auto* bus = new BusType(args...);
  // false makes IPtr take over the reference from new without adding another; a second one would
  // keep the bus from being freed.
  list.push_back(IPtr<Bus>(bus, false));
  return bus;
}
}  // namespace

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags) {
  return addBus<AudioBus>(audioInputs, name, busType, flags, arr);
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags) {
  return addBus<AudioBus>(audioOutputs, name, busType, flags, arr);
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags) {
  return addBus<EventBus>(eventInputs, name, busType, flags, channels);
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags) {
  return addBus<EventBus>(eventOutputs, name, busType, flags, channels);
}

static AudioBus* busAt(BusList& list, int32 index) {
  if (index < 0 || index >= static_cast<int32>(list.size()))
    return nullptr;
  return FCast<AudioBus>(list.at(static_cast<size_t>(index)).get());
}

AudioBus* AudioEffect::getAudioInput(int32 index) { return busAt(audioInputs, index); }
AudioBus* AudioEffect::getAudioOutput(int32 index) { return busAt(audioOutputs, index); }

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
  if (numIns < 0 || numOuts < 0)
    return kInvalidArgument;
  // Naming fewer buses than exist is accepted and leaves the rest unchanged. With one output,
  // numOuts of 2 gives kResultFalse and 0 passes.
  if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  // All checks come before the first setArrangement, so a refused call changes no bus.
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  for (int32 i = 0; i < numIns; ++i)
    getAudioInput(i)->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    getAudioOutput(i)->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  // A direction other than kInput is treated as output.
  AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
  if (!bus)
    return kInvalidArgument;
  arr = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup) {
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool) { return kNotImplemented; }

tresult PLUGIN_API AudioEffect::process(ProcessData&) { return kNotImplemented; }

}  // namespace Vst
}  // namespace Steinberg
