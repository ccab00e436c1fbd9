// The editor's side of the library browser's model: rebuilt from the host's listing when the editor
// attaches, when the library's generation changes and after each library command; opened from the
// display row.
#include "editor/editor_core.h"
#include "vst/string_convert.h"

namespace vey {

void EditorCore::refreshLibrary() {
  const browser::HostRefresh r = browser::refreshFromHost(browser, hostApi, libraryGeneration);
  if (!r.notice.empty()) setStatus(vst::utf8ToUtf16(r.notice), 10000);
  if (!r.rebuilt) return;
  tips_.resetTooltip();
  invalidateAll();
}

void EditorCore::pollAndRefreshLibrary() {
  if (hostApi.pollLibrary) libraryGeneration = hostApi.pollLibrary(hostApi.context);
  refreshLibrary();
}

int EditorCore::bankIndexBySource(std::string_view source) {
  if (hostApi.pollLibrary) {
    const std::int32_t g = hostApi.pollLibrary(hostApi.context);
    if (g != libraryGeneration) {
      libraryGeneration = g;
      refreshLibrary();
    }
  }
  return browser.findBankBySource(source);
}

void EditorCore::openBrowser(bool write) {
  browserOpen = true;
  writeMode = write;
  std::int32_t bank = -1, slot = -1;
  if (libraryGeneration >= 1 && hostApi.currentPreset) hostApi.currentPreset(hostApi.context, &bank, &slot);
  browser.open(write, libraryGeneration >= 1, bank);
  if (hostApi.startLibraryScan) hostApi.startLibraryScan(hostApi.context);
  refreshLibrary();
  browser.scrollSelectedIntoView();
  if (window) window->browserChanged(true);
  invalidateAll();
}

}  // namespace vey
