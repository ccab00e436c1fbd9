// tavelo-host: loads a VST 3 bundle by path, prints its factory and class records, checks it,
// or plays a note list, a MIDI file or the demo phrase into a WAV file, saving or restoring the
// processor state on the way.
//
//   tavelo-host info BUNDLE        factory, class records, the controller's parameters, unit and programs
//   tavelo-host check BUNDLE [--expect-sound]
//   tavelo-host render BUNDLE OUT.wav [--notes FILE | --midi FILE | --demo] [--rate HZ] [--block N]
//                      [--tail SECONDS] [--load-state FILE] [--save-state FILE] [--expect-sound]
//                      [--program-bank FOLDER] [--program N] [--expect-patch FILE.sy1]
//   tavelo-host startup BUNDLE [--rate HZ] [--scan]
//   tavelo-host editor BUNDLE OUT.png [--scale S] [--width W] [--ms N] [--script FILE] [--bench]
//
// --program-bank hands the processor the bank in FOLDER for program changes and switches them on,
// as the edit controller does; --program sends program change N (0..127) before the first note;
// --expect-patch fails unless the state after rendering holds the parameter values of that patch.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plugin/processor_state.h"
#include "plugin/program_bank_exchange.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "tests/host/controller_listing.h"
#include "storage/bank_catalog.h"
#include "storage/file_io.h"
#include "tests/host/note_score.h"
#include "tests/host/plugin_session.h"
#include "tests/host/module_checks.h"
#include "tools/host/module_loader.h"
#include "tools/host/startup_timing.h"
#include "tools/host/editor_command.h"
#include "vst/string_convert.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using vey::host::loadModule;
using vey::host::Module;
using vey::host::windowsPath;

namespace {

// A bare char16 pointer carries no length, so callers pass the element count of the source array
// with it, as PClassInfo::kNameSize is for a class name.
std::string text16(const char16* text, std::size_t capacity) { return vey::vst::utf16ToUtf8(text, capacity); }

// Returns 1 only when the factory record itself cannot be read. A class whose record cannot be
// fetched is passed over, so the number after "classes" can be higher than the number of class
// lines below it.
int printInfo(IPluginFactory* factory) {
  PFactoryInfo info;
  if (factory->getFactoryInfo(&info) != kResultOk) {
    std::fprintf(stderr, "tavelo-host: getFactoryInfo failed\n");
    return 1;
  }
  std::printf("factory vendor=\"%s\" url=\"%s\" email=\"%s\" flags=%d\n", info.vendor, info.url, info.email,
              info.flags);
  // Queries the factory for the newer interface and is null if it does not offer one. The total
  // still comes from the base interface, so it is printed either way.
  FUnknownPtr<IPluginFactory3> factory3(factory);
  const int32 count = factory->countClasses();
  std::printf("classes %d\n", count);
  for (int32 i = 0; i < count; ++i) {
    PClassInfo2 c;
    // The null test has to come first: it guards this call and also the getClassInfoUnicode call
    // further down, which uses factory3 unchecked.
    if (!factory3 || factory3->getClassInfo2(i, &c) != kResultOk)
      continue;
    // Room for the 32 hex digits of a class ID and the terminating zero.
    char cid[33] = {};
    FUID::fromTUID(c.cid).toString(cid);
    PClassInfoW w;
    // The wide record is optional. When the call fails, w is never read and unicodeName is printed
    // empty.
    const bool unicode = factory3->getClassInfoUnicode(i, &w) == kResultOk;
    std::printf("class %d cid=%s cardinality=%d category=\"%s\" name=\"%s\" flags=%u subCategories=\"%s\" "
                "vendor=\"%s\" version=\"%s\" sdkVersion=\"%s\" unicodeName=\"%s\"\n",
                i, cid, c.cardinality, c.category, c.name, c.classFlags, c.subCategories, c.vendor, c.version,
                c.sdkVersion, unicode ? text16(w.name, PClassInfo::kNameSize).c_str() : "");
  }
  return 0;
}

// The class records, then what the controller shows once connected to its processor as a host
// connects them (component handler, connection points, the processor's state).
int info(IPluginFactory* factory) {
  if (printInfo(factory) != 0)
    return 1;
  PClassInfo first;
  std::string error;
  // Only class 0 is tried. If its record cannot be read, create is not called and error stays
  // empty, which is how the message below tells "no class to create" from a failed creation.
  auto session = factory->getClassInfo(0, &first) == kResultOk
                     ? vey::host::PluginSession::create(factory, first.cid, &error)
                     : nullptr;
  if (!session) {
    std::fprintf(stderr, "tavelo-host: %s\n", error.empty() ? "no class to create" : error.c_str());
    return 1;
  }
  // A plug-in without a controller is a valid result here, so the exit code stays 0.
  if (!session->controller) {
    std::printf("controller none\n");
    return 0;
  }
  std::printf("controller parameters %d\n", session->controller->getParameterCount());
  for (const std::string& line : vey::host::controllerListing(session->controller))
    std::printf("%s\n", line.c_str());
  return 0;
}

// Replaces whatever the vector held, so render can reuse one buffer for several files. Binary mode
// matters on Windows, where text mode would alter CR LF pairs and stop at a 0x1A byte. An empty
// file counts as read and gives an empty vector.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(std::filesystem::path(windowsPath(path)), std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(std::filesystem::path(windowsPath(path)), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, and a failure there sets the stream's fail state. Testing
  // the stream before the close would miss a disk that fills up at the last moment.
  out.close();
  return static_cast<bool>(out);
}

