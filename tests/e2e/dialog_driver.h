// More of the end-to-end driver, for the settings dialog: packaged screensavers to start,
// the windows inside a form, the captions of a tab control in another process, real keyboard
// and mouse input.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "package_builder.h"

namespace e2e {

// Polls `condition` until it holds or the time is up, pumping this thread's messages.
template <class F>
bool WaitFor(DWORD timeout_ms, F condition) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start > timeout_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 15, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

// A screensaver made of `player` (the program image) and the package of `parts`, written to a
// folder of its own in the temp folder under `file_name`; removed at the end.
class Screensaver {
 public:
  Screensaver(const std::string& file_name, const fixtures::PackageParts& parts, const std::string& player);
  Screensaver(const std::string& file_name, const fixtures::PackageParts& parts, const package::Trailer& trailer,
              const std::string& player);
  ~Screensaver();
  const std::string& Path() const { return path_; }
  // The GUID of the trailer, as the program's settings key names it.
  GUID Guid() const;

 private:
  void Write(const fixtures::PackageParts& parts, const package::Trailer& trailer, const std::string& player);
  std::string folder_, path_;
  package::Guid guid_;
};

// A fresh GUID in the package layout.
package::Guid NewPackageGuid();

// The child windows of `parent` of class `window_class` (any class when null), in the order of
// the sibling list, which is the tab order.
std::vector<HWND> ChildWindows(HWND parent, const char* window_class);
// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);
RECT ClientRectOf(HWND window);
// The captions of the tabs of a tab control that may belong to another process.
std::vector<std::string> TabCaptions(HWND tab_control);
int SelectedTab(HWND tab_control);
bool IsChecked(HWND check_box);
// The window with the keyboard focus, and the active window, of the thread that owns `window`.
HWND FocusOfThreadOf(HWND window);
HWND ActiveOfThreadOf(HWND window);

// Real input, as from the keyboard and the mouse.
void PressKey(WORD virtual_key);
void PressKeyWith(WORD modifier, WORD virtual_key);  // e.g. VK_SHIFT and VK_TAB
void ClickAt(POINT screen_point);
void MoveMouseTo(POINT screen_point);
POINT CentreOf(HWND window);  // in screen coordinates
// The point of the close box in the window's caption, found by hit-testing; false when none.
bool CloseBoxPoint(HWND window, POINT* point);

}  // namespace e2e
