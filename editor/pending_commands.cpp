// Commands whose menus are still being built: each does nothing until its own file replaces it here.
#include "editor/editor_core.h"

namespace vey {

bool EditorCore::showLibraryMenu(float, float, int, int) { return false; }
void EditorCore::showImportDialog(int, int) {}

}  // namespace vey
