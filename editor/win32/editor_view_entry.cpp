// Where the editor joins the edit controller: the controller's createView("editor") makes a
// DesktopEditor through the maker installed here when this library is part of the module.
#include "editor/win32/desktop_editor.h"
#include "plugin/controller.h"
#include "plugin/editor_host_api.h"

namespace {

Steinberg::IPlugView* makeEditorView(vey::VeyTaveloController& controller) {
  return new vey::DesktopEditor(&controller, vey::makeEditorHostApi(&controller));
}

const bool installed = (vey::editorViewFunction = &makeEditorView, true);

}  // namespace

// Referenced by the module's link, so this file is never left out of it.
extern "C" bool VeyTaveloEditorViewEntry() { return installed; }
