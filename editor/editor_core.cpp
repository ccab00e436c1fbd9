// The editor's portable core: construction and life with a window, the timer's duties, value texts,
// themes, repaints and the shell's drawing of the panel; the rest is in the parts it holds.
#include "editor/editor_core.h"
#include "editor/browser_draw.h"
#include "editor/menus.h"
#include "editor/panel_draw.h"
#include "editor/panel_layout.h"
#include "editor/theme_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/choices.h"
#include "storage/data_paths.h"
#include "storage/settings.h"
#include "vst/string_convert.h"

namespace vey {

namespace p = tv::param;

namespace {

// Widens each char by its value, so the text must be plain ASCII. UTF-8 text from the host goes
// through vst::utf8ToUtf16 instead.
std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// `box` is the whole frame in canvas units. The title bar takes its top 16 units when
// drawStaticLayer paints it.
struct Section {
  RectF box;
  std::u16string_view title;
};
// The framed sections of the panel, in drawing order.
constexpr Section kPanelSections[] = {
    {{6, 34, 312, 240}, u"Oscillators"},     {{6, 278, 312, 130}, u"LFO"},
    {{6, 412, 536, 66}, u"Wheel / MIDI"},    {{324, 34, 218, 80}, u"Amplifier"},
    {{324, 118, 218, 156}, u"Filter"},       {{324, 278, 218, 130}, u"Arpeggiator"},
    {{548, 34, 216, 80}, u"Effect"},         {{548, 118, 216, 58}, u"Equalizer / Pan"},
    {{548, 180, 216, 58}, u"Tempo Delay"},   {{548, 242, 216, 58}, u"Chorus / Flanger"},
    {{548, 304, 216, 174}, u"Voice"},
};

struct ControllerName {
  int number;
  std::u16string_view name;
};
constexpr ControllerName kControllerNames[] = {
    {1, u"mod wheel"}, {2, u"breath"},     {4, u"foot"},       {5, u"porta time"}, {7, u"volume"},
    {8, u"balance"},   {10, u"pan"},       {11, u"expression"}, {64, u"sustain"},  {65, u"portamento"},
    {66, u"sostenuto"}, {67, u"soft"},     {71, u"resonance"}, {72, u"release"},   {73, u"attack"},
    {74, u"cutoff"},   {91, u"reverb"},    {93, u"chorus"},
};

class DataRootSettings final : public SettingsStore {
public:
  std::optional<std::string> read(std::string_view key) override { return readSetting(getDataPaths().dataRoot, key); }
  bool write(std::string_view key, std::string_view value) override {
    return writeSetting(getDataPaths().dataRoot, key, value);
  }
};

}  // namespace

std::u16string decimal(long long n) { return ascii(std::to_string(n)); }

// Tests for a difference, not an increase, so a counter that wraps or restarts still counts as
// moved. A `seen` of -1 makes a first answer of 0 count as a move.
bool counterMoved(std::int32_t (*poll)(EditorHostApi::Core), EditorHostApi::Core context, std::int32_t& seen) {
  if (!poll) return false;
  const std::int32_t now = poll(context);
  if (now == seen) return false;
  seen = now;
  return true;
}

SettingsStore& dataRootSettings() {
  static DataRootSettings settings;
  return settings;
}

// Multiplies each colour channel and drops the fraction; the input's alpha is ignored and the
// result is opaque. With f = 0.75 a channel of 0x80 becomes 0x60. Keep f within 0 to 1: the mask
// wraps a larger product instead of saturating it.
std::uint32_t scaledColor(std::uint32_t argb, float f) {
  auto channel = [&](int shift) {
    return static_cast<std::uint32_t>(static_cast<float>((argb >> shift) & 0xFF) * f) & 0xFF;
  };
  return 0xFF000000u | channel(16) << 16 | channel(8) << 8 | channel(0);
}

std::uint32_t withAlpha(std::uint32_t argb, std::uint8_t alpha) {
  return (argb & 0x00FFFFFFu) | static_cast<std::uint32_t>(alpha) << 24;
}

// A sign, space or decimal point rejects the whole text, while leading zeros pass: "0700" gives
// 700.
int readEditorWidthSetting(const std::optional<std::string>& value, int fallback, int min, int max) {
  if (!value || value->empty()) return fallback;
  std::int64_t v = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v is at most 2147483647 before the next multiplication and the
    // 64-bit value cannot overflow, however long the text is.
    if (v > std::numeric_limits<std::int32_t>::max()) return fallback;
  }
  return v >= min && v <= max ? static_cast<int>(v) : fallback;
}

