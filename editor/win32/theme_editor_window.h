// The theme editor (Windows): a small owned tool window with the list of themes, a name field with Save
// and Delete, and per colour role a hex field and a swatch that opens the system colour chooser. Every
// edit goes at once to the editor that opened it; the logic lives in themes::ThemeEditorModel.
#pragma once

#include <windows.h>

#include <array>

#include "editor/theme_editor_model.h"
#include "editor/win32/desktop_editor.h"

namespace vey {

inline constexpr const wchar_t* kThemeEditorClassName = L"VeyTaveloThemeEditorWindow";
inline constexpr int kThemeEditorClientWidth = 360;
inline constexpr int kThemeEditorClientHeight = 486;

WindowClassSpec& themeEditorWindowClass();

class ThemeEditorWindow {
public:
  ThemeEditorWindow() = default;
  ~ThemeEditorWindow();
  ThemeEditorWindow(const ThemeEditorWindow&) = delete;
  ThemeEditorWindow& operator=(const ThemeEditorWindow&) = delete;

  // Takes over the callbacks; shows the open window again, or makes it, owned by the editor window's
  // top-level window (none without an editor window).
  void open(HWND editorWindow, themes::ThemeEditorCallbacks callbacks);
  // The hex fields and the selection show the editor's colours again.
  void refresh();
  void close();
  HWND handle() const { return window; }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void fillThemeList();
  void selectCurrentTheme();
  void refreshHexFields();
  void drawSwatch(const DRAWITEMSTRUCT& item);
  void onCommand(int id, int code, HWND control);
  void pickColor(int role);
  void classReleased();

  themes::ThemeEditorModel model;  // the callbacks, the list's entries and where the saved ones are
  HWND window = nullptr;
  HWND themeList = nullptr, deleteButton = nullptr, nameEdit = nullptr;
  std::array<HWND, themes::kRoleCount> hexEdits{}, swatches{};
  bool updating = false;  // the window writes its hex fields: their change notices are its own
  bool classCounted = false;
};

}  // namespace vey
