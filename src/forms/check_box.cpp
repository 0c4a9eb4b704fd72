/*
 * Wraps the system's automatic check box; the tick lives in the window while there is one and in
 * checked_ before that.
 */
#include "forms/check_box.h"

namespace forms {

CheckBox::CheckBox(WinControl* parent) : WinControl(parent) { SetTabStop(true); }

void CheckBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) SetWindowTextA(handle_, caption_.c_str());
}

HWND CheckBox::CreateWindowHandle(HWND parent_window) {
  HWND hwnd = CreateSystemControl("Button", CommonStyle() | BS_AUTOCHECKBOX, 0, caption_, parent_window);
  if (hwnd) SendMessageA(hwnd, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
  return hwnd;
}

bool CheckBox::Checked() const {
  // BS_AUTOCHECKBOX changes the tick on a click without calling SetChecked, so the window has to
  // be asked.
  if (handle_) return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void CheckBox::SetChecked(bool checked) {
  checked_ = checked;
  if (handle_) SendMessageA(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace forms