// The code holds a status byte above a data byte. 0xB04A splits into 0xB0 and 74 and gives
// "#74:cutoff"; a controller missing from the table keeps the generic name, so 0xB003 gives
// "#3:cc". Other positive codes appear in hex, and zero or a negative code gives "none".
std::u16string midiSourceName(std::int32_t code) {
  const std::int32_t status = code >> 8;
  if (status == 0xE0) return u"pitch bend";
  if (status == 0xD0) return u"ch pressure";
  if (status == 0xB0) {
    const int n = code & 0xFF;
    std::u16string name = u"cc";
    for (const ControllerName& c : kControllerNames)
      if (c.number == n) name = c.name;
    return u"#" + decimal(n) + u":" + name;
  }
  if (code > 0) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return ascii(text);
  }
  return u"none";
}

// The parts receive *this while the core is still being built, in the order the members are
// declared. A part's constructor must therefore not use a part declared after it.
EditorCore::EditorCore(const EditorHostApi& api, Clock& c, SettingsStore& s, themes::Store* themeStore)
    : hostApi(api), clock(c), settings(s), themeStore_(themeStore), sizing_(*this), tips_(*this), learn_(*this), panel_(*this), browser_(*this) {
  argbColors_.fill(0xFF000000u);
  themeColors_ = themes::builtins()[0].colors;
  controls_ = buildLayout();
  learn_.buildRects(controls_);
  // The instance's own theme when it holds a valid one (a project's choice stays), else the user's current
  // theme from the store. A pending save of another editor is written first instead of reading the file,
  // so that change is not lost under what the file still holds.
  std::optional<themes::Colors> colors;
  if (hostApi.instanceTheme) colors = themes::parseThemeJson(apiText(hostApi.instanceTheme(hostApi.context)));
  if (!colors) {
    themes::Store& s = store();
    if (s.saveDue != 0)
      s.flush();
    else
      s.load();
    colors = s.current;
  }
  setColors(*colors);
  // Sent back even when the theme came from the instance, so both sides start with the same
  // colours. The JSON string is a temporary: the pointer is valid only during this call.
  if (hostApi.setInstanceTheme) hostApi.setInstanceTheme(hostApi.context, themes::colorsToJson(themeColors_).c_str());
}

// Later timer ticks cannot write a save that is still pending, so it is written here, while the
// members still exist.
EditorCore::~EditorCore() { flushThemeStore(); }

// MIDI learn's rectangles are derived from the controls, so they are rebuilt after each
// replacement of the table.
void EditorCore::setLayout(std::vector<Control> layout) {
  controls_ = std::move(layout);
  learn_.buildRects(controls_);
}

themes::Store& EditorCore::store() { return themeStore_ ? *themeStore_ : themes::Store::instance(); }

void EditorCore::flushThemeStore() { store().flush(); }

void EditorCore::applyTheme(const themes::Colors& colors, bool fromThemeEditor) {
  setColors(colors);
  if (hostApi.setInstanceTheme) hostApi.setInstanceTheme(hostApi.context, themes::colorsToJson(colors).c_str());
  // Takes the time because the write is deferred: onTimer's saveIfDue does it later, or
  // flushThemeStore does it at once.
  store().setCurrent(colors, clock.now());
  // A change that came from the theme editor is not echoed back to it.
  if (!fromThemeEditor && refreshThemeEditor) refreshThemeEditor();
  invalidateAll();
}

// Runs when the host's change count moves, which need not mean a new theme. Unlike applyTheme it
// leaves the store alone, so a theme loaded with one instance does not become the user's current
// one.
void EditorCore::syncThemeFromCore() {
  std::optional<themes::Colors> colors;
  if (hostApi.instanceTheme) colors = themes::parseThemeJson(apiText(hostApi.instanceTheme(hostApi.context)));
  if (colors) {
    // Equal colours, such as a theme this editor has just sent, end here without a repaint or a
    // rebuilt static layer.
    if (*colors == themeColors_) return;
    setColors(*colors);
    if (refreshThemeEditor) refreshThemeEditor();
    invalidateAll();
    return;
  }
  if (hostApi.setInstanceTheme) hostApi.setInstanceTheme(hostApi.context, themes::colorsToJson(themeColors_).c_str());
}

