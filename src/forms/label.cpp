/*
 * Shows text in a system static control whose width follows the caption. Text set before the
 * window exists is only stored, and measured once the window is made; later changes resize at
 * once. Colour requests and clicks arrive as notifications reflected from the parent, the cursor
 * request as the label's own message.
 */
#include "forms/label.h"

#include "forms/font.h"

namespace forms {

Label::Label(WinControl* parent) : WinControl(parent) {}

void Label::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) {
    SetWindowTextA(handle_, caption_.c_str());
    AutoSize();
  }
}

HWND Label::CreateWindowHandle(HWND parent_window) {
  // SS_NOTIFY makes the static control report clicks and take part in mouse hit testing, which
  // both OnClick and the cursor need.
  return CreateSystemControl("Static", CommonStyle() | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, caption_, parent_window);
}

void Label::AutoSize() {
  // The width follows the text in the label's font; the height stays as laid out.
  int width = 0;
  if (!caption_.empty()) {
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, FontHandle() ? FontHandle() : GetStockObject(SYSTEM_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, caption_.c_str(), static_cast<int>(caption_.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    width = size.cx;
  }
  SetBounds(left_, top_, width, height_);
}

LRESULT Label::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETCURSOR && cursor_ && LOWORD(lparam) == HTCLIENT) {
    HCURSOR cursor = LoadCursor(nullptr, cursor_);
    ::SetCursor(cursor ? cursor : LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
  }
  return WinControl::WindowProc(message, wparam, lparam);
}

bool Label::ReflectedNotification(UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
  if (message == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wparam);
    SetTextColor(dc, FontColor());
    // The same colour as the brush returned below, so the text's background blends with the rest
    // of the label.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    *result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  if (message == WM_COMMAND && HIWORD(wparam) == STN_CLICKED) {
    if (OnClick) OnClick();
    *result = 0;
    return true;
  }
  return false;
}

}  // namespace forms
