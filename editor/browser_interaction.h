// The library browser's interaction: the model it shows, whether it is open and in which mode, the
// library generation it was built from, the slot drag, and the current program as the display row last
// read it. Clicks, keys, the wheel, slot drags, stepping, loading and writing work on these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/browser_model.h"
#include "editor/canvas.h"
#include "editor/key_codes.h"

namespace vey {

class EditorCore;

// The cursor a slot drag shows: copy into a bank, move within the grid, or no drop here.
enum class DragCursor { Arrow, No, Copy };

// A press on a filled slot of the browser's grid, held until the button's release, Escape or the loss of
// the capture. Banks are held by their folder, so a rebuild of the model during the drag cannot point the
// drop at another bank; a drop whose bank is gone does nothing.
struct SlotDrag {
  bool active = false;
  bool moved = false;  // the pointer left the system's drag rectangle
  int bank = -1, slot = -1;
  std::string bankSource;
  int startX = 0, startY = 0;  // screen position of the press
  float x = 0, y = 0;          // canvas position of the pointer
  std::u16string label;
  int targetSlot = -1;  // the slot of the pressed bank a move would go to
  int targetBank = -1;  // the bank a copy would go to, as last found
  browser::BankRef targetRef;
  int fullBank = -1;  // the full bank under the pointer, already warned about
};

class BrowserInteraction {
public:
  explicit BrowserInteraction(EditorCore& core) : core_(core) {}

  browser::BrowserModel& model() { return model_; }
  const browser::BrowserModel& model() const { return model_; }
  bool isOpen() const { return open_; }
  bool writeMode() const { return writeMode_; }
  const SlotDrag& slotDrag() const { return slotDrag_; }
  int shownBank() const { return shownBank_; }  // the current program as the display row last read it
  int shownSlot() const { return shownSlot_; }
  void setShown(int bank, int slot) {
    shownBank_ = bank;
    shownSlot_ = slot;
  }
  std::int32_t libraryGeneration() const { return generation_; }  // -1 before the first poll
  // The host's library generation: true when it moved since the last look (then taken as seen).
  bool pollGeneration();

  void openBrowser(bool write);
  void closeBrowser();
  // The model, from the host's listing (nothing before the first finished scan).
  void refreshLibrary();
  void pollAndRefreshLibrary();
  int bankIndexBySource(std::string_view source);  // polls first; -1 when the bank is gone
  // A new window: a library already listed is shown.
  void attached();

  void browserClick(float x, float y, bool doubleClick);
  bool displayRowClick(float x, float y);  // false: not one of the row's browser targets
  bool browserKey(Key key);                 // Enter and the arrows while the browser is open
  bool browserWheel(int target, int steps);  // -2 bank list, -3 slot grid; true when it scrolled
  void trackSlotDrag(float x, float y);
  void endSlotDrag(bool commit);
  DragCursor dragCursor() const;
  void stepProgram(int direction);
  void loadSlot(int bank, int slot);
  void activateSlot(int slot, bool close);
  void writeSelectedSlot();
  void onNewBankName(const std::u16string& text);
  void updateBrowserTooltip(float x, float y);
  int bankDisplayNumber(int bank) const;  // the bank's row in the list, or its index when it has none
  void drawBrowserLayer(Canvas& canvas);   // the open browser with its drop marks and the playing slot
  void drawSlotDragLabel(Canvas& canvas);  // beside the pointer while a slot drag has moved

private:
  EditorCore& core_;
  browser::BrowserModel model_;
  bool open_ = false, writeMode_ = false;
  std::int32_t generation_ = -1;
  SlotDrag slotDrag_;
  int shownBank_ = -1, shownSlot_ = -1;
};

}  // namespace vey