// Updates the theme and its opaque ARGB copy together, since drawing reads the copy through
// role(). It marks the static layer stale but requests no repaint; that is left to the caller.
void EditorCore::setColors(const themes::Colors& colors) {
  themeColors_ = colors;
  for (std::size_t i = 0; i < themes::kRoleCount; ++i) argbColors_[i] = themes::opaque(colors.values[i]);
  backgroundDirty_ = true;
}

void EditorCore::attached(EditorWindow* w) {
  window = w;
  // Filled before the first tick, so the timer does not take the existing values for changes and
  // repaint their controls one by one.
  for (int i = 0; i < kPolledParamCount; ++i) paramCache_[i] = getParam(i);
  sizing_.attached(*w);
  browser_.attached();
  if (hostApi.startLibraryScan) hostApi.startLibraryScan(hostApi.context);
  // A new window after the host closed the old one with the browser open: name field and focus again.
  if (browser_.isOpen()) window->browserChanged(true);
  invalidateAll();
}

void EditorCore::removing() {
  // A knob held while the view goes: its gesture closes with it, so none stays open in the host.
  panel_.viewGone();
  sizing_.flushPendingWidth(true);
  setStatus(u"", 1500);
  // Cleared last, so the steps above still have a window to work with. From here on the invalidate
  // calls do nothing.
  window = nullptr;
}

std::int32_t EditorCore::getParam(int id) const {
  return hostApi.paramValue ? hostApi.paramValue(hostApi.context, id) : 0;
}

// "Init" stands in only when the host table lacks the call; a null answer gives an empty name.
std::u16string EditorCore::patchName() const {
  if (!hostApi.currentPatchName) return u"Init";
  return vst::utf8ToUtf16(apiText(hostApi.currentPatchName(hostApi.context)));
}

void EditorCore::onParamChanged(int id) {
  // Stored before the repaint, so the next timer tick does not report the same change again. Ids
  // outside the polled range are repainted but not cached.
  if (id >= 0 && id < kPolledParamCount) paramCache_[id] = getParam(id);
  invalidateParam(id);
  if (id == panel_.popupParam()) panel_.invalidatePopup();
}

void EditorCore::showParamStatus(int id) {
  const char* label = hostApi.paramLabel ? hostApi.paramLabel(hostApi.context, id) : "";
  setStatus(vst::utf8ToUtf16(apiText(label)) + u":  " + valueText(id), 1500);
}

std::u16string EditorCore::valueText(int id) const {
  if (id == p::kCtrlSrc1 || id == p::kCtrlSrc2) return midiSourceName(getParam(id));
  // The value of an assignment is itself a parameter id: negative means none, an id below
  // kParamCount is shown by name, and a larger one as its number.
  if (id == p::kCtrlAssign1 || id == p::kCtrlAssign2) {
    const std::int32_t v = getParam(id);
    if (v < 0) return u"none";
    if (v >= kParamCount) return decimal(v);
    return hostApi.paramName ? vst::utf8ToUtf16(apiText(hostApi.paramName(hostApi.context, v))) : u"";
  }
  if (hostApi.paramValueText)
    return vst::utf8ToUtf16(apiText(hostApi.paramValueText(hostApi.context, id, getParam(id))));
  return decimal(getParam(id));
}

// Rounds outwards to whole pixels and adds two more on each side, so partly covered edge pixels
// are repainted too. At scale 0.9, x = 6 and w = 312 span 5.4 to 286.2, which becomes 3 to 289.
void EditorCore::invalidateCanvasRect(const RectF& r) {
  if (!window) return;
  const auto [sx, sy] = sizing_.scale();
  // The margins saturate too: a view near the 32-bit limit puts the edges at its ends.
  auto edge = [](double v, int margin) { return saturate32(std::int64_t(nearest(v)) + margin); };
  window->invalidateRect(edge(std::floor(double(r.x) * sx), -2), edge(std::floor(double(r.y) * sy), -2),
                         edge(std::ceil(double(r.x + r.w) * sx), 2), edge(std::ceil(double(r.y + r.h) * sy), 2));
}

