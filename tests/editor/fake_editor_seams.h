// Seams for the editor core in tests: a clock set by hand, a window and a host frame that record what
// they are asked, a settings file in memory, and a model behind a host API table whose calls are counted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_core.h"

namespace vey::test {

struct FakeClock : Clock {
  std::uint64_t time = 1000;
  std::uint64_t now() override { return time; }
};

struct FakeWindow : EditorWindow {
  int wholeRepaints = 0;
  std::vector<std::array<int, 4>> rects;
  std::vector<std::pair<int, int>> moves;
  void invalidateAll() override { ++wholeRepaints; }
  void invalidateRect(int l, int t, int r, int b) override { rects.push_back({l, t, r, b}); }
  void moveTo(int w, int h) override { moves.emplace_back(w, h); }
  std::optional<std::pair<std::int64_t, std::int64_t>> area;  // the monitor's work area, when known
  std::optional<std::pair<std::int64_t, std::int64_t>> workArea() override { return area; }
  void clear() {
    wholeRepaints = 0;
    rects.clear();
  }
};

struct FakeFrame : HostFrame {
  bool accept = true;
  std::vector<WindowRect> requests;
  std::function<void(const WindowRect&)> answer;  // a host that answers at once calls onSize from here
  bool resizeView(const WindowRect& size) override {
    requests.push_back(size);
    if (accept && answer) answer(size);
    return accept;
  }
};

struct FakeSettings : SettingsStore {
  std::map<std::string, std::string> values;
  int writes = 0;
  std::optional<std::string> read(std::string_view key) override {
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool write(std::string_view key, std::string_view value) override {
    ++writes;
    values[std::string(key)] = std::string(value);
    return true;
  }
};

// The model behind a host API table: parameter values, counters and the calls it saw.
struct FakeModel {
  std::array<int, 100> params{};
  int zoom = 0;
  std::vector<int> zoomsSet;
  int changes = 0;
  int generation = 0;
  int lastCc = 0;
  std::array<int, 100> ccs{};  // each parameter's learnt controller
  std::uint64_t voices = 0;
  std::vector<std::pair<int, int>> learnt;
  int scansStarted = 0;
  std::string name = "Init";
  std::string scratch;
  bool themeEntries = true;
  std::string theme;                    // the instance's theme text, as the model keeps it
  std::vector<std::string> themesSent;  // every text the editor gave it

  EditorHostApi api() {
    EditorHostApi a;
    a.context = reinterpret_cast<SynthEditorCore*>(this);
    a.paramValue = [](SynthEditorCore* c, int id) { return id >= 0 && id < 100 ? self(c).params[id] : 0; };
    a.paramName = [](SynthEditorCore* c, int id) { return self(c).text("param ", id, -1); };
    a.paramLabel = [](SynthEditorCore*, int id) { return id == 19 ? "Cutoff" : "Label"; };
    a.paramValueText = [](SynthEditorCore* c, int id, int v) { return self(c).text("v", id, v); };
    a.currentPatchName = [](SynthEditorCore* c) { return self(c).name.c_str(); };
    a.changeCount = [](SynthEditorCore* c) { return self(c).changes; };
    a.pollLibrary = [](SynthEditorCore* c) { return self(c).generation; };
    a.startLibraryScan = [](SynthEditorCore* c) { ++self(c).scansStarted; };
    a.setParamMidiCc = [](SynthEditorCore* c, int id, int cc) { self(c).learnt.emplace_back(id, cc); };
    a.lastMidiCc = [](SynthEditorCore* c) { return self(c).lastCc; };
    a.paramMidiCc = [](SynthEditorCore* c, int id) { return id >= 0 && id < 100 ? self(c).ccs[id] : 0; };
    a.voiceActivity = [](SynthEditorCore* c) { return self(c).voices; };
    a.instanceEditorZoom = [](SynthEditorCore* c) { return self(c).zoom; };
    a.setInstanceEditorZoom = [](SynthEditorCore* c, int z) { self(c).zoomsSet.push_back(z); };
    if (themeEntries) {
      a.instanceTheme = [](SynthEditorCore* c) { return self(c).theme.c_str(); };
      a.setInstanceTheme = [](SynthEditorCore* c, const char* json) {
        self(c).themesSent.emplace_back(json);
        self(c).theme = json;
      };
    }
    return a;
  }

  // "<prefix><id>" or "<prefix><id>=<value>" in the scratch text, as the model's texts are borrowed.
  const char* text(const char* prefix, int id, int value) {
    scratch.assign(prefix);
    scratch.append(std::to_string(id));
    if (value >= 0) {
      scratch.push_back('=');
      scratch.append(std::to_string(value));
    }
    return scratch.c_str();
  }

private:
  // The context only carries this model through the table; it is never used as a core.
  static FakeModel& self(SynthEditorCore* c) { return *reinterpret_cast<FakeModel*>(c); }
};

}  // namespace vey::test
