// Host-side implementations of the per-block interfaces: parameter-change queues, an event list
// and the process data with its buffers. Used by the tests and by tavelo-host. Every container
// is sized up front, so a plug-in adding points or events makes no allocation.
#pragma once

#include <cstddef>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace vey::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Points of one parameter in one block. Not reference counted: owned by ParameterChanges.
class ParamValueQueue : public IParamValueQueue {
public:
  explicit ParamValueQueue(std::size_t capacity = 64);
  virtual ~ParamValueQueue() = default;

  void reset(ParamID id);
  struct Point {
    int32 sampleOffset;
    ParamValue value;
  };
  const std::vector<Point>& points() const { return points_; }

  ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE { return id_; }
  int32 PLUGIN_API getPointCount() SMTG_OVERRIDE { return static_cast<int32>(points_.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) SMTG_OVERRIDE;
  // Appends in the order given (the host fakes keep the caller's order); kResultFalse when full.
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
  uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
  ParamID id_ = 0;
  std::size_t capacity_;
  std::vector<Point> points_;
};

// The parameter changes of one block, input or output.
class ParameterChanges : public IParameterChanges {
public:
  explicit ParameterChanges(std::size_t maxParameters = 256, std::size_t pointsPerParameter = 64);
  virtual ~ParameterChanges() = default;
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  void clear() { used_ = 0; }
  // Convenience for hosts: one point for id (a queue is added when needed).
  bool add(ParamID id, int32 sampleOffset, ParamValue value);
  // The queue of id, or null.
  ParamValueQueue* find(ParamID id);

  int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE { return static_cast<int32>(used_); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) SMTG_OVERRIDE;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
  uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
  std::vector<ParamValueQueue> queues_;
  std::size_t used_ = 0;
};

// The events of one block.
class EventList : public IEventList {
public:
  explicit EventList(std::size_t capacity = 1024);
  virtual ~EventList() = default;

  void clear() { events_.clear(); }
  bool addNoteOn(int32 sampleOffset, int16 pitch, float velocity, int16 channel = 0) {
    return addNote(Event::kNoteOnEvent, sampleOffset, pitch, velocity, channel);
  }
  bool addNoteOff(int32 sampleOffset, int16 pitch, float velocity = 0.f, int16 channel = 0) {
    return addNote(Event::kNoteOffEvent, sampleOffset, pitch, velocity, channel);
  }
  bool addNote(uint16 type, int32 sampleOffset, int16 pitch, float velocity, int16 channel);

  int32 PLUGIN_API getEventCount() SMTG_OVERRIDE { return static_cast<int32>(events_.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) SMTG_OVERRIDE;
  tresult PLUGIN_API addEvent(Event& e) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
  uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
  std::size_t capacity_;
  std::vector<Event> events_;
};

// ProcessData for one stereo output bus, with the input and output changes, the event list and
// a process context, all owned here. Call prepare(frames) before each process call.
struct StereoProcessData {
  explicit StereoProcessData(int32 maxFrames, double sampleRate = 48000.0);
  StereoProcessData(const StereoProcessData&) = delete;
  StereoProcessData& operator=(const StereoProcessData&) = delete;

  // Sets the frame count, clears the block's changes and events and fills the buffers with junk
  // so that a plug-in that does not write them is noticed.
  void prepare(int32 frames);

  std::vector<float> left, right;
  float* channels[2];
  AudioBusBuffers output{};
  ParameterChanges inputChanges;
  ParameterChanges outputChanges;
  EventList events;
  ProcessContext context{};
  ProcessData data{};
};

}  // namespace vey::host
