// Processor start-up state read from the user's data files. The per-user folders come from HOME and the
// XDG variables in the native build, so each case points them at a folder of its own; under Wine the
// shell's folders are shared by every test program of a run, so these cases stay native.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin/processor.h"
#include "storage/patch_text.h"
#include "tests/plugin/fake_home.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::ProcessorStartupRecord;
using vey::test::FakeHome;
using vey::test::TempFolder;

namespace {

ProcessorStartupRecord prepared() {
  ProcessorStartupRecord record;
  for (int i = 0; i < vey::tv::kParamCount; ++i) record.values[i] = vey::tv::ParamTable[i].defaultValue;
  return record;
}

constexpr const char* kData = "config/Vey Music/Vey Tavelo/";
constexpr const char* kPresets = "docs/Vey Music/Vey Tavelo/";

}  // namespace

TEST(ProcessorStartup, NoDataFilesKeepThePreparedRecord) {
  FakeHome home;
  ProcessorStartupRecord record = prepared();
  vey::VeyTaveloProcessor::loadStartupState(record);
  const ProcessorStartupRecord expected = prepared();
  EXPECT_EQ(record.name, "Init");
  EXPECT_EQ(record.color, "default");
  EXPECT_EQ(record.values, expected.values);
  EXPECT_EQ(record.learned, expected.learned);
  EXPECT_FALSE(record.programChangeOn);
  EXPECT_EQ(record.location.slot, -1);
  EXPECT_EQ(record.location.bank, "");
}

TEST(ProcessorStartup, ReadsSwitchMappingsAndTheFirstProgram) {
  FakeHome home;
  home.write(std::string(kData) + "midi_mappings.json", "{\n  \"filter_freq\": 74\n}\n");
  vey::Patch patch;
  patch.name = "Lead";
  patch.color = "red";
  patch.values[vey::tv::param::kOscMix] = 3;
  home.write(std::string(kPresets) + "Leads/002.sy1", vey::formatPatchText(patch));

  for (const auto& [value, on] : {std::pair{"true", true}, std::pair{"True", false}, std::pair{"1", false}}) {
    home.write(std::string(kData) + "settings.json", std::string("{\"programChange\": ") + value + "}");
    ProcessorStartupRecord record = prepared();
    vey::VeyTaveloProcessor::loadStartupState(record);
    EXPECT_EQ(record.programChangeOn, on) << value;
    EXPECT_EQ(record.learned[vey::tv::param::kFilterFreq], 74);
    EXPECT_EQ(record.name, "Lead");
    EXPECT_EQ(record.color, "red");
    EXPECT_EQ(record.values[vey::tv::param::kOscMix], 3);
    EXPECT_EQ(record.location.bank, "Leads");
    EXPECT_EQ(record.location.slot, 1);
  }
}

#endif
