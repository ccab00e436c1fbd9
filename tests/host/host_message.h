// The host's messages and the host context that hands them out. The SDK's own host attribute list
// loses the storage of an empty binary attribute, which the plug-in sends (an empty bank id or
// patch name), so the tests and tavelo-host give the plug-in these instead.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace vey::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

class AttributeList : public IAttributeList {
public:
  AttributeList() = default;
  virtual ~AttributeList() = default;

  tresult PLUGIN_API setInt(AttrID id, int64 value) SMTG_OVERRIDE;
  tresult PLUGIN_API getInt(AttrID id, int64& value) SMTG_OVERRIDE;
  tresult PLUGIN_API setFloat(AttrID id, double value) SMTG_OVERRIDE;
  tresult PLUGIN_API getFloat(AttrID id, double& value) SMTG_OVERRIDE;
  tresult PLUGIN_API setString(AttrID id, const TChar* string) SMTG_OVERRIDE;
  tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) SMTG_OVERRIDE;
  tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) SMTG_OVERRIDE;
  tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) SMTG_OVERRIDE;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
  uint32 PLUGIN_API release() SMTG_OVERRIDE;

private:
  using Value = std::variant<int64, double, std::u16string, std::vector<char>>;
  std::atomic<uint32> refCount_{1};
  std::map<std::string, Value> values_;
};

class Message : public IMessage {
public:
  Message();
  virtual ~Message();

  const char* PLUGIN_API getMessageID() SMTG_OVERRIDE { return id_.c_str(); }
  void PLUGIN_API setMessageID(const char* id) SMTG_OVERRIDE { id_ = id ? id : ""; }
  IAttributeList* PLUGIN_API getAttributes() SMTG_OVERRIDE { return attributes_; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
  uint32 PLUGIN_API release() SMTG_OVERRIDE;

private:
  std::atomic<uint32> refCount_{1};
  std::string id_;
  AttributeList* attributes_;
};

// The SDK's host application, with messages and attribute lists of the kinds above.
class HostContext : public HostApplication {
public:
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) SMTG_OVERRIDE;
};

}  // namespace vey::host
