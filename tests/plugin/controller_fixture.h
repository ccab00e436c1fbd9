// An edit controller as a host holds it: initialised with a host context, a recording component
// handler and a recording peer whose messages land in the handler's call list too, so the order of
// edits and messages can be read from one list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/controller.h"
#include "tests/host/host_fakes.h"
#include "tests/host/host_message.h"
#include "tests/plugin/fake_home.h"

namespace vey::test {

class TracingPeer : public host::RecordingPeer {
public:
  std::vector<std::string>* trace = nullptr;
  Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE {
    if (trace != nullptr && message != nullptr) trace->push_back(std::string("message ") + message->getMessageID());
    return RecordingPeer::notify(message);
  }
};

class ControllerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(controller->initialize(&hostContext), Steinberg::kResultOk);
    controller->setComponentHandler(&handler);
    peer.trace = &handler.calls;
    ASSERT_EQ(controller->connect(&peer), Steinberg::kResultOk);
    peer.messages.clear();
    handler.calls.clear();
  }
  void TearDown() override { controller->terminate(); }

#ifndef _WIN32
  FakeHome home;
#endif
  TracingPeer peer;
  host::RecordingHandler handler;
  host::HostContext hostContext;
  Steinberg::IPtr<VeyTaveloController> controller = Steinberg::owned(new VeyTaveloController());
};

}  // namespace vey::test
