// Drawing of the library browser panel: frame, title, buttons, the bank list and the slot grid.
#pragma once

#include <cstdint>
#include <string>

#include "editor/browser_model.h"
#include "editor/canvas.h"

namespace vey {

struct EditorCore;

namespace browser {

inline constexpr RectF kPanelRect{6, 34, 758, 444};

enum BrowserZone { BrowserWrite = 9, BrowserNewBank = 10, BrowserImport = 11, BrowserLibraryFolder = 12,
                   BrowserRefresh = 13, BrowserClose = 14 };

struct BrowserButton {
  int zone;
  const char16_t* label;
  bool inWrite, inBrowse;
  RectF box;             // drawn
  float clickLeft, clickRight;  // clicked over y 37..61
};

inline constexpr BrowserButton kBrowserButtons[] = {
    {BrowserWrite, u"Write patch", true, false, {514, 38, 84, 20}, 514, 601},
    {BrowserNewBank, u"New bank...", true, false, {604, 38, 74, 20}, 604, 680},
    {BrowserImport, u"Import...", false, true, {430, 38, 66, 20}, 430, 498},
    {BrowserLibraryFolder, u"Library folder", false, true, {502, 38, 112, 20}, 502, 617},
    {BrowserRefresh, u"Refresh", false, true, {620, 38, 60, 20}, 620, 681},
    {BrowserClose, u"Close", true, true, {690, 38, 64, 20}, 690, 760},
};

// One number in a printf format ("%02d:", "%03d"), as the browser's texts show numbers.
std::u16string formatted(const char* format, int value);

// The zone of the button of this mode under a point, or 0.
int browserButtonAt(bool writeMode, float x, float y);

// What the drawing marks besides the model: the drag's drop target (bank index and slot, -1 for none)
// and the program now playing as the display row last read it.
struct BrowserMarks {
  int dropBank = -1, dropSlot = -1;
  int shownBank = -1, shownSlot = -1;
  bool listed = false;  // a scan has finished once, so the library's listing is there to show
};

// Where the dynamic layer draws a moving drag's label, from the drag's canvas point.
inline RectF dragLabelRect(float x, float y) { return RectF{x + 10, y + 6, 140, 18}; }

void drawBrowser(EditorCore& core, Canvas& canvas, const BrowserModel& model, const BrowserMarks& marks);

}  // namespace browser
}  // namespace vey
