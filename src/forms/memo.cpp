#include "forms/memo.h"

namespace forms {

Memo::Memo(WinControl* parent) : WinControl(parent) { SetTabStop(true); }

void Memo::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  if (handle_) SetWindowTextA(handle_, Text().c_str());
}

std::string Memo::Text() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

HWND Memo::CreateWindowHandle(HWND parent_window) {
  DWORD style = CommonStyle() | ES_MULTILINE | ES_LEFT;
  if (read_only_) style |= ES_READONLY;
  return CreateSystemControl("Edit", style, border_ ? WS_EX_CLIENTEDGE : 0, Text(), parent_window);
}

LRESULT Memo::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE && read_only_) {
    // A text nobody can edit has no use for Enter: it goes to the dialog's default button.
    return DefaultProc(message, wparam, lparam) & ~DLGC_WANTALLKEYS;
  }
  if (message == WM_SETCURSOR && arrow_cursor_ && LOWORD(lparam) == HTCLIENT) {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
  }
  return WinControl::WindowProc(message, wparam, lparam);
}

bool Memo::ReflectedNotification(UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
  // A read-only edit asks with WM_CTLCOLORSTATIC, an editable one with WM_CTLCOLOREDIT.
  if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLOREDIT) return false;
  HDC dc = reinterpret_cast<HDC>(wparam);
  SetTextColor(dc, FontColor());
  SetBkColor(dc, GetSysColor(color_));
  *result = reinterpret_cast<LRESULT>(GetSysColorBrush(color_));
  return true;
}

}  // namespace forms
