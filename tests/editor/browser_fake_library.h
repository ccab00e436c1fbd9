// A library behind a host API table for the browser's input tests: banks held as data and listed as the
// model lists them, a current program, and every library call the editor makes written to a log
// ("load 1 4", "save 2 0 Name", "create User", "swap 1 2 9", "copy 1 2 3", "scan", "folder").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/editor_core.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/editor/fake_text.h"

namespace vey::test {

struct FakeLibrary {
  struct Bank {
    std::string name, source;
    bool readOnly = false;
    std::vector<std::string> slots = std::vector<std::string>(128);
  };
  std::vector<Bank> banks;
  int generation = 1;
  int curBank = -1, curSlot = -1;
  std::vector<std::string> log;
  bool loadOk = true, saveOk = true, swapOk = true;
  int createAnswer = 0;  // 0: make the bank and answer its index; else this answer
  int copyAnswer = 0;    // 0: copy into the first free slot and answer it; else this answer
  std::string folder = "/no/such/folder";
  std::string patch = "Init";
  std::string listing;

  // Bank `name` at the end of the list with the first `filled` slots named name + number.
  Bank& add(const std::string& name, int filled, bool readOnly = false) {
    Bank b;
    b.name = name;
    b.source = "lib/" + name;
    b.readOnly = readOnly;
    for (int k = 0; k < filled; ++k) b.slots[static_cast<std::size_t>(k)] = name + " " + std::to_string(k + 1);
    banks.push_back(b);
    return banks.back();
  }

  EditorHostApi api() {
    EditorHostApi a;
    a.context = reinterpret_cast<SynthEditorCore*>(this);
    a.currentPatchName = [](SynthEditorCore* c) { return self(c).patch.c_str(); };
    a.pollLibrary = [](SynthEditorCore* c) { return self(c).generation; };
    a.libraryJson = [](SynthEditorCore* c) { return self(c).json(); };
    a.currentPreset = [](SynthEditorCore* c, std::int32_t* b, std::int32_t* s) {
      *b = self(c).curBank;
      *s = self(c).curSlot;
    };
    a.startLibraryScan = [](SynthEditorCore* c) { self(c).log.push_back("scan"); };
    a.libraryFolder = [](SynthEditorCore* c) {
      self(c).log.push_back("folder");
      return self(c).folder.c_str();
    };
    a.loadPreset = [](SynthEditorCore* c, std::int32_t b, std::int32_t s) {
      FakeLibrary& l = self(c);
      l.log.push_back("load " + std::to_string(b) + " " + std::to_string(s));
      if (!l.loadOk) return false;
      l.curBank = b;
      l.curSlot = s;
      return true;
    };
    a.savePreset = [](SynthEditorCore* c, std::int32_t b, std::int32_t s, const char* name) {
      FakeLibrary& l = self(c);
      l.log.push_back("save " + std::to_string(b) + " " + std::to_string(s) + " " + name);
      if (!l.saveOk || b < 0 || b >= static_cast<int>(l.banks.size())) return false;
      l.banks[static_cast<std::size_t>(b)].slots[static_cast<std::size_t>(s)] = name;
      ++l.generation;
      return true;
    };
    a.createBank = [](SynthEditorCore* c, const char* name) {
      FakeLibrary& l = self(c);
      l.log.push_back(std::string("create ") + name);
      if (l.createAnswer != 0) return l.createAnswer;
      l.add(name, 0);
      ++l.generation;
      return static_cast<std::int32_t>(l.banks.size() - 1);
    };
    a.swapPresets = [](SynthEditorCore* c, std::int32_t b, std::int32_t x, std::int32_t y) {
      FakeLibrary& l = self(c);
      l.log.push_back("swap " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
      if (!l.swapOk) return false;
      auto& slots = l.banks[static_cast<std::size_t>(b)].slots;
      std::swap(slots[static_cast<std::size_t>(x)], slots[static_cast<std::size_t>(y)]);
      ++l.generation;
      return true;
    };
    a.copyPreset = [](SynthEditorCore* c, std::int32_t b, std::int32_t s, std::int32_t d) {
      FakeLibrary& l = self(c);
      l.log.push_back("copy " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(d));
      if (l.copyAnswer != 0) return l.copyAnswer;
      auto& slots = l.banks[static_cast<std::size_t>(d)].slots;
      for (std::size_t k = 0; k < slots.size(); ++k)
        if (slots[k].empty()) {
          slots[k] = l.banks[static_cast<std::size_t>(b)].slots[static_cast<std::size_t>(s)];
          ++l.generation;
          return static_cast<std::int32_t>(k);
        }
      return -1;
    };
    return a;
  }

  const char* json() {
    listing = "{\"root\":\"lib\",\"banks\":[";
    for (std::size_t k = 0; k < banks.size(); ++k) {
      const Bank& b = banks[k];
      listing += std::string(k ? "," : "") + "{\"name\":\"" + b.name + "\",\"source\":\"" + b.source +
                 "\",\"readOnly\":" + (b.readOnly ? "true" : "false") + ",\"slots\":[";
      for (std::size_t s = 0; s < b.slots.size(); ++s) listing += std::string(s ? "," : "") + "\"" + b.slots[s] + "\"";
      listing += "]}";
    }
    listing += "]}";
    return listing.c_str();
  }

  static FakeLibrary& self(SynthEditorCore* c) { return *reinterpret_cast<FakeLibrary*>(c); }
};

// The window as the browser uses it: capture, the cursor's screen position, the system's drag distance,
// the cursor shown, the name field and the open/close notices.
struct BrowserWindow : FakeWindow {
  bool captured = false;
  int captures = 0, releases = 0;
  std::pair<int, int> cursor{100, 100};
  std::vector<DragCursor> cursors;
  std::optional<std::u16string> nameField;
  std::vector<bool> changes;
  std::pair<int, int> cursorScreenPos() override { return cursor; }
  void browserChanged(bool open) override { changes.push_back(open); }
  void captureMouse() override {
    captured = true;
    ++captures;
  }
  void releaseMouse() override {
    if (captured) ++releases;
    captured = false;
  }
  std::pair<int, int> dragDistance() override { return {4, 4}; }
  void showCursor(DragCursor kind) override { cursors.push_back(kind); }
  std::optional<std::u16string> nameFieldText() override { return nameField; }
};

// An editor core over the fake library, attached to the browser window, with scripted dialogs and a
// text shaper whose units are `unitWidth` wide.
struct BrowserRig {
  FakeLibrary library;
  FakeClock clock;
  FakeSettings settings;
  BrowserWindow window;
  FakeDialogs dialogs;
  std::unique_ptr<EditorCore> core;