void EditorCore::invalidateParam(int id) {
  for (const Control& c : controls_)
    if (c.param == id) invalidateCanvasRect(controlRepaintRect(c));
  // The voice meter's number of black cells depends on these two parameters, so it changes with
  // them although it is not a control.
  if (id == p::kPlayMode || id == p::kPolyphony) invalidateCanvasRect(kVoiceMeterBox);
}

void EditorCore::invalidateAll() {
  if (window) window->invalidateAll();
}

// One reading of the clock serves all the duties of a tick. Changes to theme or library are
// collected into a single full repaint, while parameters and voices repaint just their own areas.
void EditorCore::onTimer() {
  const std::uint64_t now = clock.now();
  store().saveIfDue(now);
  sizing_.flushPendingWidth(false);
  tips_.onTimer(now);
  bool repaintAll = false;
  if (counterMoved(hostApi.changeCount, hostApi.context, lastChangeCount_)) {
    syncThemeFromCore();
    repaintAll = true;
  }
  if (browser_.pollGeneration()) {
    browser_.refreshLibrary();
    repaintAll = true;
  }
  learn_.poll();
  if (repaintAll) invalidateAll();
  // Finds changes by comparing values, so a parameter moved by the host or the model reaches the
  // screen without a notification.
  for (int i = 0; i < kPolledParamCount; ++i)
    if (getParam(i) != paramCache_[i]) onParamChanged(i);
  // Skipped during MIDI learn, because drawDynamicLayer then puts the exit button and its hint
  // where the meter would be.
  if (!learn_.active() && hostApi.voiceActivity) {
    const std::uint64_t bits = hostApi.voiceActivity(hostApi.context);
    if (bits != voiceBits_) {
      voiceBits_ = bits;
      invalidateCanvasRect(kVoiceMeterBox);
    }
  }
}

void EditorCore::drawText(Canvas& canvas, std::u16string_view text, RectF box, float size, std::uint32_t color,
                          bool centred, TextFont font) {
  // Without a text back end, or in a box too small to hold text, nothing is drawn.
  if (box.h <= 1 || box.w <= 2 || text.empty() || !textPaths) return;
  if (!meets(box, dirtyRect_)) return;
  // Small text is enlarged by 8 percent with a floor of 10.8: size 12 becomes 12.96, sizes 10 and
  // 9 both become 10.8, and 13 or more stays as given.
  const float em = size >= 13 ? size : std::max(size * 1.08f, 10.8f);
  const TextPath entry = textPaths->lookup(text, em, box.w - 2, font);
  if (!entry.path) return;
  // The bounds' own offset is subtracted when filling, so the visible ink is centred: ink 40 wide
  // starting at 1, in a box 100 wide, puts the origin at box.x + 29.
  const float dx = centred ? (box.w - entry.bounds.w) * 0.5f : 1.0f;
  // Centres the line height rather than the ink, so texts with and without descenders keep the
  // same baseline.
  const float dy = (box.h - entry.lineHeight) * 0.5f;
  canvas.fillText(entry, box.x + dx - entry.bounds.x, box.y + dy - entry.lineTop, box, color);
}

