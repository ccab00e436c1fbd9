/*
 * Paints the browser panel back to front from the model and a set of marks, and finds the title
 * button under a point. drawBrowser lays down the frame, title strip, buttons and backgrounds,
 * then the bank rows, and last either a hint or the slot grid. The model is read and not changed,
 * and the marks come ready-made from the caller. Drawing and hit testing share one button table,
 * so its mode flags decide both what is shown and what can be clicked.
 */
#include "editor/browser_draw.h"

#include <algorithm>
#include <cstdio>

#include "editor/editor_core.h"
#include "editor/panel_draw.h"

namespace vey::browser {
namespace {

using themes::ColorRole;

constexpr std::uint32_t kNumberColor = 0xFFE9D56A, kNumberSelected = 0xFF816000, kNameColor = 0xFFE0FFFF;
constexpr std::uint32_t kHintColor = 0xFFC1DCE0, kWarnColor = 0xFFE2A3A3, kWhite = 0xFFFFFFFF;

void drawBankRows(EditorCore& core, Canvas& canvas, const BrowserModel& m, const BrowserMarks& marks) {
  const int rows = m.bankRowCount();
  for (int v = 0; v < kVisibleRows && m.bankScroll + v < rows; ++v) {
    const int r = m.bankScroll + v;
    const int bank = m.bankAtRow(r);
    const float y = kRowsTop + kRowHeight * static_cast<float>(v);
    const bool selected = bank == m.selectedBank;
    if (selected) canvas.fillRect(RectF{8, y, 187, 19}, core.role(ColorRole::DisplayText));
    const std::uint32_t textColor = selected ? core.role(ColorRole::DisplayBottom) : kNameColor;
    // The row for a new user bank has no entry in m.banks, so the name, number and count below
    // must branch before indexing.
    const bool isNew = bank == kNewUserBank;
    core.drawText(canvas, isNew ? u"--:" : formatted("%02d:", r), RectF{12, y, 27, 18}, 10.5f,
                  selected ? kNumberSelected : kNumberColor, false, TextFont::Mono);
    core.drawText(canvas, isNew ? std::u16string(u"User") : m.banks[bank].shortName, RectF{39, y, 116, 18}, 10.5f,
                  textColor, false, TextFont::Mono);
    std::u16string count = u"new";
    if (!isNew) {
      const auto& slots = m.banks[bank].slots;
      // An empty name is a free slot: 128 slots with 28 empty names show 100.
      count = formatted("%d", static_cast<int>(slots.size() - std::count(slots.begin(), slots.end(), std::string())));
    }
    core.drawText(canvas, count, RectF{164, y, 30, 18}, 10.5f, textColor, true, TextFont::Mono);
    // The drop mark is -1 for none, so negative bank values are kept from matching it.
    if (bank >= 0 && bank == marks.dropBank)
      canvas.strokeRect(RectF{8.75f, y + 0.75f, 185.5f, 17.5f}, 1.5f, core.role(ColorRole::DisplayText));
  }
}

void drawSlotGrid(EditorCore& core, Canvas& canvas, const BrowserModel& m, const BrowserMarks& marks) {
  const int n = m.slotCount();
  if (n <= 0) return;
  const int rows = std::max(1, m.rowsPerColumn());
  for (int v = 0; v < kVisibleRows && m.slotScroll + v < rows; ++v) {
    const int r = m.slotScroll + v;
    const float y = 65 + kRowHeight * static_cast<float>(v);  // one unit below the hit-test rows
    for (int c = 0; c < kGridColumns; ++c) {
      // Slots run down a column before moving right. With 32 rows, column 2 and row 5 give slot
      // 69, shown as 070.
      const int s = c * rows + r;
      // The last column can be short: 100 slots in 32 rows leave column 3 ending at row 3.
      if (s >= n) continue;
      const float x = kGridLeft + kColumnWidth * static_cast<float>(c);
      const std::string* name = m.slotName(s);
      const bool filled = name && !name->empty();
      // Write mode lights the slot to be written, even an empty one. Browse mode lights the
      // playing slot, and only while its own bank is shown.
      const bool lit = m.writeMode ? s == m.selectedSlot
                                   : filled && m.selectedBank == marks.shownBank && s == marks.shownSlot;
      canvas.fillRect(RectF{x, y, 136, 18}, core.role(lit ? ColorRole::DisplayText : ColorRole::DisplayBottom));
      core.drawText(canvas, formatted("%03d:", s + 1), RectF{x + 3, y, 35, 18}, 10.2f,
                    lit ? kNumberSelected : kNumberColor, false, TextFont::Mono);
      if (filled)
        core.drawText(canvas, toUtf16(*name), RectF{x + 39, y, 93, 18}, 10.2f,
                      lit ? core.role(ColorRole::DisplayBottom) : kNameColor, false, TextFont::Mono);
      if (s == marks.dropSlot)
        canvas.strokeRoundRect(RectF{x + 0.75f, y + 0.75f, 134.5f, 16.5f}, 2, 1.5f, core.role(ColorRole::DisplayText));
    }
  }
}

}  // namespace

// The format must take exactly one int. Text beyond 23 characters is cut by snprintf, which still
// terminates it.
std::u16string formatted(const char* format, int value) {
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  return toUtf16(text);
}

int browserButtonAt(bool writeMode, float x, float y) {
  // Both y edges count as inside, while a button's right x edge does not. The result 0 is free to
  // mean no button because the zones start at 9.
  if (y < 37 || y > 61) return 0;
  for (const BrowserButton& b : kBrowserButtons)
    if ((writeMode ? b.inWrite : b.inBrowse) && x >= b.clickLeft && x < b.clickRight) return b.zone;
  return 0;
}

void drawBrowser(EditorCore& core, Canvas& canvas, const BrowserModel& m, const BrowserMarks& marks) {
  canvas.fillRect(kPanelRect, core.role(ColorRole::Panel));
  canvas.strokeRect(kPanelRect, 1.5f, core.role(ColorRole::Header));
  canvas.fillRect(RectF{7, 35, 756, 27}, core.role(ColorRole::Header));
  core.drawText(canvas, m.writeMode ? u"Write patch" : u"Banks", RectF{13, 36, 135, 24}, 12,
                core.role(ColorRole::HeaderText), false, TextFont::Sans);
  for (const BrowserButton& b : kBrowserButtons) {
    if (!(m.writeMode ? b.inWrite : b.inBrowse)) continue;
    drawGradientButton(canvas, core.role(ColorRole::Button), b.box, core.panel().hoverZone() == b.zone);
    core.drawText(canvas, b.label, b.box, 10, kWhite, true, TextFont::Sans);
  }
  canvas.fillRect(RectF{7, 62, 190, 414}, core.role(ColorRole::DisplayBottom));
  canvas.fillRect(RectF{197, 62, 566, 414}, core.role(ColorRole::DisplayBottom));
  canvas.strokeRect(RectF{196, 62, 1, 414}, 1, core.role(ColorRole::Header));
  drawBankRows(core, canvas, m, marks);

  const RectF hint{204, 90, 510, 30};
  // The scan hint comes before the bank test, so a selection made earlier does not bring up the
  // grid until a listing exists.
  if (!marks.listed) {
    core.drawText(canvas, u"Scanning preset banks in the background...", hint, 12, kHintColor, false, TextFont::Sans);
  } else if (m.selectedBank == kNoBank) {
    core.drawText(canvas, u"Select a bank.", hint, 12, kHintColor, false, TextFont::Sans);
  } else {
    drawSlotGrid(core, canvas, m, marks);
    // Drawn after the grid so that it lies on top. The test for a negative bank keeps the new user
    // bank from being used as an index.
    if (m.writeMode && m.selectedBank >= 0 && m.banks[m.selectedBank].readOnly)
      core.drawText(canvas, u"Factory bank is read-only. Choose a user bank.", RectF{213, 445, 490, 19}, 10,
                    kWarnColor, false, TextFont::Sans);
  }
}

}  // namespace vey::browser
