// The suites build engines and voices at a few rates over and over, each case holding its tables only
// while it runs. A host's long-lived instances would keep those rates' tables alive; holding them for
// the whole run does the same here, so that every case does not build them again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/tables/filter_tables.h"
#include "engine/tables/wave_tables.h"

namespace {

class KeptTables : public ::testing::Environment {
public:
  void SetUp() override {
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
      waves_.push_back(vey::tv::WaveTableSet::forSampleRate(rate));
      filters_.push_back(vey::tv::FilterTables::forSampleRate(rate));
    }
  }
  void TearDown() override {
    waves_.clear();
    filters_.clear();
  }

private:
  std::vector<std::shared_ptr<const vey::tv::WaveTableSet>> waves_;
  std::vector<std::shared_ptr<const vey::tv::FilterTables>> filters_;
};

[[maybe_unused]] ::testing::Environment* const kKeptTables = ::testing::AddGlobalTestEnvironment(new KeptTables);

}  // namespace
