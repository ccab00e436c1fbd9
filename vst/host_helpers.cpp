// Host-side per-block interfaces.
#include "vst/host_helpers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vey::host {

namespace {
// Holds the parameter changes, events and buffers that a host passes to a plug-in for one block.
// StereoProcessData wires them into its ProcessData once, and prepare empties them for each block.
// ParameterChanges hands out queues from a fixed pool, one per parameter id, and each queue stores
// that parameter's points; a full container refuses instead of growing. The three interface
// classes answer queryInterface through this template, which adds no reference because their
// lifetime belongs to their owner, not to a count.
template <class Interface, class Self>
tresult answer(Self* self, const TUID iid, void** obj) {
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
    *obj = static_cast<Interface*>(self);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
}  // namespace

// The limit is kept separately because reserve may allocate more than was asked for.
ParamValueQueue::ParamValueQueue(std::size_t capacity) : capacity_(capacity) { points_.reserve(capacity); }

void ParamValueQueue::reset(ParamID id) {
  id_ = id;
  points_.clear();
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount())
    return kResultFalse;
  sampleOffset = points_[static_cast<std::size_t>(index)].sampleOffset;
  value = points_[static_cast<std::size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  if (points_.size() >= capacity_)
    return kResultFalse;
  index = static_cast<int32>(points_.size());
  points_.push_back({sampleOffset, value});
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return answer<IParamValueQueue>(this, iid, obj);
}

ParameterChanges::ParameterChanges(std::size_t maxParameters, std::size_t pointsPerParameter) {
  // The pool gets its full size here and is not resized later, so pointers to queues stay valid
  // while the object lives.
  queues_.reserve(maxParameters);
  for (std::size_t i = 0; i < maxParameters; ++i)
    queues_.emplace_back(pointsPerParameter);
}

ParamValueQueue* ParameterChanges::find(ParamID id) {
  // Queues from used_ onwards may still carry ids from an earlier block, so the search stops
  // there.
  for (std::size_t i = 0; i < used_; ++i)
    if (queues_[i].getParameterId() == id)
      return &queues_[i];
  return nullptr;
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
  int32 index = 0;
  IParamValueQueue* queue = addParameterData(id, index);
  // index first holds the queue's position and is then overwritten with the point's. The result is
  // false when either the pool or the queue is full.
  return queue && queue->addPoint(sampleOffset, value, index) == kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || static_cast<std::size_t>(index) >= used_)
    return nullptr;
  return &queues_[static_cast<std::size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  // Looking for the id first keeps one queue per parameter: adding ids 7, 9 and 7 to an empty list
  // yields indexes 0, 1 and 0.
  for (std::size_t i = 0; i < used_; ++i) {
    if (queues_[i].getParameterId() == id) {
      index = static_cast<int32>(i);
      return &queues_[i];
    }
  }
  if (used_ >= queues_.size())
    return nullptr;
  // clear() just sets used_ to zero, so points left from an earlier block are dropped here, when
  // the queue is taken again.
  queues_[used_].reset(id);
  index = static_cast<int32>(used_);
  return &queues_[used_++];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answer<IParameterChanges>(this, iid, obj);
}

EventList::EventList(std::size_t capacity) : capacity_(capacity) { events_.reserve(capacity); }

// Note-on and note-off events share their leading layout (channel, pitch, tuning, velocity).
bool EventList::addNote(uint16 type, int32 sampleOffset, int16 pitch, float velocity, int16 channel) {
  Event e{};
  e.type = type;
  e.sampleOffset = sampleOffset;
  // Every type other than note-on is stored as a note-off. The two structs order their fields
  // differently after pitch, so each is filled separately; -1 means the note has no id.
  if (type == Event::kNoteOnEvent) {
    e.noteOn = NoteOnEvent{channel, pitch, 0.f, velocity, 0, -1};
  } else {
    e.noteOff = NoteOffEvent{channel, pitch, velocity, -1, 0.f};
  }
  return addEvent(e) == kResultOk;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount())
    return kResultFalse;
  e = events_[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  if (events_.size() >= capacity_)
    return kResultFalse;
  // Events stay in the order added; nothing sorts them by sampleOffset.
  events_.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
  return answer<IEventList>(this, iid, obj);
}

StereoProcessData::StereoProcessData(int32 maxFrames, double sampleRate)
    : left(static_cast<std::size_t>(std::max(maxFrames, 1))),
      right(static_cast<std::size_t>(std::max(maxFrames, 1))),
      inputChanges(256, 64),
      outputChanges(256, 64),
      events(16384) {
  // These pointers refer to the vectors' storage, so left and right must not be resized
  // afterwards.
  channels[0] = left.data();
  channels[1] = right.data();
  output.numChannels = 2;
  output.channelBuffers32 = channels;
  context.sampleRate = sampleRate;
  context.tempo = 120.0;
  context.state = ProcessContext::kTempoValid;
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numInputs = 0;
  data.inputs = nullptr;
  data.numOutputs = 1;
  data.outputs = &output;
  data.inputParameterChanges = &inputChanges;
  data.outputParameterChanges = &outputChanges;
  data.inputEvents = &events;
  data.outputEvents = nullptr;
  data.processContext = &context;
}

void StereoProcessData::prepare(int32 frames) {
  // With buffers of 512 frames, a request for 600 becomes 512 and -1 becomes 0.
  data.numSamples = std::clamp(frames, 0, static_cast<int32>(left.size()));
  inputChanges.clear();
  outputChanges.clear();
  events.clear();
  output.silenceFlags = ~uint64(0);
  // The whole buffer is filled, not just the requested frames, so samples beyond numSamples are
  // NaN too. NaN also survives arithmetic, so mixing into an unwritten buffer still shows.
  std::fill(left.begin(), left.end(), std::numeric_limits<float>::quiet_NaN());
  std::fill(right.begin(), right.end(), std::numeric_limits<float>::quiet_NaN());
}

}  // namespace vey::host
