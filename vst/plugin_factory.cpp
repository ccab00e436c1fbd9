// CPluginFactory and the process-wide factory pointer.
#include "vst/plugin_factory.h"

#include <cstring>
#include <mutex>
#include <new>

#include "vst/string_convert.h"

namespace Steinberg {

namespace {
// The live factory, or null. Cleared by the factory's destructor, so a host that released the
// last reference and asks again gets a fresh factory, never freed memory.
std::mutex gFactoryMutex;
// Read and written with gFactoryMutex held. It owns no reference, so it does not keep the factory
// alive.
CPluginFactory* gFactory = nullptr;
}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
  // The host's object is released before the lock is taken, so its code does not run under the
  // mutex.
  if (hostContext)
    hostContext->release();
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  // sharedPluginFactory may already have installed a successor while this object was waiting for
  // the lock, and that pointer must survive.
  if (gFactory == this)
    gFactory = nullptr;
}

// Refuses a null create function or a class id already present. context is stored as a raw pointer
// and handed to create for each instance, so it must stay valid as long as instances can be made.
bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
  if (!create || isClassRegistered(FUID::fromTUID(info.cid)))
    return false;
  classes.push_back(Entry{info, create, context});
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
  for (const Entry& entry : classes)
    if (FUnknownPrivate::iidEqual(entry.info.cid, cid.toTUID()))
      return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
    // The caller receives its own reference. IPluginFactory3 derives from the older factory
    // interfaces, so one pointer serves all four ids.
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API CPluginFactory::release() {
  // fetch_sub returns the old count, so going from 2 to 1 yields 1. The result is kept in a local
  // because the object is gone after delete.
  const uint32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0)
    delete this;
  return left;
}

// Takes a reference unless the count has reached zero, when deletion has already begun. A failed
// exchange reloads count, so the loop tests the fresh value for zero again.
bool CPluginFactory::tryAddRef() {
  uint32 count = refCount.load(std::memory_order_relaxed);
  while (count != 0)
    if (refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
      return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info)
    return kInvalidArgument;
  std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

const PClassInfo2* CPluginFactory::classAt(int32 index) const {
  if (index < 0 || index >= static_cast<int32>(classes.size()))
    return nullptr;
  return &classes[static_cast<size_t>(index)].info;
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  const PClassInfo2* src = classAt(index);
  if (!info || !src)
    return kInvalidArgument;
  *info = PClassInfo();
  std::memcpy(info->cid, src->cid, sizeof(TUID));
  info->cardinality = src->cardinality;
  std::memcpy(info->category, src->category, sizeof(info->category));
  std::memcpy(info->name, src->name, sizeof(info->name));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  const PClassInfo2* src = classAt(index);
  if (!info || !src)
    return kInvalidArgument;
  *info = *src;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  const PClassInfo2* src = classAt(index);
  if (!info || !src)
    return kInvalidArgument;
  *info = PClassInfoW();
  std::memcpy(info->cid, src->cid, sizeof(TUID));
  info->cardinality = src->cardinality;
  std::memcpy(info->category, src->category, sizeof(info->category));
  info->classFlags = src->classFlags;
  std::memcpy(info->subCategories, src->subCategories, sizeof(info->subCategories));
  // These fields are UTF-16 in PClassInfoW and need converting, whereas the category strings stay
  // 8-bit and are copied as they are.
  vey::vst::utf8ToUtf16(src->name, info->name, PClassInfo::kNameSize);
  vey::vst::utf8ToUtf16(src->vendor, info->vendor, PClassInfoW::kVendorSize);
  vey::vst::utf8ToUtf16(src->version, info->version, PClassInfoW::kVersionSize);
  vey::vst::utf8ToUtf16(src->sdkVersion, info->sdkVersion, PClassInfoW::kVersionSize);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid)
    return kInvalidArgument;
  for (const Entry& entry : classes) {
    if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
      continue;
    FUnknown* instance = nullptr;
    // An exception must not cross the interface into the host, so a throw is reported like a null
    // instance, as kOutOfMemory.
    try {
      instance = entry.create(entry.context);
    } catch (...) {
      instance = nullptr;
    }
    if (!instance)
      return kOutOfMemory;
    TUID wanted;
    // iid is typed as a string but points to the raw bytes of an id, which may include zeros, so a
    // fixed size is copied.
    std::memcpy(wanted, iid, sizeof(TUID));
    const tresult result = instance->queryInterface(wanted, obj);
    // Drops the reference from create. After a successful query the caller's reference keeps the
    // object alive; after a failed one this lets it be freed.
    instance->release();
    if (result != kResultOk)
      *obj = nullptr;
    return result;
  }
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
  // Adding before releasing keeps the context alive when the same pointer is set again.
  if (context)
    context->addRef();
  if (hostContext)
    hostContext->release();
  hostContext = context;
  return kResultOk;
}

IPluginFactory* sharedPluginFactory(CPluginFactory* (*make)()) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  // A factory whose count has hit zero may still be listed while its destructor waits for this
  // mutex; tryAddRef then fails and a new one is made.
  if (gFactory && gFactory->tryAddRef())
    return gFactory;
  CPluginFactory* made = nullptr;
  try {
    // make runs with the mutex held, so it must not call sharedPluginFactory or destroy a
    // CPluginFactory, as both take the same lock.
    made = make();
  } catch (...) {
    made = nullptr;
  }
  // After a failure null is stored and returned, so the next call tries again.
  gFactory = made;
  return made;
}

}  // namespace Steinberg
