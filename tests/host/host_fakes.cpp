// RecordingPeer and RecordingHandler.
#include "tests/host/host_fakes.h"

#include <cstdio>

namespace vey::host {

namespace {

// The attribute keys of the controller's nine messages.
constexpr const char* kBinaryKeys[] = {"name", "bank", "values", "theme", "cc"};
// Only attributes under these two key lists are captured. One under another key still reaches
// `target` with the message but leaves no trace in the record.
constexpr const char* kIntKeys[] = {"slot", "zoom", "on"};

}  // namespace

std::string CapturedMessage::text(const std::string& key) const {
  // An absent key and an empty attribute both give an empty string; look in `binaries` to tell
  // them apart.
  const auto it = binaries.find(key);
  return it == binaries.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

std::vector<std::string> RecordingPeer::ids() const {
  std::vector<std::string> out;
  for (const CapturedMessage& m : messages)
    out.push_back(m.id);
  return out;
}

tresult PLUGIN_API RecordingPeer::connect(IConnectionPoint* other) {
  if (!other)
    return kInvalidArgument;
  // A plain pointer without a reference; a second connect simply replaces the first peer.
  other_ = other;
  return kResultOk;
}

tresult PLUGIN_API RecordingPeer::disconnect(IConnectionPoint* other) {
  // Only the peer connected last can be disconnected; for another one the connection stays as it
  // is.
  if (other != other_)
    return kResultFalse;
  other_ = nullptr;
  return kResultOk;
}

// Takes a deep copy first, because getBinary only lends a pointer into the message's own storage,
// and then forwards the message. The record is therefore kept even when `target` refuses the
// message, and the sender sees the target's result.
tresult PLUGIN_API RecordingPeer::notify(IMessage* message) {
  if (!message)
    return kInvalidArgument;
  CapturedMessage captured;
  captured.id = message->getMessageID() ? message->getMessageID() : "";
  if (IAttributeList* attributes = message->getAttributes()) {
    for (const char* key : kBinaryKeys) {
      const void* data = nullptr;
      uint32 size = 0;
      if (attributes->getBinary(key, data, size) == kResultOk) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // An empty attribute still creates its key, with no bytes. A null pointer counts as size
        // 0, so it is never read.
        captured.binaries[key].assign(bytes, bytes + (data ? size : 0));
      }
    }
    for (const char* key : kIntKeys) {
      int64 value = 0;
      if (attributes->getInt(key, value) == kResultOk)
        captured.ints[key] = value;
    }
  }
  messages.push_back(std::move(captured));
  return target ? target->notify(message) : kResultOk;
}

tresult PLUGIN_API RecordingPeer::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IConnectionPoint)
  QUERY_INTERFACE(iid, obj, IConnectionPoint::iid, IConnectionPoint)
  *obj = nullptr;
  return kNoInterface;
}

namespace {

std::string call(const char* what, ParamID id) { return std::string(what) + " " + std::to_string(id); }

}  // namespace

tresult PLUGIN_API RecordingHandler::beginEdit(ParamID id) {
  calls.push_back(call("begin", id));
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  char value[32];
  // 17 significant digits identify a double exactly, so 0.1 is recorded as 0.10000000000000001 and
  // two different values never share a text.
  std::snprintf(value, sizeof value, " %.17g", valueNormalized);
  calls.push_back(call("perform", id) + value);
  // The same value is kept as a number, so tests can compare it or feed it to a processor without
  // parsing `calls`.
  performed[id].push_back(valueNormalized);
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::endEdit(ParamID id) {
  calls.push_back(call("end", id));
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::restartComponent(int32 flags) {
  calls.push_back("restart " + std::to_string(flags));
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::setDirty(TBool) { return kResultOk; }
// Refused and not recorded, as this handler has no editor to open.
tresult PLUGIN_API RecordingHandler::requestOpenEditor(FIDString) { return kResultFalse; }

tresult PLUGIN_API RecordingHandler::startGroupEdit() {
  calls.push_back("startGroup");
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::finishGroupEdit() {
  calls.push_back("finishGroup");
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::notifyUnitSelection(UnitID) { return kResultOk; }

tresult PLUGIN_API RecordingHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
  calls.push_back("programList " + std::to_string(listId) + " " + std::to_string(programIndex));
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::queryInterface(const TUID iid, void** obj) {
  // The class inherits FUnknown three times, so the cast must name one base. Using
  // IComponentHandler each time also gives every FUnknown query the same pointer. The macro
  // returns on a match, so the lines after the last one run only for an unknown interface.
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
  QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
  QUERY_INTERFACE(iid, obj, IComponentHandler2::iid, IComponentHandler2)
  QUERY_INTERFACE(iid, obj, IUnitHandler::iid, IUnitHandler)
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace vey::host
