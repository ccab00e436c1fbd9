// The dynamic layer's overlays: the value popup under its display, the tooltip near the pointer and the
// MIDI-learn rectangles with their controller badges. Each draws only what meets the dirty rectangle.
#include <algorithm>
#include <string>

#include "editor/editor_core.h"
#include "editor/panel_draw.h"
#include "plugin/param_text.h"
#include "vst/string_convert.h"

namespace vey {

namespace p = tv::param;

void EditorCore::drawPopup(Canvas& canvas) {
  using themes::ColorRole;
  // This local hides the namespace alias p for ordinary use, but lookup of a name before :: skips
  // variables, so p::kChorusType below still finds the parameter id.
  const PanelInteraction::ValuePopup p = panel_.popupLayout();
  const int popupParam = panel_.popupParam();
  if (p.values.empty()) return;
  const float w = static_cast<float>(p.columnCount) * p.cellWidth;
  const float h = static_cast<float>(p.cellsPerColumn) * p.cellHeight;
  // The tested box has to hold the shadow too: its widest layer spans x - 6 to x + w + 6 and y - 3
  // to y + h + 9, just inside the margins here.
  if (!meets(RectF{p.x - 8, p.y - 6, w + 16, h + 16}, dirtyRect_)) return;
  // The translucent layers shrink from 6 units to 1 and overlap, so the shadow darkens towards the
  // popup.
  for (int k = 6; k >= 1; --k) {
    const float g = static_cast<float>(k);
    canvas.fillRect(RectF{p.x - g, p.y + 3 - g, w + 2 * g, h + 2 * g}, 0x0A000000u);
  }
  const std::uint32_t top = role(ColorRole::DisplayTop), bottom = role(ColorRole::DisplayBottom);
  const std::uint32_t text = role(ColorRole::DisplayText);
  canvas.fillRoundRectGradient(RectF{p.x, p.y, w, h}, 0, top, bottom);
  const tv::ParamInfo& row = paramInfoOf(std::min(popupParam, kVolumeTextId));
  std::int32_t current = std::clamp(getParam(popupParam), row.minValue, row.maxValue);
  // A chorus value of 3 marks the cell of value 2 when the parameter's range starts below 3.
  if (popupParam == p::kChorusType && row.minValue < 3 && current == 3) current = 2;
  for (std::size_t i = 0; i < p.values.size(); ++i) {
    const int value = p.values[i];
    const int column = static_cast<int>(i) / p.cellsPerColumn, line = static_cast<int>(i) % p.cellsPerColumn;
    const RectF cell{p.x + static_cast<float>(column) * p.cellWidth, p.y + static_cast<float>(line) * p.cellHeight,
                     p.cellWidth, p.cellHeight};
    std::uint32_t ink = text;
    // The current value swaps ink and background, and wins over the hover tint when the pointer is
    // on it.
    if (value == current) {
      canvas.fillRect(cell, text);
      ink = bottom;
    } else if (value == panel_.popupHover()) {
      canvas.fillRect(cell, withAlpha(text, 0x33));
    }
    if (popupParam == p::kLfo1Type || popupParam == p::kLfo2Type) {
      drawWaveIcon(canvas, 1.5f, ink, kLfoWaveIcons[std::clamp(value, 0, 5)],
                   RectF{cell.x + 5, cell.y + 4, cell.w - 10, cell.h - 8});
    } else {
      // Without a host callback or a label the cell keeps its place and gets empty text.
      const char* label = hostApi.paramValueText ? hostApi.paramValueText(hostApi.context, popupParam, value) : nullptr;
      drawText(canvas, vst::utf8ToUtf16(label ? label : ""), cell, 11, ink, true, TextFont::Mono);
    }
    canvas.strokeRect(RectF{cell.x + 0.25f, cell.y + 0.25f, cell.w - 0.5f, cell.h - 0.5f}, 0.5f, 0x59000000u);
  }
  // Drawn last, as the cells' fills would cover the frame.
  canvas.strokeRect(RectF{p.x + 0.5f, p.y + 0.5f, w - 1, h - 1}, 1, 0xB3000000u);
}

void EditorCore::drawTooltip(Canvas& canvas) {
  if (!tips_.tooltipVisible() || tips_.tooltipText().empty() || !textPaths) return;
  const RectF box = tips_.tooltipRect();
  if (!meets(box, dirtyRect_)) return;
  // The bubble sits 3 units inside the tooltip's box, leaving room for the shadow: a box 100 wide
  // gives b = 94 and 84 for the text.
  const float x = box.x + 3, y = box.y + 3, b = box.w - 6;
  canvas.fillRoundRect(RectF{x - 2, y + 1, b + 4, 21}, 7, 0x12000000u);
  canvas.fillRoundRect(RectF{x - 1, y + 1, b + 2, 20}, 6, 0x24000000u);
  canvas.fillRoundRect(RectF{x, y + 1, b, 19}, 5, 0x36000000u);
  canvas.fillRoundRect(RectF{x, y, b, 17}, 4, role(themes::ColorRole::DisplayBottom));
  canvas.strokeRoundRect(RectF{x + 0.5f, y + 0.5f, b - 1, 16}, 4, 1, 0xCC000000u);
  drawText(canvas, tips_.tooltipText(), RectF{x + 5, y, b - 10, 17}, 10, 0xFFE0FFFFu, false, TextFont::Sans);
}

void EditorCore::drawLearnOverlay(Canvas& canvas) {
  // Later rectangles paint over earlier ones, so the list's order decides which stay visible where
  // they overlap.
  for (const int p : learn_.order()) {
    const RectF r = learn_.rect(p);
    if (!meets(r, dirtyRect_)) continue;
    const std::int32_t cc = learn_.cc(p);
    if (cc != 0) canvas.fillRoundRect(r, 4, withAlpha(kLearnColor, 0x66));
    const bool selected = p == learn_.selected();
    const float t = selected ? 2.0f : 1.0f;
    // Insetting by half the pen keeps the whole stroke inside r, for the thicker selected outline
    // as well.
    canvas.strokeRoundRect(RectF{r.x + t / 2, r.y + t / 2, r.w - t, r.h - t}, 4 - t / 2, t,
                           withAlpha(kLearnColor, selected ? 0xFF : 0x99));
    if (cc == 0) continue;
    const std::string digits = std::to_string(cc);
    // The badge widens with its digits: controller 74 gives 6.2 * 2 + 6 = 18.4.
    const float e = 6.2f * static_cast<float>(digits.size()) + 6;
    const RectF badge{r.x + (r.w - e) / 2, r.y + (r.h - 13) / 2, e, 13};
    canvas.fillRoundRect(badge, 2.4f, kLearnColor);
    canvas.strokeRoundRect(RectF{badge.x + 0.5f, badge.y + 0.5f, e - 1, 12}, 2.4f, 1, 0xBFFFFFFFu);
    // Decimal digits are ASCII, so widening char by char already gives valid UTF-16.
    drawText(canvas, std::u16string(digits.begin(), digits.end()), badge, 9, 0xFFFFFFFFu, true, TextFont::Sans);
  }
}

}  // namespace vey
