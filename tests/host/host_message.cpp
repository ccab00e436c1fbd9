// AttributeList, Message and HostContext.
#include "tests/host/host_message.h"

#include <cstring>

namespace vey::host {

// Stores typed attributes by key, wraps them in messages, and creates both kinds of object for a
// plug-in that asks the host for them. Each key holds one variant: a setter replaces whatever was
// there, even of another type, and a getter succeeds only for the type stored last. Objects start
// with one reference, which belongs to their creator, and delete themselves when the last one is
// released. A Message holds one reference to its list for as long as it lives.
tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value) {
  if (!id)
    return kInvalidArgument;
  values_[id] = value;
  return kResultOk;
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value) {
  // The null test comes first because the lookup builds a std::string from id, which must not be
  // null.
  const auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<int64>(it->second))
    return kResultFalse;
  value = std::get<int64>(it->second);
  return kResultOk;
}

tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value) {
  if (!id)
    return kInvalidArgument;
  values_[id] = value;
  return kResultOk;
}

tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value) {
  const auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<double>(it->second))
    return kResultFalse;
  value = std::get<double>(it->second);
  return kResultOk;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* string) {
  if (!id || !string)
    return kInvalidArgument;
  // Copies up to the terminating zero, so the caller's buffer may go away afterwards.
  values_[id] = std::u16string(reinterpret_cast<const char16_t*>(string));
  return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  const auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second) || !string)
    return kResultFalse;
  const std::u16string& text = std::get<std::u16string>(it->second);
  // Counts whole units including the terminator: 10 bytes hold 5 units, so at most 4 characters
  // are copied and longer text is cut. A buffer of 0 or 1 byte has no room even for the terminator
  // and is refused.
  const std::size_t capacity = sizeInBytes / sizeof(TChar);
  if (capacity == 0)
    return kResultFalse;
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(string, text.data(), n * sizeof(TChar));
  string[n] = 0;
  return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  // Null data is fine with size 0 and stores an empty attribute, which getBinary then finds as
  // present.
  if (!id || (!data && sizeInBytes))
    return kInvalidArgument;
  const auto* bytes = static_cast<const char*>(data);
  values_[id] = std::vector<char>(bytes, bytes + sizeInBytes);
  return kResultOk;
}

tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  const auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<std::vector<char>>(it->second))
    return kResultFalse;
  const std::vector<char>& bytes = std::get<std::vector<char>>(it->second);
  // Lends the stored bytes without copying. The pointer holds until this key is set again or the
  // list is deleted, and it may be null when the size is 0.
  data = bytes.data();
  sizeInBytes = static_cast<uint32>(bytes.size());
  return kResultOk;
}

tresult PLUGIN_API AttributeList::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IAttributeList)
  QUERY_INTERFACE(iid, obj, IAttributeList::iid, IAttributeList)
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API AttributeList::addRef() { return ++refCount_; }

uint32 PLUGIN_API AttributeList::release() {
  // The count is kept in a local because the member is gone after `delete this`.
  const uint32 left = --refCount_;
  if (left == 0)
    delete this;
  return left;
}

Message::Message() : attributes_(new AttributeList) {}

// Releases instead of deleting, so a list that someone else has referenced outlives its message.
Message::~Message() { attributes_->release(); }

tresult PLUGIN_API Message::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IMessage)
  QUERY_INTERFACE(iid, obj, IMessage::iid, IMessage)
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API Message::addRef() { return ++refCount_; }

uint32 PLUGIN_API Message::release() {
  const uint32 left = --refCount_;
  if (left == 0)
    delete this;
  return left;
}

tresult PLUGIN_API HostContext::createInstance(TUID cid, TUID iid, void** obj) {
  if (!obj)
    return kInvalidArgument;
  const FUID classId = FUID::fromTUID(cid);
  const FUID interfaceId = FUID::fromTUID(iid);
  // Both IDs must name the same interface; every other pair goes to the SDK's host application.
  // The cast makes the void pointer hold exactly the interface the caller will read it as.
  if (classId == IMessage::iid && interfaceId == IMessage::iid) {
    *obj = static_cast<IMessage*>(new Message);
    return kResultTrue;
  }
  if (classId == IAttributeList::iid && interfaceId == IAttributeList::iid) {
    *obj = static_cast<IAttributeList*>(new AttributeList);
    return kResultTrue;
  }
  return HostApplication::createInstance(cid, iid, obj);
}

}  // namespace vey::host
