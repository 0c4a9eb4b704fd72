/*
 * Wraps the system push button: a click arrives as WM_COMMAND at the parent window, which hands it
 * back to ReflectedNotification and so to OnClick. Focus changes are passed to the form after the
 * system control has handled them.
 */
#include "forms/button.h"

#include "forms/form.h"

namespace forms {

Button::Button(WinControl* parent) : WinControl(parent) { SetTabStop(true); }

void Button::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) SetWindowTextA(handle_, caption_.c_str());
}

HWND Button::CreateWindowHandle(HWND parent_window) {
  // Recorded along with the style the window is made with, so that SetActiveStyle can tell later
  // whether there is anything to change.
  active_style_ = default_;
  return CreateSystemControl("Button", CommonStyle() | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, caption_,
                             parent_window);
}

void Button::SetActiveStyle(bool active) {
  if (active == active_style_) return;
  active_style_ = active;
  if (handle_) SendMessageA(handle_, BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void Button::Click() {
  // OnClick may be unset, and calling an empty std::function would throw.
  if (OnClick) OnClick();
}

LRESULT Button::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The form decides which button shows the default frame as the focus moves.
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    const LRESULT result = WinControl::WindowProc(message, wparam, lparam);
    if (Form* form = ParentForm()) form->FocusedButtonChanged(message == WM_SETFOCUS ? this : nullptr, this);
    return result;
  }
  return WinControl::WindowProc(message, wparam, lparam);
}

bool Button::ReflectedNotification(UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    Click();
    *result = 0;
    return true;
  }
  return false;
}

}  // namespace forms
