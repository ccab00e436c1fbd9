// Drawing of the panel's controls: the shape primitives (gradient button, LED, waveform icons) and each
// control's static part (drawn once into the cached layer) and value-dependent part (drawn per paint).
#pragma once

#include <cstdint>

#include "editor/canvas.h"
#include "editor/control.h"

namespace vey {

struct EditorCore;

// Each of red, green and blue replaced by nearest(c * a + b), alpha 0xFF.
std::uint32_t liftedColor(std::uint32_t argb, float a, float b);

// The LFO type values 0..5 shown as waveform icons.
inline constexpr int kLfoWaveIcons[6] = {6, 3, 5, 7, 8, 0};

void drawGradientButton(Canvas& canvas, std::uint32_t color, const RectF& r, bool highlighted);
void drawLed(Canvas& canvas, std::uint32_t color, float cx, float cy, float radius, bool lit);
void drawWaveIcon(Canvas& canvas, float pen, std::uint32_t color, int icon, const RectF& box);

// The control's rectangle grown by 5: what a change of its parameter repaints.
RectF controlRepaintRect(const Control& c);

void drawControlStatic(EditorCore& core, Canvas& canvas, const Control& c);
void drawControl(EditorCore& core, Canvas& canvas, const Control& c, bool highlighted);
void drawWaveOption(EditorCore& core, Canvas& canvas, const Control& c);

enum class DisplayButton { PrevProgram, NextProgram, WriteButton, MenuButton };
RectF displayButtonRect(DisplayButton zone);
void drawDisplayButton(EditorCore& core, Canvas& canvas, DisplayButton zone, bool highlighted);

}  // namespace vey
