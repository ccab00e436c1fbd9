// The editor's side of the library browser's model: rebuilt from the host's listing when the editor
// attaches, when the library's generation changes and after each library command; opened from the
// display row.
#include "editor/browser_interaction.h"
#include "editor/editor_core.h"
#include "vst/string_convert.h"

namespace vey {

void BrowserInteraction::refreshLibrary() {
  const browser::HostRefresh r = browser::refreshFromHost(model_, core_.hostApi, generation_);
  if (!r.notice.empty()) core_.setStatus(vst::utf8ToUtf16(r.notice), 10000);
  if (!r.rebuilt) return;
  core_.tooltipStatus().resetTooltip();
  core_.invalidateAll();
}

void BrowserInteraction::pollAndRefreshLibrary() {
  if (core_.hostApi.pollLibrary) generation_ = core_.hostApi.pollLibrary(core_.hostApi.context);
  refreshLibrary();
}

bool BrowserInteraction::pollGeneration() {
  return counterMoved(core_.hostApi.pollLibrary, core_.hostApi.context, generation_);
}

int BrowserInteraction::bankIndexBySource(std::string_view source) {
  if (pollGeneration()) refreshLibrary();
  return model_.findBankBySource(source);
}

void BrowserInteraction::attached() {
  const EditorHostApi& api = core_.hostApi;
  if (!api.pollLibrary) return;
  const int g = api.pollLibrary(api.context);
  if (g > 0) {
    generation_ = g;
    refreshLibrary();
  }
}

void BrowserInteraction::openBrowser(bool write) {
  open_ = true;
  writeMode_ = write;
  std::int32_t bank = -1, slot = -1;
  if (generation_ >= 1 && core_.hostApi.currentPreset) core_.hostApi.currentPreset(core_.hostApi.context, &bank, &slot);
  model_.open(write, generation_ >= 1, bank);
  if (core_.hostApi.startLibraryScan) core_.hostApi.startLibraryScan(core_.hostApi.context);
  refreshLibrary();
  model_.scrollSelectedIntoView();
  if (core_.window) core_.window->browserChanged(true);
  core_.invalidateAll();
}

}  // namespace vey
