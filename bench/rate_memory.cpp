// Memory a host's rate changes leave behind: one processor set up n times (20, then 100) at 96000 + 17 i
// Hz (a host that reports slightly different rates, or a session across audio devices), one note played
// at each. Counters: the process's resident memory before, after the set-ups and after the instance is
// gone, and the wavetable sets the cache still has alive, with the size of one set. Run each count in a
// process of its own (--benchmark_filter=.../20/) for figures that do not carry the other's memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "engine/tables/filter_tables.h"
#include "engine/tables/wave_tables.h"
#include "plugin/plugin_factory.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor.h"
#include "tests/host/plugin_session.h"
#include "vst/host_helpers.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

double residentMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096.0 / (1 << 20);
}

double setMegabytes(const vey::tv::WaveTableSet& s) {
  double bytes = double(s.planes.size() * sizeof(float) + sizeof s);
  for (const auto* group : {&s.saw, &s.triangle})
    for (const vey::tv::WaveTable& t : *group) bytes += double(t.segments.size() * sizeof(vey::tv::CubicSegment));
  return bytes / (1 << 20);
}

void BM_RateSetups(benchmark::State& state) {
  for (auto _ : state) {
    IPtr<IPluginFactory> factory(GetPluginFactory(), false);
    const double before = residentMegabytes();
    auto session = vey::host::PluginSession::create(factory, vey::VeyTaveloProcessorUID.toTUID());
    if (!session) {
      state.SkipWithError("no processor");
      return;
    }
    double lastSet = 0;
    vey::host::StereoProcessData pd(512);
    for (int i = 0; i < state.range(0); ++i) {
      const double rate = 96000.0 + 17 * i;
      if (session->start(rate, 512) != kResultOk) {
        state.SkipWithError("set-up refused");
        return;
      }
      pd.prepare(512);
      pd.events.addNoteOn(0, 60, 0.8f);
      session->processor->process(pd.data);
      session->stop();
      const auto* processor = static_cast<vey::VeyTaveloProcessor*>(session->component);
      lastSet = setMegabytes(*processor->engineState().voices[0].waveTables);
    }
    const double after = residentMegabytes();
    const double alive = double(vey::tv::waveTableCacheSize());
    session.reset();
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_instance_gone_mb"] = residentMegabytes();
    state.counters["sets_alive"] = alive;
    state.counters["sets_alive_instance_gone"] = double(vey::tv::waveTableCacheSize());
    state.counters["set_mb"] = lastSet;
  }
}
BENCHMARK(BM_RateSetups)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
