// Host-side recorders for driving an edit controller as a host does: a connection point that keeps
// every message it is sent (and can pass it on to a processor), and a component handler that keeps
// every edit, group edit and program-list notification. Shared by the plug-in tests and tavelo-host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace vey::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// One message as it arrived: its id and the attributes of the keys the plug-in's messages use.
struct CapturedMessage {
  std::string id;
  std::map<std::string, std::vector<std::uint8_t>> binaries;
  std::map<std::string, std::int64_t> ints;

  std::string text(const std::string& key) const;  // a binary attribute as bytes
};

// A connection peer that records what it is sent; with `target` set it passes each message on.
// Not reference counted: it must outlive whatever holds it.
class RecordingPeer : public IConnectionPoint {
public:
  RecordingPeer() = default;
  virtual ~RecordingPeer() = default;

  std::vector<CapturedMessage> messages;
  IConnectionPoint* target = nullptr;
  std::vector<std::string> ids() const;

  tresult PLUGIN_API connect(IConnectionPoint* other) SMTG_OVERRIDE;
  tresult PLUGIN_API disconnect(IConnectionPoint* other) SMTG_OVERRIDE;
  tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
  uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
  IConnectionPoint* other_ = nullptr;
};

// A component handler that records calls as text: "begin 5", "perform 5 0.5", "end 5",
// "startGroup", "finishGroup", "programList 1400 -1", "restart 1".
class RecordingHandler : public IComponentHandler, public IComponentHandler2, public IUnitHandler {
public:
  RecordingHandler() = default;
  virtual ~RecordingHandler() = default;

  std::vector<std::string> calls;
  // The normalised values of performEdit, in order, by parameter.
  std::map<ParamID, std::vector<ParamValue>> performed;

  tresult PLUGIN_API beginEdit(ParamID id) SMTG_OVERRIDE;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) SMTG_OVERRIDE;
  tresult PLUGIN_API endEdit(ParamID id) SMTG_OVERRIDE;
  tresult PLUGIN_API restartComponent(int32 flags) SMTG_OVERRIDE;

  tresult PLUGIN_API setDirty(TBool state) SMTG_OVERRIDE;
  tresult PLUGIN_API requestOpenEditor(FIDString name) SMTG_OVERRIDE;
  tresult PLUGIN_API startGroupEdit() SMTG_OVERRIDE;
  tresult PLUGIN_API finishGroupEdit() SMTG_OVERRIDE;

  tresult PLUGIN_API notifyUnitSelection(UnitID unitId) SMTG_OVERRIDE;
  tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
  uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }
};

}  // namespace vey::host