// Paints back to front: panel, header, section frames, then the controls' fixed parts. drawText
// skips boxes outside dirtyRect_, so that rectangle must cover the whole canvas here, or labels
// would be missing from the kept layer.
void EditorCore::drawStaticLayer(Canvas& canvas) {
  using themes::ColorRole;
  canvas.fillRect(RectF{0, 0, kCanvasWidth, kCanvasHeight}, role(ColorRole::Panel));
  drawText(canvas, u"Tavelo", RectF{8, 5, 94, 23}, 20, role(ColorRole::Label), false, TextFont::Sans);
  drawText(canvas, u"Virtual Analog", RectF{84, 7, 135, 20}, 12, scaledColor(role(ColorRole::Label), 0.75f), false,
           TextFont::Sans);
  // The header link: as wide as its label, so the click area follows the text.
  float linkWidth = 180;
  if (textPaths) {
    // 10.8 is the size drawText makes of the 10 used below, so the measured width is that of the
    // text drawn.
    const TextPath label = textPaths->lookup(kHeaderLinkLabel, 10.8f, 400, TextFont::Sans);
    linkWidth = (label.path ? label.bounds.w : 0) + 20;
  }
  linkWidth = std::clamp(linkWidth, 168.0f, 400.0f);
  // The right edge stays at 761 and the link grows leftwards. The minimum width of 168 gives 593,
  // the member's initial value.
  headerLinkLeft_ = 761 - linkWidth;
  const RectF link{headerLinkLeft_, 5, linkWidth, 20};
  canvas.fillRect(link, 0xFFAD0F0C);
  canvas.strokeRect(link, 1, 0xFF101010);
  drawText(canvas, kHeaderLinkLabel, RectF{headerLinkLeft_ + 3, 6, linkWidth - 6, 18}, 10, 0xFFFFFFFF, true,
           TextFont::Sans);
  const std::uint32_t header = role(ColorRole::Header);
  for (const Section& s : kPanelSections) {
    canvas.fillRect(RectF{s.box.x, s.box.y, s.box.w, 16}, header);
    canvas.strokeRect(s.box, 1, scaledColor(header, 0.6f));
    drawText(canvas, s.title, RectF{s.box.x + 5, s.box.y, s.box.w - 10, 16}, 12, role(ColorRole::HeaderText), false,
             TextFont::Sans);
  }
  const std::uint32_t divider = scaledColor(header, 0.45f);
  canvas.line(180, 56, 180, 110, 0.8f, divider);
  canvas.line(14, 115, 310, 115, 0.8f, divider);
  canvas.line(218, 121, 218, 268, 0.8f, divider);
  canvas.line(14, 197, 210, 197, 0.8f, divider);
  for (const Control& c : controls_) drawControlStatic(*this, canvas, c);
  canvas.fillRoundRectGradient(kStatusBox, 4, role(ColorRole::DisplayTop), role(ColorRole::DisplayBottom));
  canvas.strokeRoundRect(kStatusBox, 4, 1.5f, 0xFF070707u);
  // Drawn without highlight here; the dynamic layer paints the hovered one again on top, so
  // hovering does not make this layer stale.
  for (DisplayButton b : {DisplayButton::PrevProgram, DisplayButton::NextProgram, DisplayButton::WriteButton,
                          DisplayButton::MenuButton})
    drawDisplayButton(*this, canvas, b, false);
  const std::uint32_t panel = role(ColorRole::Panel), label = role(ColorRole::Label);
  std::uint32_t grip = 0xFF000000u;
  // Mixes 35 percent panel with 65 percent label colour per channel, so the grip follows the
  // theme. Channels of 32 and 224 give 156.8, rounded to 157. The weights sum to 1, so a channel
  // cannot spill into its neighbour.
  for (int shift : {16, 8, 0}) {
    const float mix = 0.35f * static_cast<float>((panel >> shift) & 0xFF) + 0.65f * static_cast<float>((label >> shift) & 0xFF);
    grip |= static_cast<std::uint32_t>(nearest(mix)) << shift;
  }
  canvas.line(752, 557, 767, 542, 1, grip);
  canvas.line(757, 557, 767, 547, 1, grip);
  canvas.line(762, 557, 767, 552, 1, grip);
}

