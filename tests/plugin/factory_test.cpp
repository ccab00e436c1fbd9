// The module factory: identity and lifetime, factory information and class records, creation.
#include "plugin/plugin_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "plugin/plugin_ids.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "tests/host/module_checks.h"
#include "tests/host/plugin_session.h"
#include "tests/plugin/fake_home.h"
#include "vst/string_convert.h"

namespace vey {
namespace {

using namespace Steinberg;

// The values release() returns carry the proof. Two calls leave a count of 2, so the releases give
// 1 and then 0, and the third call has to build a new object.
TEST(Factory, OneSharedFactoryWhileReferencedAndAFreshOneAfterTheLastRelease) {
  IPluginFactory* first = GetPluginFactory();
  IPluginFactory* second = GetPluginFactory();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->release(), 1u);  // the second call added exactly one reference
  EXPECT_EQ(first->release(), 0u);   // gone

  // Under ASan this would be a use after free if the pointer were kept.
  IPluginFactory* again = GetPluginFactory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 2);
  again->release();
}

TEST(Factory, ThreadsAskingAtOnceShareOneFactory) {
  IPluginFactory* got[8] = {};
  std::vector<std::thread> threads;
  // Each slot is a reference into got, so the capture stays valid after the loop step ends and
  // every thread writes its own element without a lock.
  for (IPluginFactory*& slot : got)
    threads.emplace_back([&slot] { slot = GetPluginFactory(); });
  for (std::thread& t : threads)
    t.join();
  for (IPluginFactory* f : got)
    EXPECT_EQ(f, got[0]);
  // Eight calls took eight references, so each slot owes one release although the pointers are
  // equal.
  for (IPluginFactory* f : got)
    f->release();
}

TEST(Factory, InformationAndClassRecords) {
  // The false makes IPtr adopt the reference GetPluginFactory already added; one more would keep
  // the factory alive past this test.
  IPtr<IPluginFactory> factory(GetPluginFactory(), false);
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Vey");
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_EQ(std::strncmp(info.email, "mailto:", 7), 0);

  FUnknownPtr<IPluginFactory3> factory3(factory);
  ASSERT_TRUE(factory3);

  const struct {
    const PClassInfo2& record;
    const FUID& cid;
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
  } expected[] = {
      {processorClassInfo(), VeyTaveloProcessorUID, "Audio Module Class", "Vey Tavelo", 1, "Instrument|Synth"},
      {controllerClassInfo(), VeyTaveloControllerUID, "Component Controller Class", "Vey TaveloController", 0, ""},
  };
  for (const auto& e : expected) {
    EXPECT_TRUE(FUnknownPrivate::iidEqual(e.record.cid, e.cid.toTUID()));
    EXPECT_EQ(e.record.cardinality, 2147483647);
    EXPECT_STREQ(e.record.category, e.category);
    EXPECT_STREQ(e.record.name, e.name);
    EXPECT_EQ(e.record.classFlags, e.flags);
    EXPECT_STREQ(e.record.subCategories, e.subCategories);
    EXPECT_STREQ(e.record.vendor, "");
    EXPECT_STREQ(e.record.version, "1.1.10");
    EXPECT_STREQ(e.record.sdkVersion, "VST 3.8.1");
  }

  // The factory lists the processor first, in all three forms.
  PClassInfo2 info2;
  ASSERT_EQ(factory3->getClassInfo2(0, &info2), kResultOk);
  // Comparing the whole struct also covers the bytes behind each string's terminator, so the
  // record has to come out whole and not just as equal text.
  EXPECT_EQ(std::memcmp(&info2, &processorClassInfo(), sizeof(PClassInfo2)), 0);
  PClassInfoW infoW;
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(vst::utf16ToUtf8(infoW.name, PClassInfo::kNameSize), "Vey Tavelo");
  EXPECT_EQ(vst::utf16ToUtf8(infoW.version, PClassInfoW::kVersionSize), "1.1.10");
  EXPECT_EQ(vst::utf16ToUtf8(infoW.sdkVersion, PClassInfoW::kVersionSize), "VST 3.8.1");
  EXPECT_STREQ(infoW.subCategories, "Instrument|Synth");
  EXPECT_EQ(infoW.classFlags, 1u);
  PClassInfo info1;
  ASSERT_EQ(factory->getClassInfo(0, &info1), kResultOk);
  EXPECT_STREQ(info1.name, "Vey Tavelo");
  // Valid indexes run from 0 to countClasses() - 1, here 0 and 1. One past the end and -1 must
  // both be refused.
  EXPECT_NE(factory->getClassInfo(factory->countClasses(), &info1), kResultOk);
  EXPECT_NE(factory3->getClassInfoUnicode(-1, &infoW), kResultOk);
}

