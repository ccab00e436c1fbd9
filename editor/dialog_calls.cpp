// The editor's side of the system dialogs: each answer goes to its callback once the dialog closed.
#include "editor/editor_core.h"

#include <filesystem>

#include "platform/platform.h"
#include "vst/string_convert.h"

namespace vey {

void EditorCore::trackPopupMenu(const Menu& menu, int screenX, int screenY, const MenuCallback& callback) {
  // Starts at 0, not empty, so with no dialogs or an empty menu the callback still runs and
  // receives 0. An empty answer from popupMenu skips it.
  std::optional<int> id = 0;
  if (dialogs && !menu.empty()) id = dialogs->popupMenu(menu, screenX, screenY);
  if (id && callback) callback(*id);
}

void EditorCore::messageBox(std::u16string_view text, std::u16string_view caption, MessageBoxKind kind,
                            const MenuCallback& callback) {
  // Unlike the popup menu, no answer is made up here: without dialogs the callback is not called.
  if (!dialogs) return;
  const std::optional<int> answer = dialogs->messageBox(text, caption, kind);
  if (answer && callback) callback(*answer);
}

void EditorCore::chooseFolder(std::u16string_view title, const PathCallback& callback) {
  if (!dialogs) return;
  const std::optional<std::u16string> path = dialogs->chooseFolder(title);
  // An empty optional means no choice was made, and the callback is left out.
  if (path && callback) callback(*path);
}

void EditorCore::chooseFile(FileDialogMode mode, const PathCallback& callback) {
  if (!dialogs) return;
  const std::optional<std::u16string> path = dialogs->chooseFile(mode);
  if (path && callback) callback(*path);
}

void EditorCore::promptText(std::u16string_view title, std::u16string_view label, std::u16string_view initial,
                            const PathCallback& callback) {
  if (!dialogs) return;
  const std::optional<std::u16string> text = dialogs->promptText(title, label, initial);
  // Tests whether there is an answer, not whether it has text, so an empty string still reaches
  // the callback.
  if (text && callback) callback(*text);
}

namespace {

// The item's kind when the text is an absolute path of something that exists.
std::optional<platform::FileStat> existingAbsolute(std::string_view utf8Path) {
  std::filesystem::path path;
  // Relative paths are refused because they would depend on the process's working directory.
  if (utf8Path.empty() || !platform::pathFromUtf8(utf8Path, path) || !path.is_absolute()) return std::nullopt;
  return platform::fileStat(path);
}

}  // namespace

void EditorCore::showInExplorer(std::string_view utf8Path) {
  // Accepts a file or a folder; a path that fails the check does nothing and reports nothing.
  if (dialogs && existingAbsolute(utf8Path)) dialogs->showInExplorer(vst::utf8ToUtf16(utf8Path));
}

void EditorCore::openFolder(std::string_view utf8Path) {
  const std::optional<platform::FileStat> stat = existingAbsolute(utf8Path);
  // The directory test matters because the shell would open or run a file given here.
  if (dialogs && stat && stat->directory) dialogs->openWithShell(vst::utf8ToUtf16(utf8Path));
}

void EditorCore::openWithShell(std::u16string_view target) {
  // The target need not be a path, so existence is not checked; just an empty one is dropped.
  if (dialogs && !target.empty()) dialogs->openWithShell(target);
}

}  // namespace vey
