// Patch files parsed and written per second (items_per_second), as a bank scan or a bank save sees them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "storage/patch_text.h"
#include "storage/text_encoding.h"

namespace {

// A spread of realistic files: current format, CR LF line ends and an older version to convert.
std::vector<std::string> sampleTexts() {
  std::vector<std::string> texts;
  for (int k = 0; k < 16; ++k) {
    vey::Patch patch;
    patch.name = "Patch " + std::to_string(k);
    for (int i = 0; i < vey::tv::kParamCount; ++i) {
      const auto& row = vey::tv::ParamTable[i];
      patch.values[i] = row.minValue + (i * 37 + k * 11) % (row.maxValue - row.minValue + 1);
    }
    std::string text = vey::formatPatchText(patch);
    if (k % 4 == 1) {
      std::string crlf;
      for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      text = crlf;
    }
    if (k % 4 == 2) text.replace(text.find("ver=112"), 7, "ver=105");
    texts.push_back(text);
  }
  return texts;
}

void BM_ParsePatchFile(benchmark::State& state) {
  const std::vector<std::string> texts = sampleTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    vey::Patch patch = vey::parsePatchText(texts[i++ % texts.size()]);
    patch.name = vey::normalizeToUtf8(patch.name);
    benchmark::DoNotOptimize(patch);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParsePatchFile);

void BM_WritePatchFile(benchmark::State& state) {
  std::vector<vey::Patch> patches;
  for (const std::string& text : sampleTexts()) patches.push_back(vey::parsePatchText(text));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = vey::formatPatchText(patches[i++ % patches.size()]);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_WritePatchFile);

}  // namespace