TEST(Factory, CreatesIndependentProcessorsAndRefusesOtherIds) {
  IPtr<IPluginFactory> factory(GetPluginFactory(), false);
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(factory->createInstance(VeyTaveloProcessorUID.toTUID(), Vst::IComponent::iid, &a), kResultOk);
  ASSERT_EQ(factory->createInstance(VeyTaveloProcessorUID.toTUID(), Vst::IAudioProcessor::iid, &b), kResultOk);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // One object can have a different address for each interface, so comparing a with b directly
  // proves nothing. Asking a for IAudioProcessor gives two pointers of the same interface, which
  // differ only if the objects do.
  FUnknownPtr<Vst::IAudioProcessor> aProcessor(static_cast<Vst::IComponent*>(a));
  EXPECT_NE(static_cast<void*>(aProcessor.getInterface()), b);
  // A void* from createInstance may only be cast back to the interface that was asked for:
  // IComponent for a, IAudioProcessor for b. aProcessor holds a reference of its own until the
  // test ends.
  static_cast<Vst::IComponent*>(a)->release();
  static_cast<Vst::IAudioProcessor*>(b)->release();

  const FUID unknown(1, 2, 3, 4);
  // Starting from a value that is not null gives the check below its meaning: createInstance
  // itself has to clear the pointer when it fails.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_NE(factory->createInstance(unknown.toTUID(), Vst::IComponent::iid, &none), kResultOk);
  EXPECT_EQ(none, nullptr);
  // A known class asked for an interface it lacks gives nothing and leaks nothing.
  EXPECT_NE(factory->createInstance(VeyTaveloProcessorUID.toTUID(), IPluginFactory::iid, &none), kResultOk);
  EXPECT_EQ(none, nullptr);
}

// The same checks tavelo-host runs against the bundle under Wine, here on the linked module.
TEST(Factory, ModuleChecksPass) {
#ifndef _WIN32
  test::FakeHome home;  // the checks learn a controller and switch program changes on, then put them back
#endif
  EXPECT_EQ(host::runModuleChecks(&GetPluginFactory, host::CheckOptions{true}), 0);
}

TEST(StringConvert, Utf8ToUtf16AndBack) {
  // One text for each UTF-8 length, 1 to 4 bytes per character. The last needs a surrogate pair in
  // UTF-16.
  const std::string texts[] = {"Vey Tavelo", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xB9"};
  for (const std::string& t : texts)
    EXPECT_EQ(vst::utf16ToUtf8(vst::utf8ToUtf16(t)), t);
  EXPECT_EQ(vst::utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // an overlong '/' stays no '/'

  // Three bytes become one replacement character here, while the overlong form above gives one per
  // byte.
  EXPECT_EQ(vst::utf8ToUtf16("a\xED\xA0\x80z"), u"a\uFFFDz");  // encoded surrogate
  Steinberg::char16 small[4];
  EXPECT_FALSE(vst::utf8ToUtf16("abcdef", small, 4));
  EXPECT_EQ(vst::utf16ToUtf8(small, 4), "abc");
  // The letters, the pair and the terminator need 2 + 2 + 1 = 5 units. With 4, only half the pair
  // would fit, so it is left out entirely.
  EXPECT_FALSE(vst::utf8ToUtf16("ab\xF0\x9F\x8E\xB9", small, 4));  // the pair does not fit whole
  EXPECT_EQ(vst::utf16ToUtf8(small, 4), "ab");
}

}  // namespace
}  // namespace vey
