// PluginSession, messages and ChunkStream.
#include "tests/host/plugin_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/param_ids.h"
#include "vst/host_helpers.h"

namespace vey::host {

// Hosts a VST 3 plug-in for the tests: create() builds the component and, if asked, its
// controller, start() activates it, renderScore() feeds it a score block by block, and stop() and
// the destructor take it down. renderScore() does not call start() itself, so the caller must do
// that first. State travels as bytes through ChunkStream, which can also imitate awkward host
// streams with short, failing or endless transfers. The destructor checks each pointer because
// create() can give up halfway and leave a partly built session to clean up.
PluginSession::~PluginSession() {
  stop();
  // Same condition as for connecting in attachController(), so only links that were made are
  // undone, and while both ends are still alive.
  if (connection && controllerConnection) {
    connection->disconnect(controllerConnection);
    controllerConnection->disconnect(&relay);
  }
  if (controllerConnection)
    controllerConnection->release();
  if (controller) {
    controller->terminate();
    controller->release();
  }
  if (connection)
    connection->release();
  if (processor)
    processor->release();
  if (component) {
    // create() can fail before or during initialize(); the component is then released without
    // terminate().
    if (initialized)
      component->terminate();
    component->release();
  }
}

// Each failure returns an empty pointer, and the local session's destructor releases whatever was
// obtained up to then.
std::unique_ptr<PluginSession> PluginSession::create(IPluginFactory* factory, const TUID cid, std::string* error,
                                                     bool withController) {
  const auto fail = [error](const char* why) {
    if (error)
      *error = why;
    return std::unique_ptr<PluginSession>();
  };
  if (!factory)
    return fail("no factory");
  auto session = std::make_unique<PluginSession>();
  void* obj = nullptr;
  if (factory->createInstance(cid, IComponent::iid, &obj) != kResultOk || !obj)
    return fail("the factory did not create the component");
  session->component = static_cast<IComponent*>(obj);
  if (session->component->queryInterface(IAudioProcessor::iid, &obj) != kResultOk || !obj)
    return fail("the component has no IAudioProcessor");
  session->processor = static_cast<IAudioProcessor*>(obj);
  // Optional: without a connection point the session still works, but no messages are linked.
  if (session->component->queryInterface(IConnectionPoint::iid, &obj) == kResultOk)
    session->connection = static_cast<IConnectionPoint*>(obj);
  if (session->component->initialize(&session->hostContext) != kResultOk)
    return fail("initialize failed");
  session->initialized = true;
  if (withController && !session->attachController(factory, error))
    return nullptr;
  return session;
}

// Takes over the caller's reference to existing, and releases it on failure. An existing
// controller is not initialized here although the destructor terminates it, so it must arrive
// initialized. True does not prove that a controller was attached: a component that names none, or
// whose controller class cannot be created, also succeeds and leaves controller null.
bool PluginSession::attachController(IPluginFactory* factory, std::string* error, IEditController* existing) {
  const auto fail = [error, existing](const char* why) {
    if (error)
      *error = why;
    if (existing)
      existing->release();
    return false;
  };
  if (controller)
    return fail("a controller is attached already");
  IEditController* created = existing;
  if (!created) {
    TUID controllerId;
    void* obj = nullptr;
    if (component->getControllerClassId(controllerId) != kResultOk ||
        factory->createInstance(controllerId, IEditController::iid, &obj) != kResultOk || !obj)
      return true;  // a component without a controller of its own
    created = static_cast<IEditController*>(obj);
    if (created->initialize(&hostContext) != kResultOk) {
      // Not yet stored in the session, and fail() releases only existing, so this reference must
      // be dropped here.
      created->release();
      return fail("the controller did not initialise");
    }
  }
  controller = created;
  controller->setComponentHandler(&handler);
  void* obj = nullptr;
  if (controller->queryInterface(IConnectionPoint::iid, &obj) == kResultOk) {
    controllerConnection = static_cast<IConnectionPoint*>(obj);
    if (connection) {
      // The target is set before connecting, so a message sent during connect() already has a
      // destination. Only the controller's side goes through the relay; the component is connected
      // to the controller directly.
      relay.target = connection;
      controllerConnection->connect(&relay);
      connection->connect(controllerConnection);
    }
  }
  std::vector<std::uint8_t> state;
  // Brings the new controller in line with the component's current values. A component that cannot
  // save its state is still accepted.
  if (saveState(state)) {
    ChunkStream stream(state);
    controller->setComponentState(&stream);
  }
  return true;
}

// The order is fixed by VST 3: set-up while inactive, then activation, then processing. Blocks
// rendered later must not exceed maxBlock.
tresult PluginSession::start(double sampleRate, int32 maxBlock) {
  ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
  tresult result = processor->setupProcessing(setup);
  if (result != kResultOk)
    return result;
  result = component->setActive(true);
  if (result != kResultOk)
    return result;
  // Set only once activation succeeded, so stop() does nothing after a failed start or when called
  // twice.
  active = true;
  processor->setProcessing(true);
  return kResultOk;
}

void PluginSession::stop() {
  if (!active)
    return;
  processor->setProcessing(false);
  component->setActive(false);
  active = false;
}

// On failure bytes keeps its previous content.
bool PluginSession::saveState(std::vector<std::uint8_t>& bytes) {
  ChunkStream stream;
  if (component->getState(&stream) != kResultOk)
    return false;
  bytes = stream.bytes;
  return true;
}

tresult PluginSession::loadState(const std::vector<std::uint8_t>& bytes) {
  ChunkStream stream(bytes);
  const tresult result = component->setState(&stream);
  if (result == kResultOk && controller) {
    // The component has moved the first stream's position, so the controller gets a fresh one
    // starting at 0.
    ChunkStream copy(bytes);
    controller->setComponentState(&copy);
  }
  return result;
}

// The score must be in time order and blockSize positive. With no tail, the last event can fall on
// the end of the buffer and never be sent. When process() fails, the rest of left and right stays
// silent.
bool renderScore(PluginSession& session, const Score& score, double sampleRate, int32 blockSize, double tailSeconds,
                 std::vector<float>& left, std::vector<float>& right) {
  const auto total = static_cast<std::int64_t>(std::ceil((score.length() + tailSeconds) * sampleRate));
  left.assign(static_cast<std::size_t>(std::max<std::int64_t>(total, 0)), 0.0f);
  right.assign(left.size(), 0.0f);
  StereoProcessData pd(blockSize, sampleRate);
  std::size_t next = 0;
  for (std::int64_t start = 0; start < total; start += blockSize) {
    const auto frames = static_cast<int32>(std::min<std::int64_t>(blockSize, total - start));
    pd.prepare(frames);
    pd.context.projectTimeSamples = start;
    // Position in quarter notes: at 48000 Hz and tempo 120, sample 24000 is 0.5 s, which is 1
    // quarter.
    pd.context.projectTimeMusic = static_cast<double>(start) / sampleRate * pd.context.tempo / 60.0;
    pd.context.state |= ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
    while (next < score.events.size()) {
      const ScoreEvent& e = score.events[next];
      const auto at = static_cast<std::int64_t>(std::llround(e.seconds * sampleRate));
      // Later events are due later still, so the scan stops and next carries over. At 48000 Hz
      // with blocks of 512, an event at 0.1 s is sample 4800: it waits for the block at 4608 and
      // gets offset 192.
      if (at >= start + frames)
        break;
      const auto offset = static_cast<int32>(std::max<std::int64_t>(at - start, 0));
      if (e.kind == kNoteOn)
        pd.events.addNoteOn(offset, static_cast<int16>(e.number), e.value);
      else if (e.kind == kNoteOff)
        pd.events.addNoteOff(offset, static_cast<int16>(e.number));
      else if (e.kind == kProgram)
        pd.inputChanges.add(kProgramParamId, offset, static_cast<double>(e.number) / 127.0);
      else
        pd.inputChanges.add(1100 + static_cast<ParamID>(e.number), offset, e.value);
      ++next;
    }
    if (session.processor->process(pd.data) != kResultOk)
      return false;
    // The last block may be short: 1000 samples in blocks of 512 end with 488, and copying more
    // would overrun the output.
    std::copy_n(pd.left.begin(), frames, left.begin() + start);
    std::copy_n(pd.right.begin(), frames, right.begin() + start);
  }
  return true;
}

// The caller owns the returned message; nothing here keeps or releases it.
IMessage* makeMessage(const char* id) {
  auto* message = new Message;
  message->setMessageID(id);
  return message;
}

void setBinary(IMessage* message, const char* key, const void* data, std::size_t size) {
  message->getAttributes()->setBinary(key, data, static_cast<uint32>(size));
}

void setInt(IMessage* message, const char* key, std::int64_t value) { message->getAttributes()->setInt(key, value); }

ChunkStream::ChunkStream(std::vector<std::uint8_t> data, int32 chunkSize) : bytes(std::move(data)), chunk(chunkSize) {}

// Gives the smallest of the request, the chunk size, the bytes left and the failure budget. With
// 10 bytes and chunk 4, requests for 8 return 4, 4, 2 and then 0, so readers have to loop.
tresult PLUGIN_API ChunkStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead)
    *numBytesRead = 0;
  if (!buffer || numBytes < 0)
    return kInvalidArgument;
  // transferred counts reads and writes together and seek() does not reset it; a negative
  // failAfter disables the limit.
  if (failAfter >= 0 && transferred >= failAfter)
    return kResultFalse;
  std::int64_t n = std::min<std::int64_t>(numBytes, chunk);
  if (!endless)
    n = std::min<std::int64_t>(n, static_cast<std::int64_t>(bytes.size()) - position);
  if (failAfter >= 0)
    n = std::min<std::int64_t>(n, failAfter - transferred);
  // After a seek past the end the bytes left are negative; this turns that into an empty read.
  n = std::max<std::int64_t>(n, 0);
  if (endless)
    std::memset(buffer, 0, static_cast<std::size_t>(n));
  else if (n > 0)
    std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(n));
  position += n;
  transferred += n;
  if (numBytesRead)
    *numBytesRead = static_cast<int32>(n);
  return falseOnShortRead && n < numBytes ? kResultFalse : kResultOk;
}