// The order of the calls is the stacking order: controls first, then the status area, and the
// browser, popup, drag label and tooltip above them.
void EditorCore::drawDynamicLayer(Canvas& canvas) {
  using themes::ColorRole;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const Control& c = controls_[i];
    // While the browser is open, controls whose top edge lies above 478 are left out; those
    // further down are still drawn.
    if (browser_.isOpen() && c.rect.y < 478) continue;
    // Tests the same rectangle that invalidateParam invalidates, so a changed control is not
    // skipped.
    if (!meets(controlRepaintRect(c), dirtyRect_)) continue;
    drawControl(*this, canvas, c, static_cast<int>(i) == panel_.hoverControl());
  }
  if (learn_.active() && !browser_.isOpen()) drawLearnOverlay(canvas);
  // Zones 3 to 6 are the display buttons, and the cast relies on their enum values being the zone
  // less 3.
  if (const int zone = panel_.hoverZone(); zone >= 3 && zone <= 6)
    drawDisplayButton(*this, canvas, static_cast<DisplayButton>(zone - 3), true);
  if (meets(kStatusBox, dirtyRect_)) {
    // -1 stands for no bank or slot. The host is asked only once the library generation has
    // reached 1; until then both stay -1.
    int bank = -1, slot = -1;
    const std::int32_t generation = browser_.libraryGeneration();
    if (generation >= 1 && hostApi.currentPreset) hostApi.currentPreset(hostApi.context, &bank, &slot);
    browser_.setShown(bank, slot);
    const browser::BrowserModel& model = browser_.model();
    char prefix[16] = "---: ";
    // Slots count from 0 but are shown from 1: slot 0 gives "001: ". The cap at 999 keeps the
    // prefix at three digits.
    if (slot >= 0) std::snprintf(prefix, sizeof prefix, "%03d: ", std::min(slot + 1, 999));
    drawText(canvas, ascii(prefix) + patchName(), RectF{60, 489, 330, 25}, 17, 0xFFDFFAFFu, false, TextFont::Mono);
    // A status or tooltip text takes precedence over the bank name.
    std::u16string second = tips_.statusText();
    // The index comes from the host and the list from the browser's model, which is refreshed
    // separately, so the index is checked against the list before use.
    if (second.empty() && bank >= 0 && bank < static_cast<int>(model.banks.size()))
      second = browser::formatted("%02d: ", browser_.bankDisplayNumber(bank)) + model.banks[static_cast<std::size_t>(bank)].shortName;
    else if (second.empty())
      second = generation < 1 ? u"Scanning preset banks..." : u"Click here to browse banks";
    drawText(canvas, second, RectF{60, 526, 392, 23}, 13, role(ColorRole::DisplayText), false, TextFont::Mono);
  }
  if (learn_.active()) {
    const RectF exit{558, 488, 186, 24};
    drawGradientButton(canvas, 0xFFA30D0Du, exit, panel_.hoverZone() == 8);
    drawText(canvas, u"Exit MIDI Learn", exit, 11, 0xFFFFFFFFu, true, TextFont::Sans);
    drawText(canvas, u"Select a control, then move a MIDI CC", RectF{548, 518, 206, 20}, 9, role(ColorRole::Label), true,
             TextFont::Sans);
  } else if (meets(kVoiceMeterBox, dirtyRect_)) {
    const std::uint64_t bits = hostApi.voiceActivity ? hostApi.voiceActivity(hostApi.context) : 0;
    // Outside poly mode one voice is available. The clamp matches the meter's 32 cells.
    int count = 1;
    if (hostApi.paramValue && getParam(p::kPlayMode) == static_cast<int>(tv::PlayMode::Poly))
      count = std::clamp(getParam(p::kPolyphony), 1, 32);
    // A 9.9375 square with 1.75 free on each side. Sixteen cells make a row 215 wide; k = 17 falls
    // in the second column of the second row.
    constexpr float kCell = 13.4375f;
    for (int k = 0; k < 32; ++k) {
      // Each voice has two bits, with voice 0 lowest, so 32 voices fill the 64-bit word. Bits of
      // binary 1001 give voice 0 code 1 (grey) and voice 1 code 2 (white). Other codes leave the
      // cell black if the voice is within the count, else unpainted; codes 1 and 2 show even
      // beyond the count.
      const unsigned code = static_cast<unsigned>(bits >> (2 * k)) & 3u;
      std::uint32_t fill = 0;
      if (code == 1) fill = 0xFF8C8C8Cu;
      else if (code == 2) fill = 0xFFFFFFFFu;
      else if (k < count) fill = 0xFF000000u;
      if (fill)
        canvas.fillRect(RectF{548 + 1.75f + (k % 16) * kCell, 505 + 1.75f + (k / 16) * kCell, 9.9375f, 9.9375f}, fill);
    }
    const std::uint32_t grid = withAlpha(role(ColorRole::Label), 0x1F);
    // Runs to 16 inclusive, because sixteen columns need seventeen lines.
    for (int j = 0; j <= 16; ++j) canvas.line(548.5f + j * kCell, 505, 548.5f + j * kCell, 531.875f, 1, grid);
    for (float y : {505.5f, 518.9375f, 532.375f}) canvas.line(548, y, 763, y, 1, grid);
  }
  browser_.drawBrowserLayer(canvas);
  drawPopup(canvas);
  browser_.drawSlotDragLabel(canvas);
  drawTooltip(canvas);
}

}  // namespace vey
