// CPluginFactory: the module's class factory (IPluginFactory3) with its class records, and the
// one process-wide factory that GetPluginFactory hands out.
#pragma once

#include <atomic>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace Steinberg {

class CPluginFactory : public IPluginFactory3 {
public:
  // Makes one instance; must not throw. The context is the one given at registration.
  using CreateFunction = FUnknown* (*)(void* context);

  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();
  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

  // Adds a class record; false when the id is taken or the function is null.
  bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);
  bool isClassRegistered(const FUID& cid) const;

  //---FUnknown
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
  uint32 PLUGIN_API release() SMTG_OVERRIDE;

  //---IPluginFactory
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
  int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE;
  //---IPluginFactory2
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
  //---IPluginFactory3
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
  tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

  // One more reference unless the count already reached zero (the object is being destroyed).
  bool tryAddRef();

private:
  const PClassInfo2* classAt(int32 index) const;
  struct Entry {
    PClassInfo2 info;
    CreateFunction create;
    void* context;
  };
  std::atomic<uint32> refCount{1};
  PFactoryInfo factoryInfo;
  std::vector<Entry> classes;
  FUnknown* hostContext = nullptr;
};

// The process-wide factory with one more reference for the caller. When none is alive, `make`
// builds one (returning it with a count of one, or null); creation is serialised.
IPluginFactory* sharedPluginFactory(CPluginFactory* (*make)());

}  // namespace Steinberg