// Sends the processor the bank of a folder and switches program changes on, as the controller does.
bool sendProgramBank(vey::host::PluginSession& session, const std::string& folder) {
  vey::BankCatalog catalog;
  catalog.loadFolder(std::filesystem::path(windowsPath(folder)));
  // Without a connection point there is nobody to notify, so both conditions are settled before
  // the block is built.
  if (catalog.banks.empty() || !session.connection)
    return false;
  auto block = std::make_unique<vey::ProgramBankBlock>();
  int filled = 0;
  for (int slot = 0; slot < vey::kProgramCount; ++slot) {
    vey::Patch patch;
    // Slots come from the bank at index 0 only. An empty slot leaves a gap instead of moving later
    // ones up: if only slots 0 and 2 load, slot 2 is still program 2 and filled is 2.
    if (!catalog.loadSlotPatch(0, slot, patch))
      continue;
    block->used[static_cast<std::size_t>(slot)] = 1;
    block->values[static_cast<std::size_t>(slot)] = patch.values;
    ++filled;
  }
  const std::vector<std::uint8_t> bytes = vey::encodeProgramBankBlock(*block);
  // The false makes IPtr take the pointer without adding a reference; its destructor still
  // releases once at the end of the function.
  IPtr<IMessage> bank(vey::host::makeMessage("VeyProgramBank"), false);
  vey::host::setBinary(bank, "values", bytes.data(), bytes.size());
  IPtr<IMessage> on(vey::host::makeMessage("VeyProgramChangeOn"), false);
  vey::host::setInt(on, "on", 1);
  // The bank goes first and the switch second, so program changes are not turned on if the
  // processor refuses the bank.
  if (session.connection->notify(bank) != kResultOk || session.connection->notify(on) != kResultOk)
    return false;
  std::printf("program bank %s: %d programs\n", folder.c_str(), filled);
  // A bank with no loadable slot has been sent by now, yet it is reported as a failure, which
  // stops the render.
  return filled > 0;
}

// The state's parameter values against those of a patch file.
bool statePatchMatches(vey::host::PluginSession& session, const std::string& file) {
  std::string text;
  std::vector<std::uint8_t> bytes;
  vey::ProcessorState state;
  // The order counts: saveState fills bytes, and only then can readStateBlob decode them. The
  // state is taken from the session at the time of the call, so calling this after rendering
  // includes the effect of program changes.
  if (vey::readFileCapped(std::filesystem::path(windowsPath(file)), vey::kMaxPatchFileBytes, text) !=
          vey::ReadStatus::Ok ||
      !session.saveState(bytes) || !vey::readStateBlob(bytes.data(), bytes.size(), state)) {
    std::fprintf(stderr, "tavelo-host: cannot compare the state with %s\n", file.c_str());
    return false;
  }
  const vey::Patch expected = vey::parsePatchText(text);
  // The comparison is exact, without tolerance, and covers the values only; a different patch name
  // does not fail it.
  if (state.patch.values != expected.values) {
    std::fprintf(stderr, "tavelo-host: the state does not hold the values of %s (\"%s\")\n", file.c_str(),
                 expected.name.c_str());
    return false;
  }
  std::printf("state holds the values of %s (\"%s\")\n", file.c_str(), expected.name.c_str());
  return true;
}

