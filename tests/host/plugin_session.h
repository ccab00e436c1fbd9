// A plug-in instance as a host drives it: the component created from a factory, initialised with
// a host context, its processor set up and active, plus helpers for messages and state streams.
// Shared by the plug-in tests and tavelo-host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "tests/host/host_fakes.h"
#include "tests/host/host_message.h"
#include "tests/host/note_score.h"

namespace vey::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct PluginSession {
  PluginSession() = default;
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  // Creates the class cid from the factory and initialises it, then (unless withController is
  // false) its edit controller as attachController does. Null (with a reason) on failure.
  static std::unique_ptr<PluginSession> create(IPluginFactory* factory, const TUID cid, std::string* error = nullptr,
                                               bool withController = true);

  // Joins an edit controller to the component as a host does: the component's controller class
  // created and initialised (or `existing`, initialised already, whose reference the session takes),
  // the recording handler set, both connection points connected (the controller's messages pass
  // through `relay`) and the component's state handed over. False with a reason on failure.
  bool attachController(IPluginFactory* factory, std::string* error = nullptr, IEditController* existing = nullptr);

  // setupProcessing, setActive(true) and setProcessing(true); the first failing result.
  tresult start(double sampleRate, int32 maxBlock);
  // setProcessing(false) and setActive(false).
  void stop();

  // The component's state, or setState from bytes.
  bool saveState(std::vector<std::uint8_t>& bytes);
  tresult loadState(const std::vector<std::uint8_t>& bytes);

  HostContext hostContext;
  RecordingHandler handler;  // what the controller told the host
  RecordingPeer relay;       // the controller's messages on their way to the component
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IConnectionPoint* connection = nullptr;
  IEditController* controller = nullptr;  // null when the module has none
  IConnectionPoint* controllerConnection = nullptr;
  bool initialized = false;
  bool active = false;
};

struct Score;

// Plays a score through the session's processor block by block (note events at their sample
// offsets, controllers as parameter points 1100 + n, program changes as points of the program
// parameter), rendering `tailSeconds` after the last event. False when a block failed.
bool renderScore(PluginSession& session, const Score& score, double sampleRate, int32 blockSize, double tailSeconds,
                 std::vector<float>& left, std::vector<float>& right);

// A message with binary and integer attributes, owned by the caller (release it, or use IPtr).
IMessage* makeMessage(const char* id);
void setBinary(IMessage* message, const char* key, const void* data, std::size_t size);
void setInt(IMessage* message, const char* key, std::int64_t value);

// A stream over bytes that hands out at most `chunk` bytes per call and can fail after a budget.
class ChunkStream : public IBStream {
public:
  explicit ChunkStream(std::vector<std::uint8_t> bytes = {}, int32 chunk = 1 << 30);
  virtual ~ChunkStream() = default;

  std::vector<std::uint8_t> bytes;
  int32 chunk;
  std::int64_t failAfter = -1;  // bytes after which read and write fail; -1 = never
  bool endless = false;         // reads never run dry (zeros)
  bool falseOnShortRead = false;  // a read that gives fewer bytes than asked answers kResultFalse

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) SMTG_OVERRIDE;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) SMTG_OVERRIDE;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) SMTG_OVERRIDE;
  tresult PLUGIN_API tell(int64* pos) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
  uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
  std::int64_t position = 0;
  std::int64_t transferred = 0;
};

}  // namespace vey::host