tresult PLUGIN_API ChunkStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten)
    *numBytesWritten = 0;
  if (!buffer || numBytes < 0)
    return kInvalidArgument;
  if (failAfter >= 0 && transferred >= failAfter)
    return kResultFalse;
  std::int64_t n = std::min<std::int64_t>(numBytes, chunk);
  if (failAfter >= 0)
    n = std::min<std::int64_t>(n, failAfter - transferred);
  const auto* from = static_cast<const std::uint8_t*>(buffer);
  // Writing inside existing data overwrites it in place; writing after a seek past the end fills
  // the gap with zeros.
  if (bytes.size() < static_cast<std::size_t>(position + n))
    bytes.resize(static_cast<std::size_t>(position + n));
  if (n > 0)
    std::memcpy(bytes.data() + position, from, static_cast<std::size_t>(n));
  position += n;
  transferred += n;
  if (numBytesWritten)
    *numBytesWritten = static_cast<int32>(n);
  return kResultOk;
}

// A position past the end is accepted, a negative one is refused and leaves the position
// unchanged. Modes other than current and end count from the start.
tresult PLUGIN_API ChunkStream::seek(int64 pos, int32 mode, int64* result) {
  std::int64_t base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? static_cast<std::int64_t>(bytes.size()) : 0;
  if (base + pos < 0)
    return kInvalidArgument;
  position = base + pos;
  if (result)
    *result = position;
  return kResultOk;
}

tresult PLUGIN_API ChunkStream::tell(int64* pos) {
  if (!pos)
    return kInvalidArgument;
  *pos = position;
  return kResultOk;
}

// No addRef() is called here: lifetime stays with the code that declares the stream, such as the
// locals in saveState() and loadState().
tresult PLUGIN_API ChunkStream::queryInterface(const TUID iid, void** obj) {
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IBStream::iid)) {
    *obj = static_cast<IBStream*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace vey::host