// The options of `render`, as the command line gives them.
struct RenderOptions {
  std::string out;
  double rate = 48000;
  int32 block = 512;
  double tail = 2.0;
  std::string notes, midi, loadState, saveState, programBank, expectPatch;
  int program = -1;
  bool expectSound = false;
};

// 0 when the options are usable, else the exit code (the reason is printed).
int parseRenderOptions(const std::vector<std::string>& args, RenderOptions& o) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tavelo-host render BUNDLE OUT.wav [options]\n");
    return 2;
  }
  o.out = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--demo")
      continue;
    if (a == "--expect-sound") {
      o.expectSound = true;
      continue;
    }
    if (!hasValue) {
      std::fprintf(stderr, "tavelo-host: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string value = args[++i];
    if (a == "--notes") o.notes = value;
    else if (a == "--midi") o.midi = value;
    else if (a == "--rate") o.rate = std::atof(value.c_str());
    else if (a == "--block") o.block = std::atoi(value.c_str());
    else if (a == "--tail") o.tail = std::atof(value.c_str());
    else if (a == "--load-state") o.loadState = value;
    else if (a == "--save-state") o.saveState = value;
    else if (a == "--program-bank") o.programBank = value;
    else if (a == "--program") o.program = std::atoi(value.c_str());
    else if (a == "--expect-patch") o.expectPatch = value;
    else {
      std::fprintf(stderr, "tavelo-host: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.program < -1 || o.program > 127) {
    std::fprintf(stderr, "tavelo-host: a program 0..127, please\n");
    return 2;
  }
  if (o.block < 1 || o.block > 8192 || !(o.tail >= 0 && o.tail < 600)) {
    std::fprintf(stderr, "tavelo-host: block size 1..8192 and a tail under 600 s, please\n");
    return 2;
  }
  return 0;
}

// The demo phrase, or the note list or MIDI file the options name; false (reason printed) when unreadable.
bool loadScore(const RenderOptions& o, vey::host::Score& score) {
  score = vey::host::demoPhrase();
  std::string error;
  std::vector<std::uint8_t> bytes;
  if (!o.notes.empty()) {
    if (!readFile(o.notes, bytes) || !vey::host::parseNoteList(std::string(bytes.begin(), bytes.end()), score, error)) {
      std::fprintf(stderr, "tavelo-host: note list %s: %s\n", o.notes.c_str(), error.empty() ? "unreadable" : error.c_str());
      return false;
    }
  } else if (!o.midi.empty()) {
    if (!readFile(o.midi, bytes) || !vey::host::parseMidiFile(bytes, score, error)) {
      std::fprintf(stderr, "tavelo-host: MIDI file %s: %s\n", o.midi.c_str(), error.empty() ? "unreadable" : error.c_str());
      return false;
    }
  }
  return true;
}

// Peak and count of frames that are not finite, then the WAV file; the checks the options ask for.
int writeRendered(const RenderOptions& o, const std::vector<float>& left, const std::vector<float>& right,
                  std::size_t eventCount) {
  float peak = 0;
  std::size_t notFinite = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
      ++notFinite;
    else
      peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
  }
  if (!writeFile(o.out, vey::host::encodeWav(left, right, static_cast<int>(o.rate)))) {
    std::fprintf(stderr, "tavelo-host: cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::printf("rendered %zu frames at %g Hz, %zu events, peak %.4f -> %s\n", left.size(), o.rate, eventCount, peak,
              o.out.c_str());
  if (notFinite > 0 || (o.expectSound && peak < 1e-3f)) {
    std::fprintf(stderr, "tavelo-host: %zu frames not finite, peak %.6f\n", notFinite, peak);
    return 1;
  }
  return 0;
}

int render(IPluginFactory* factory, const std::vector<std::string>& args) {
  RenderOptions o;
  if (const int rc = parseRenderOptions(args, o); rc != 0)
    return rc;
  vey::host::Score score;
  if (!loadScore(o, score))
    return 1;
  std::string error;
  std::vector<std::uint8_t> bytes;
  PClassInfo info;
  if (factory->getClassInfo(0, &info) != kResultOk) {
    std::fprintf(stderr, "tavelo-host: the factory lists no class\n");
    return 1;
  }
  auto session = vey::host::PluginSession::create(factory, info.cid, &error);
  if (!session) {
    std::fprintf(stderr, "tavelo-host: %s\n", error.c_str());
    return 1;
  }
  if (!o.loadState.empty()) {
    if (!readFile(o.loadState, bytes) || session->loadState(bytes) != kResultOk) {
      std::fprintf(stderr, "tavelo-host: could not restore the state from %s\n", o.loadState.c_str());
      return 1;
    }
  }
  if (!o.programBank.empty() && !sendProgramBank(*session, o.programBank)) {
    std::fprintf(stderr, "tavelo-host: could not hand over the program bank %s\n", o.programBank.c_str());
    return 1;
  }
  if (o.program >= 0)
    score.events.insert(score.events.begin(), vey::host::ScoreEvent{0.0, vey::host::kProgram, o.program, 0.0f});
  if (session->start(o.rate, o.block) != kResultOk) {
    std::fprintf(stderr, "tavelo-host: the processor refused %g Hz with blocks of %d\n", o.rate, o.block);
    return 1;
  }
  std::vector<float> left, right;
  if (!vey::host::renderScore(*session, score, o.rate, o.block, o.tail, left, right)) {
    std::fprintf(stderr, "tavelo-host: processing failed\n");
    return 1;
  }
  if (const int rc = writeRendered(o, left, right, score.events.size()); rc != 0)
    return rc;
  if (!o.expectPatch.empty() && !statePatchMatches(*session, o.expectPatch))
    return 1;
  if (!o.saveState.empty()) {
    if (!session->saveState(bytes) || !writeFile(o.saveState, bytes)) {
      std::fprintf(stderr, "tavelo-host: could not save the state to %s\n", o.saveState.c_str());
      return 1;
    }
    std::printf("state %zu bytes -> %s\n", bytes.size(), o.saveState.c_str());
  }
  return 0;
}

}  // namespace

// Splits off the command, loads the bundle and hands the factory to the chosen command. Exit codes
// are 0 for success, 1 for a failure and 2 for wrong usage in the commands shown here.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tavelo-host info|check|render|startup|editor BUNDLE [...]\n");
    return 2;
  }
  const std::string command = args[0];
  // From here on args[0] is the bundle and args[1] the first operand after it, which is the layout
  // render relies on.
  args.erase(args.begin());
  // Dispatched before loadModule, so that the bundle has not already been loaded by main when the
  // timing begins.
  if (command == "startup")
    return vey::host::startupTiming(args);
  // Lives until main returns, and so outlasts the factory->release() call below, which runs code
  // inside the loaded module.
  Module module;
  if (!loadModule(args[0], module))
    return 1;
  IPluginFactory* factory = module.getFactory();
  if (!factory) {
    std::fprintf(stderr, "tavelo-host: GetPluginFactory returned null\n");
    return 1;
  }
  // Stays 2 if no command matches. An unknown command is therefore noticed only after the bundle
  // has loaded, and still goes through the release at the end.
  int rc = 2;
  if (command == "info") {
    rc = info(factory);
  } else if (command == "check") {
    vey::host::CheckOptions options;
    for (const std::string& a : args)
      if (a == "--expect-sound")
        options.expectSound = true;
    // The result is ignored on purpose of the flow: the checks run even if the factory record
    // could not be printed.
    printInfo(factory);
    const int failures = vey::host::runModuleChecks(module.getFactory, options);
    std::printf("%s: %d failed\n", failures ? "FAIL" : "ok", failures);
    // The count is reduced to 0 or 1 for the exit code; three failures print "FAIL: 3 failed" and
    // exit with 1.
    rc = failures ? 1 : 0;
  } else if (command == "render") {
    rc = render(factory, args);
  } else if (command == "editor") {
    rc = vey::host::runEditorCommand(factory, args);
  } else {
    std::fprintf(stderr, "tavelo-host: unknown command %s\n", command.c_str());
  }
  // Gives back the reference obtained from getFactory. The sessions of info and render are locals
  // of those functions, so they are gone by this point; a new command should join this path and
  // not return early.
  factory->release();
  return rc;
}