  explicit BrowserRig(float unitWidth = 1) {
    library.add("Factory", 128, true);
    library.add("Bank 10", 3);
    library.add("Imported / Pads", 128);
    library.add("bank 2", 0);
    core = std::make_unique<EditorCore>(library.api(), clock, settings);
    auto shaper = std::make_unique<FakeShaper>();
    shaper->unitWidth = unitWidth;
    core->textPaths = std::make_unique<TextPathCache>(std::move(shaper));
    core->dialogs = &dialogs;
  }
  // Attaches (the model is built), opens the browser and forgets what that asked of the library.
  EditorCore& open(bool write) {
    core->attached(&window);
    core->openBrowser(write);
    library.log.clear();
    window.clear();
    return *core;
  }
  // The listing index of a bank by name.
  int bank(const std::string& name) const {
    for (std::size_t k = 0; k < library.banks.size(); ++k)
      if (library.banks[k].name == name) return static_cast<int>(k);
    return -1;
  }
  std::string status() const { return vst::utf16ToUtf8(core->tooltipStatus().statusText()); }
};

// Canvas points of the browser: the centre of a bank row and of a grid cell (visible row, column).
inline std::pair<float, float> rowPoint(int visibleRow) { return {100, 64 + 20.0f * static_cast<float>(visibleRow) + 10}; }
inline std::pair<float, float> cellPoint(int visibleRow, int column) {
  return {204 + 138.5f * static_cast<float>(column) + 60, 64 + 20.0f * static_cast<float>(visibleRow) + 10};
}

}  // namespace vey::test
