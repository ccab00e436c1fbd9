// The system dialogs of the editor view under Wine, each driven from a timer inside its own modal loop
// the way a user would answer it (keys posted, buttons pressed): menus, message boxes, the folder and
// file choosers, the text prompt; the view going away while one is open; the shell calls recorded.
#ifdef _WIN32
#include "editor/win32/native_dialogs.h"

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/win32/desktop_editor.h"
#include "editor/win32/text_convert.h"
#include "tests/editor/host_window.h"
#include "tests/editor/modal_driver.h"

namespace vey {
namespace {

using namespace Steinberg;

using test::dialogOwnedBy;
using test::dialogTitled;
using test::Driver;
using test::findDialog;
using test::menuKeys;
using test::menuWindow;
using test::postCommand;
using test::postKey;
using test::settings;
using test::showsText;
using test::themeStore;

// A view in a host window for one test; the test may drop the view itself (`view` then null).
struct Fixture {
  HWND host = test::sharedParent();
  DesktopEditor* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  Fixture() { view->attached(host, kPlatformTypeHWND); }
  // The view is taken off its host window before the reference from `new` is given back, since
  // release() may destroy it. A test that has already done both sets `view` to null, and the
  // destructor then leaves the view alone instead of touching an object that may be gone.
  ~Fixture() {
    if (view) {
      view->removed();
      view->release();
    }
  }
  EditorCore& core() { return view->core(); }
};

// Copies unit by unit without converting. That is correct here because wchar_t is 16 bits on
// Windows, so both strings hold UTF-16 and surrogate pairs carry over unchanged.
std::u16string u16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

// A fresh folder in the system's temporary folder (long names), removed with the object.
struct Scratch {
  std::filesystem::path dir;
  explicit Scratch(const char* name) {
    wchar_t temp[MAX_PATH] = {}, longTemp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The long form matters because the tests compare paths as strings: a short 8.3 name in the
    // temporary folder would differ from the spelling a dialog answers. GetLongPathNameW gives 0
    // when it fails, and the path is then used as it came.
    if (!GetLongPathNameW(temp, longTemp, MAX_PATH)) wcscpy(longTemp, temp);
    dir = std::filesystem::path(longTemp) / ("vey-dialogs-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    std::error_code ec;
    // A folder left by an earlier process with the same id would spoil the checks for missing
    // files, so it goes first; errors here are ignored. The creation below takes no error code, so
    // a failure there throws and the test stops.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The items sit at positions 0 to 4, the separator at 1 taking a place of its own, and the tests
// below rely on that order. The ampersand and the tab are there because Windows menus give both a
// special meaning.
Menu sampleMenu() {
  Menu sub = {MenuItem::command(u"Dark", 31, true), MenuItem::command(u"Light", 32)};
  return {MenuItem::command(u"Drum & Bass", 11, true), MenuItem::line(), MenuItem::command(u"Locked\tbank", 12, false, true),
          MenuItem::command(u"Init patch", 13), MenuItem::sub(u"Themes", sub, true)};
}

// A single & would underline the next letter, so it must arrive doubled to show as itself. A tab
// would start the right-hand shortcut column, so it is expected to be dropped: "Locked\tbank"
// becomes "Lockedbank".
TEST(NativeDialogs, PopupMenuHoldsTheDataWithLiteralTextsAndStates) {
  const HMENU menu = buildPopupMenu(sampleMenu());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  auto text = [](HMENU m, UINT pos) {
    wchar_t buffer[64] = {};
    GetMenuStringW(m, pos, buffer, 64, MF_BYPOSITION);
    return std::wstring(buffer);
  };
  struct Row {
    UINT pos;
    const wchar_t* text;
    UINT id;
    UINT state;  // MF_ flags GetMenuState reports
  };
  for (const Row& r : {Row{0, L"Drum && Bass", 11, MF_CHECKED}, Row{1, L"", 0, MF_SEPARATOR},
                       Row{2, L"Lockedbank", 12, MF_GRAYED}, Row{3, L"Init patch", 13, 0}}) {
    EXPECT_EQ(text(menu, r.pos), r.text) << r.pos;
    EXPECT_EQ(GetMenuItemID(menu, static_cast<int>(r.pos)), r.id) << r.pos;
    const UINT mask = r.state == MF_SEPARATOR ? MF_SEPARATOR : MF_CHECKED | MF_GRAYED | MF_SEPARATOR;  // a line counts as greyed too
    EXPECT_EQ(GetMenuState(menu, r.pos, MF_BYPOSITION) & mask, r.state) << r.pos;
  }
  // Position 4 opens a submenu. For such an item GetMenuItemID gives no id and GetMenuState packs
  // the submenu's item count in with the flags, so the handle and the check mark are read with
  // GetMenuItemInfoW instead.
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_SUBMENU | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 4, TRUE, &info));
  EXPECT_TRUE(info.fState & MFS_CHECKED);
  ASSERT_NE(info.hSubMenu, nullptr);
  EXPECT_EQ(text(menu, 4), L"Themes");
  EXPECT_EQ(GetMenuItemCount(info.hSubMenu), 2);
  EXPECT_EQ(GetMenuItemID(info.hSubMenu, 1), 32u);
  EXPECT_TRUE(GetMenuState(info.hSubMenu, 0, MF_BYPOSITION) & MF_CHECKED);
  DestroyMenu(menu);  // the submenu with it
  // DestroyMenu also destroys attached submenus. The old handle is used here just to ask whether
  // it still names a menu; a submenu that had been left detached would show up as a leaked one.
  EXPECT_FALSE(IsMenu(info.hSubMenu));
}

TEST(NativeDialogs, PopupMenuPickedWithKeysAnswersTheItemsId) {
  Fixture f;
  // The calls below go through the core, so this first makes sure that its dialog interface is the
  // view's native one and that real menus open.
  ASSERT_EQ(f.core().dialogs, &f.view->nativeDialogs());
  struct Case {
    // With no item selected, Down starts at the top: 11, then the greyed 12, which keys can still
    // reach, then 13, hence three Downs for "Init patch". Up starts at the bottom on "Themes";
    // Right opens it with "Dark" selected, and Down moves on to "Light", 32.
    std::vector<WPARAM> keys;
    int answer;
  };
  // The separator is skipped; Escape dismisses (0); the submenu opens with the right arrow.
  for (const Case& c : {Case{{VK_DOWN, VK_RETURN}, 11}, Case{{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 13},
                        Case{{VK_ESCAPE}, 0}, Case{{VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 32}}) {
    // The driver has to exist before the menu opens, because trackPopupMenu returns only after the
    // menu has closed. The driver's timer fires inside the menu's own message loop and posts the
    // keys there.
    Driver driver({menuKeys(c.keys)});
    std::vector<int> answers;
    f.core().trackPopupMenu(sampleMenu(), 200, 150, [&](int id) { answers.push_back(id); });
    EXPECT_TRUE(driver.finished());
    // Comparing the whole list also proves that the callback ran exactly once. Escape counts as an
    // answer here, a single 0, unlike the file and folder choosers, which do not call back when
    // cancelled.
    EXPECT_EQ(answers, std::vector<int>{c.answer});
    EXPECT_EQ(menuWindow() && IsWindowVisible(menuWindow()), false);
  }
  // A menu without items is not shown and answers 0.
  EXPECT_EQ(f.view->nativeDialogs().popupMenu({}, 200, 150), 0);
}

TEST(NativeDialogs, MessageBoxShowsItsTextAndAnswersTheButtonPressed) {
  Fixture f;
  bool shown = false;
  const std::wstring caption = L"Tavelo box test";
  // Runs one message box from opening to answer. The call blocks until a step has pressed a
  // button, so `answers` is complete when it returns, and the driver's timer ends with this scope
  // before the next box opens.
  auto box = [&](std::vector<Driver::Step> steps, MessageBoxKind type) {
    Driver driver(std::move(steps));
    std::vector<int> answers;
    f.core().messageBox(u"Delete the bank \"Pads\"?", u16(caption), type, [&](int a) { answers.push_back(a); });
    EXPECT_TRUE(driver.finished());
    return answers;
  };
  // Enter presses the default button: the second one here.
  EXPECT_EQ(box({[&] {
                  // Returning false while the box is not up yet makes the driver try this same
                  // step again at its next tick.
                  const HWND b = dialogTitled(caption);
                  if (!b) return false;
                  shown = showsText(b, L"Delete the bank \"Pads\"?");
                  // The step runs on the thread that owns the box, so GetFocus gives the focused
                  // control inside it. The posted Enter then goes through the box's own key
                  // handling, which is what shows which button is the default.
                  postKey(GetFocus(), VK_RETURN);
                  return true;
                }},
                MessageBoxKind::YesNoWarning),
            std::vector<int>{kIdNo});
  EXPECT_TRUE(shown);
  EXPECT_EQ(box({[&] {
                  const HWND b = dialogTitled(caption);
                  // The command is posted to the box as if the button had been clicked, so this
                  // case tests the mapping from the system's id to the answer and does not depend
                  // on the default button.
                  if (b) postCommand(b, IDYES);
                  return b != nullptr;
                }},
                MessageBoxKind::YesNo),
            std::vector<int>{kIdYes});
  EXPECT_EQ(box({[&] {
                  const HWND b = dialogTitled(caption);
                  if (b) postKey(GetFocus(), VK_RETURN);
                  return b != nullptr;
                }},
                MessageBoxKind::Information),
            std::vector<int>{kIdOk});
}

TEST(NativeDialogs, FolderChooserAnswersTheFolderPickedOrNothing) {
  Fixture f;
  // Under the drive's root: Wine's folder tree does not find the selection inside the user's profile.
  const std::filesystem::path folder = std::filesystem::path(L"C:\\") / ("vey-dialogs-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  // Declared outside the driver's block on purpose: the selection message carries a bare pointer
  // to this string and is handled after the step has returned, so the text must outlive the whole
  // dialog.
  const std::wstring target = folder.wstring();
  bool labelled = false;
  std::vector<std::u16string> answers;
  {
    Driver driver({[&] {
                     // The chooser is recognised by its folder tree or by the label, not by its
                     // caption, which the caller does not set.
                     const HWND d = findDialog([](HWND h) { return FindWindowExW(h, nullptr, WC_TREEVIEWW, nullptr) != nullptr || showsText(h, L"Choose the library folder"); });
                     if (!d) return false;
                     labelled = showsText(d, L"Choose the library folder");
                     // TRUE in wParam says that lParam is a path string. The driver may run the
                     // next step in the same tick, but posted messages keep their order, so the
                     // folder is selected before OK is handled.
                     PostMessageW(d, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(target.c_str()));
                     return true;
                   },
                   [&] {
                     const HWND d = findDialog([](HWND) { return true; });
                     if (d) postCommand(d, IDOK);
                     return d != nullptr;
                   }});
    f.core().chooseFolder(u"Choose the library folder", [&](const std::u16string& p) { answers.push_back(p); });
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_TRUE(labelled);
  ASSERT_EQ(answers.size(), 1u);
  std::error_code ec;
  // Compares the folders themselves and not their spelling, so a difference in letter case does
  // not matter. With the error code given, a path that does not exist yields false and the answer
  // is printed, instead of an exception ending the test.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(std::wstring(answers[0].begin(), answers[0].end())), folder, ec))
      << wideToUtf8(std::wstring(answers[0].begin(), answers[0].end()));
  // Cancelled: no answer at all.
  {
    // The earlier driver's block has ended by now. Driver keeps one static pointer to the running
    // instance and clears it on destruction, so two drivers with overlapping lives would cut each
    // other off.
    Driver driver({[&] {
      const HWND d = findDialog([](HWND) { return true; });
      if (d) postCommand(d, IDCANCEL);
      return d != nullptr;
    }});
    f.core().chooseFolder(u"Choose the library folder", [&](const std::u16string& p) { answers.push_back(p); });
    EXPECT_TRUE(driver.finished());
  }
  // The count is still the 1 from the accepted run, so cancelling did not call back, not even with
  // an empty path.
  EXPECT_EQ(answers.size(), 1u);
  std::filesystem::remove_all(folder, ec);
}

// The file dialog of this thread (the one with a file-type list).
HWND fileDialog() {
  // The question and refusal boxes that open over the file dialog have no such list, so they are
  // not mistaken for it.
  return findDialog([](HWND h) { return GetDlgItem(h, cmb1) != nullptr; });
}
void typeFileName(HWND dialog, const std::wstring& name) {
  // The name field is a combo box in some forms of the dialog and a plain edit field in others, so
  // the second id is tried when the first is absent. Setting the text replaces whatever name the
  // dialog had filled in.
  HWND field = GetDlgItem(dialog, cmb13);
  if (!field) field = GetDlgItem(dialog, edt1);
  SetWindowTextW(field, name.c_str());
}
std::wstring fileTypeShown(HWND dialog, int index) {
  const HWND list = GetDlgItem(dialog, cmb1);
  const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR) return L"(none)";
  // The reported length leaves out the terminating null, but CB_GETLBTEXT writes it. A text of 9
  // characters therefore needs a buffer of 10, which is cut back to 9 afterwards. An index past
  // the end of the list gives "(none)", so a missing type shows up as a mismatch.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

TEST(NativeDialogs, FileChoosersKeepToExistingFilesAddTheExtensionAndAskBeforeOverwriting) {
  Fixture f;
  const Scratch scratch("files");
  const std::filesystem::path& dir = scratch.dir;
  const std::filesystem::path existing = dir / "existing.sy1";
  // The stream is a temporary, closed at the end of this statement, so the file is complete and
  // not held open when the dialogs look at it.
  std::ofstream(existing) << "patch";
  // The system's file dialogs can change the process's current folder while the user browses. It
  // is noted here and compared after each case.
  const std::filesystem::path cwdBefore = std::filesystem::current_path();

  // Each case: the mode, the name typed, what the driver sees and does after OK, the answer.
  struct Case {
    const char* what;
    FileDialogMode mode;
    std::wstring typed;
    // As many entries are read from the dialog as are listed here, so a case with one type checks
    // just the first and an empty list checks none.
    std::vector<std::wstring> types;  // the file-type list as shown, first selected
    bool expectBox;                   // a question or refusal shows over the dialog
    int boxAnswer;                    // pressed in it; after a refusal the dialog is cancelled
    std::optional<std::filesystem::path> answer;
  };
  const std::wstring presets = L"Tavelo presets (*.sy1)";
  const std::vector<Case> cases = {
      {"open an existing file", FileDialogMode::OpenPatch, existing.wstring(), {presets, L"All files (*.*)"}, false, 0, existing},
      {"open a missing file", FileDialogMode::OpenPatch, (dir / "missing.sy1").wstring(), {presets}, true, IDOK, std::nullopt},
      {"import an existing file", FileDialogMode::Import, existing.wstring(),
       {L"Tavelo presets / ZIP banks (*.sy1;*.zip)", L"All files (*.*)"}, false, 0, existing},
      {"import a missing file", FileDialogMode::Import, (dir / "missing.zip").wstring(), {}, true, IDOK, std::nullopt},
      {"save under a new name", FileDialogMode::SavePatch, (dir / "Fresh Lead").wstring(), {presets}, false, 0, dir / "Fresh Lead.sy1"},
      {"save over a file, confirmed", FileDialogMode::SavePatch, existing.wstring(), {}, true, IDYES, existing},
      {"save over a file, refused", FileDialogMode::SavePatch, existing.wstring(), {}, true, IDNO, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND dialog = nullptr;
    bool boxSeen = false;
    std::vector<std::wstring> typesShown;
    LRESULT typeSelected = CB_ERR;
    std::vector<Driver::Step> steps = {[&] {
                                         // The handle is kept outside the step because the later
                                         // steps need it: they find the box by its owner, and the
                                         // cancel goes to this dialog.
                                         dialog = fileDialog();
                                         if (!dialog) return false;
                                         for (std::size_t i = 0; i < c.types.size(); ++i) typesShown.push_back(fileTypeShown(dialog, static_cast<int>(i)));
                                         typeSelected = SendMessageW(GetDlgItem(dialog, cmb1), CB_GETCURSEL, 0, 0);
                                         typeFileName(dialog, c.typed);
                                         postCommand(dialog, IDOK);
                                         return true;
                                       }};
    if (c.expectBox) {
      steps.push_back([&] {
        const HWND box = dialogOwnedBy(dialog);
        if (!box) return false;
        boxSeen = true;
        postCommand(box, c.boxAnswer);
        return true;
      });
      // After a refused overwrite or a missing file the chooser stays open, so without this step
      // the call would not return until the driver's deadline. Where an answer is expected, as
      // after IDYES, the dialog closes by itself and this step would wait in vain.
      if (!c.answer) steps.push_back([&] {
        // Back in the file dialog once the box has gone: cancel it.
        if (dialogOwnedBy(dialog)) return false;
        postCommand(dialog, IDCANCEL);
        return true;
      });
    }
    Driver driver(std::move(steps));
    std::vector<std::filesystem::path> answers;
    f.core().chooseFile(c.mode, [&](const std::u16string& p) { answers.emplace_back(std::wstring(p.begin(), p.end())); });
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(boxSeen, c.expectBox);
    EXPECT_EQ(typesShown, c.types);
    EXPECT_EQ(typeSelected, 0) << "the first file type is selected";
    if (c.answer) {
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].wstring(), c.answer->wstring());
    } else {
      EXPECT_TRUE(answers.empty());
    }
    EXPECT_EQ(std::filesystem::current_path(), cwdBefore) << "the process's folder stays";
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "Fresh Lead.sy1")) << "the chooser only names the file";
}

// The prompt's parts once it shows: the dialog and its edit field.
struct Prompt {
  HWND dialog = nullptr, edit = nullptr;
  // 100 is the control id of the prompt's edit field. While the dialog or the field is missing
  // this gives false, which the steps pass on to the driver as "try again".
  bool find(const std::wstring& title) {
    dialog = dialogTitled(title);
    edit = dialog ? GetDlgItem(dialog, 100) : nullptr;
    return edit != nullptr;
  }
};

TEST(NativeDialogs, TextPromptOpensCentredWithItsTextSelectedAndReturnsWhatWasTyped) {
  Fixture f;
  const std::wstring title = L"New bank";
  struct Seen {
    std::wstring label, text, ok, cancel;
    // 99 is a value no check below accepts, so the test also fails when `look` never ran.
    DWORD selStart = 99, selEnd = 99;
    bool focused = false;
    int centreDx = 99, centreDy = 99;
  } seen;
  // Reads the prompt from inside its modal loop, while the windows exist. Only the first case
  // calls it, before typing anything, so it sees the prompt as it opened; the results are checked
  // after the loop.
  auto look = [&](const Prompt& p) {
    seen.label = windowText(FindWindowExW(p.dialog, nullptr, L"Static", nullptr));
    seen.text = windowText(p.edit);
    seen.ok = windowText(GetDlgItem(p.dialog, IDOK));
    seen.cancel = windowText(GetDlgItem(p.dialog, IDCANCEL));
    SendMessageW(p.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&seen.selStart), reinterpret_cast<LPARAM>(&seen.selEnd));
    seen.focused = GetFocus() == p.edit;
    RECT r, work;
    GetWindowRect(p.dialog, &r);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(p.dialog, MONITOR_DEFAULTTONEAREST), &info);
    work = info.rcWork;
    // The centres are compared within the monitor's work area, which leaves out the taskbar.
    // Halving whole pixels can lose up to one, hence the tolerance of 1 below.
    seen.centreDx = (r.left + r.right) / 2 - (work.left + work.right) / 2;
    seen.centreDy = (r.top + r.bottom) / 2 - (work.top + work.bottom) / 2;
  };
  // Each case: what is done in the prompt, and the answer (none when cancelled).
  struct Case {
    const char* what;
    std::function<void(const Prompt&)> act;
    std::optional<std::u16string> answer;
  };
  // The characters are posted like the key that follows them, so they reach the field first. The
  // text starts out selected, so the first character replaces it, and one backspace empties the
  // field.
  auto type = [](HWND edit, std::wstring_view text) {
    for (const wchar_t ch : text) PostMessageW(edit, WM_CHAR, ch, 0);
  };
  const std::vector<Case> cases = {
      {"typed over the selection, Enter", [&](const Prompt& p) { look(p); type(p.edit, L"Pads & Strings"); postKey(p.edit, VK_RETURN); },
       u"Pads & Strings"},
      {"kept, OK pressed", [&](const Prompt& p) { postCommand(p.dialog, IDOK); }, u"Bank 1"},
      {"emptied, Enter", [&](const Prompt& p) { type(p.edit, L"\b"); postKey(p.edit, VK_RETURN); }, u""},
      {"typed, Escape", [&](const Prompt& p) { type(p.edit, L"x"); postKey(p.edit, VK_ESCAPE); }, std::nullopt},
      {"the close box", [&](const Prompt& p) { PostMessageW(p.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }, std::nullopt},
      {"Cancel pressed", [&](const Prompt& p) { postCommand(p.dialog, IDCANCEL); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver driver({[&] {
      Prompt p;
      if (!p.find(title)) return false;
      c.act(p);
      return true;
    }});
    std::vector<std::u16string> answers;
    f.core().promptText(u16(title), u"Name of the new bank:", u"Bank 1", [&](const std::u16string& t) { answers.push_back(t); });
    EXPECT_TRUE(driver.finished());
    // An emptied field that is accepted calls back once with an empty string, while a cancelled
    // prompt does not call back. The list keeps these two apart: one empty element against no
    // element.
    EXPECT_EQ(answers, c.answer ? std::vector<std::u16string>{*c.answer} : std::vector<std::u16string>{});
  }
  EXPECT_EQ(seen.label, L"Name of the new bank:");
  EXPECT_EQ(seen.text, L"Bank 1");
  EXPECT_EQ(seen.ok, L"OK");
  EXPECT_EQ(seen.cancel, L"Cancel");
  EXPECT_EQ(seen.selStart, 0u);
  EXPECT_EQ(seen.selEnd, 6u);
  EXPECT_TRUE(seen.focused);
  EXPECT_LE(std::abs(seen.centreDx), 1);
  EXPECT_LE(std::abs(seen.centreDy), 1);

  // Cancelled, the caller's text stays as it was; accepted, it holds the field's text.
  std::wstring text = L"kept";
  // Calls the dialog function directly to see its return value and its in-out text. The typed z
  // replaces the selected "kept", so Enter leaves "z", while Escape must leave the caller's string
  // untouched although the field had changed.
  auto direct = [&](WPARAM key) {
    Driver driver({[&] {
      Prompt p;
      if (p.find(L"Direct")) PostMessageW(p.edit, WM_CHAR, L'z', 0), postKey(p.edit, key);
      return p.edit != nullptr;
    }});
    const bool accepted = runTextInputDialog(f.view->windowHandle(), L"Direct", L"Label", text);
    EXPECT_TRUE(driver.finished());
    return accepted;
  };
  EXPECT_FALSE(direct(VK_ESCAPE));
  EXPECT_EQ(text, L"kept");
  EXPECT_TRUE(direct(VK_RETURN));
  EXPECT_EQ(text, L"z");
}

TEST(NativeDialogs, TheViewGoingAwayDuringADialogAnswersNothing) {
  // The host removes and releases the view from inside the dialog's loop; the user then answers.
  struct Case {
    const char* what;
    std::function<void(EditorCore&, std::vector<std::u16string>&)> open;
    std::function<bool()> answer;  // false while the dialog is not there yet
  };
  // The title pointer is copied into the step, which is enough because the titles passed in are
  // string literals and live as long as the program.
  auto pressIn = [](const wchar_t* title, int id) {
    return [title, id] {
      const HWND d = dialogTitled(title);
      if (d) postCommand(d, id);
      return d != nullptr;
    };
  };
  const std::vector<Case> cases = {
      {"menu",
       [](EditorCore& core, std::vector<std::u16string>& got) {
         core.trackPopupMenu(sampleMenu(), 200, 150, [&](int id) { got.push_back(u"menu " + u16(std::to_wstring(id))); });
       },
       [] {
         // The menu may close by itself with its window; else the user picks an item.
         if (const HWND m = menuWindow(); m && IsWindowVisible(m)) postKey(m, VK_DOWN), postKey(m, VK_RETURN);
         // Done either way: a menu that has already closed needs no answer, and waiting for it
         // would run into the deadline.
         return true;
       }},
      {"box",
       [](EditorCore& core, std::vector<std::u16string>& got) {
         core.messageBox(u"Going?", u"Gone box", MessageBoxKind::YesNo, [&](int) { got.push_back(u"box"); });
       },
       pressIn(L"Gone box", IDYES)},
      {"prompt",
       [](EditorCore& core, std::vector<std::u16string>& got) {
         core.promptText(u"Gone prompt", u"Name:", u"x", [&](const std::u16string& t) { got.push_back(t); });
       },
       pressIn(L"Gone prompt", IDOK)},
      {"file",
       [](EditorCore& core, std::vector<std::u16string>& got) {
         core.chooseFile(FileDialogMode::SavePatch, [&](const std::u16string& t) { got.push_back(t); });
       },
       [] {
         const HWND d = fileDialog();
         if (d) typeFileName(d, L"C:\\gone.sy1"), postCommand(d, IDOK);
         return d != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    bool dialogOpen = false;
    // A copy, because the first step sets the fixture's own pointer to null while this one is
    // still needed to open the dialog.
    DesktopEditor* view = f.view;
    Driver driver({[&] {
                     // Nothing is taken away before a menu or dialog is really up; otherwise the
                     // case would test opening a dialog on a dead view instead.
                     dialogOpen = menuWindow() || findDialog([](HWND) { return true; });
                     if (!dialogOpen) return false;
                     view->removed();
                     view->release();  // the host's last reference: the dialog's call holds the view now
                     // Keeps the fixture's destructor from removing and releasing the view a
                     // second time.
                     f.view = nullptr;
                     return true;
                   },
                   c.answer});
    std::vector<std::u16string> got;
    c.open(view->core(), got);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(dialogOpen);
    EXPECT_TRUE(got.empty()) << "no answer is acted on";
    // By now the modal call has returned and its hold on the view has ended, so both the editor's
    // child window and its use of the window class must be gone.
    EXPECT_EQ(FindWindowExW(f.host, nullptr, kEditorWindowClassName, nullptr), nullptr);
    EXPECT_EQ(editorWindowClass().useCount, 0);
  }
}

// Stands in for the real shell and notes each request, so the test opens no Explorer window or
// browser.
struct RecordingShell : ShellCalls {
  std::vector<std::wstring> selected, opened;
  std::vector<HWND> owners;
  void selectInExplorer(const std::wstring& path) override { selected.push_back(path); }
  void open(HWND owner, const std::wstring& target) override {
    opened.push_back(target);
    owners.push_back(owner);
  }
};

TEST(NativeDialogs, ShellCallsGoThroughTheirSeamWithBackslashPaths) {
  Fixture f;
  RecordingShell shell;
  f.view->nativeDialogs().useShell(&shell);
  const Scratch scratch("shell");
  const std::filesystem::path& dir = scratch.dir;
  const std::filesystem::path file = dir / "Lead.sy1";
  std::ofstream(file) << "patch";
  std::string slashed = wideToUtf8(file.wstring());
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  f.core().showInExplorer(slashed);
  f.core().showInExplorer(wideToUtf8(file.wstring()));
  f.core().showInExplorer(wideToUtf8((dir / "missing.sy1").wstring()));
  // Of the four calls, two are recorded: the path with forward slashes arrives with backslashes,
  // the native one unchanged. The missing file and this bare relative name are dropped without a
  // call.
  f.core().showInExplorer("Lead.sy1");
  EXPECT_EQ(shell.selected, (std::vector<std::wstring>{file.wstring(), file.wstring()}));
  f.core().openFolder(wideToUtf8(dir.wstring()));
  f.core().openFolder(wideToUtf8(file.wstring()));  // not a folder
  f.core().openWithShell(u"https://example.invalid/releases");
  // The folder and the web address get through; the path of a file given as a folder does not.
  // Both requests carry the editor's window as owner.
  EXPECT_EQ(shell.opened, (std::vector<std::wstring>{dir.wstring(), L"https://example.invalid/releases"}));
  EXPECT_EQ(shell.owners, (std::vector<HWND>{f.view->windowHandle(), f.view->windowHandle()}));

  // The pointer's position for menus, and no dialogs once the window has gone.
  if (SetCursorPos(123, 145)) {
    EXPECT_EQ(f.core().window->cursorScreenPos(), (std::pair<int, int>{123, 145}));
  }
  f.view->removed();
  EXPECT_EQ(f.core().dialogs, nullptr);
  // The fixture still holds its reference, so the dialogs object can be asked after removal. No
  // value means that nothing could be shown, which differs from the 0 of a dismissed or empty
  // menu.
  EXPECT_EQ(f.view->nativeDialogs().popupMenu(sampleMenu(), 0, 0), std::nullopt);
  EXPECT_EQ(f.view->nativeDialogs().messageBox(u"x", u"y", MessageBoxKind::Ok), std::nullopt);
}

}  // namespace
}  // namespace vey
#endif
