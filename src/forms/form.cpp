#include "forms/form.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/button.h"

namespace forms {

Form::Form() : WinControl(nullptr) { SetOwnFont(&font_); }

Form::~Form() { DestroyHandle(); }

void Form::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) SetWindowTextA(handle_, caption_.c_str());
}

void Form::AfterConstruction() {
  try {
    FormCreate();
  } catch (const std::exception& e) {
    Application::Instance().HandleException(e);
  }
}

void Form::BeforeDestruction() {
  if (handle_) ShowWindow(handle_, SW_HIDE);
  try {
    FormDestroy();
  } catch (const std::exception& e) {
    Application::Instance().HandleException(e);
  }
  DestroyHandle();
}

HWND Form::CreateWindowHandle(HWND) {
  const char* class_name = ClassName();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterOwnWindowClass(class_name, icon_);
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex_style = 0;
  switch (border_style_) {
    case BorderStyle::kNone:
      style |= WS_POPUP;
      break;
    case BorderStyle::kSingle:
      // A thin fixed frame; the caption keeps the form's icon (a dialog frame would drop it).
      style |= WS_CAPTION | WS_SYSMENU | WS_BORDER;
      break;
    case BorderStyle::kSizeable:
      style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      break;
  }
  if (border_style_ != BorderStyle::kNone) {
    if (minimize_box_) style |= WS_MINIMIZEBOX;
    if (maximize_box_) style |= WS_MAXIMIZEBOX;
  }
  // The layout gives the client size; the window is that plus its frame.
  RECT r{0, 0, client_width_, client_height_};
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  if (position_ == FormPosition::kScreenCenter) {
    left_ = (GetSystemMetrics(SM_CXSCREEN) - width_) / 2;
    top_ = (GetSystemMetrics(SM_CYSCREEN) - height_) / 2;
  }
  HWND hwnd = CreateWindowExA(ex_style, class_name, caption_.c_str(), style, left_, top_, width_,
                              height_, nullptr, nullptr, instance, this);
  if (hwnd && icon_) {
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  return hwnd;
}

void Form::Show() {
  HandleNeeded();
  try {
    FormShow();
  } catch (const std::exception& e) {
    Application::Instance().HandleException(e);
  }
  if (!handle_) return;
  // A maximized form is put in place before it appears, so that the first mouse message it gets
  // already has the final client coordinates.
  if (window_state_ == WindowState::kMaximized) PlaceMaximized();
  ShowWindow(handle_, window_state_ == WindowState::kMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  SetForegroundWindow(handle_);
  UpdateWindow(handle_);
  // A dialog starts with the focus on the first control in tab order.
  if (WantsDialogNavigation()) {
    HWND focus = GetFocus();
    if (!focus || !IsChild(handle_, focus)) SelectNext(true);
  }
}

void Form::PlaceMaximized() {
  // Where the system puts a maximized window: a window without a frame covers the primary
  // display, a framed one its work area. Done here as well because a window manager that does
  // not handle maximizing (an X server without one, under Wine) would leave it where it was.
  RECT target{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (border_style_ != BorderStyle::kNone) SystemParametersInfoA(SPI_GETWORKAREA, 0, &target, 0);
  RECT now{};
  GetWindowRect(handle_, &now);
  if (!EqualRect(&now, &target))
    SetWindowPos(handle_, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Close() {
  bool can_close = true;
  FormCloseQuery(can_close);
  if (!can_close) return;
  FormClose();
  Application& app = Application::Instance();
  if (app.MainForm() == this)
    app.Terminate();
  else if (handle_)
    ShowWindow(handle_, SW_HIDE);
}

void Form::Repaint() {
  if (handle_) {
    InvalidateRect(handle_, nullptr, TRUE);
    UpdateWindow(handle_);
  }
}

void Form::CollectTabStops(WinControl* control, std::vector<WinControl*>* stops) {
  for (WinControl* child : control->ChildrenInTabOrder()) {
    HWND h = child->Handle();
    if (!h || !IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    if (child->TabStop()) stops->push_back(child);
    CollectTabStops(child, stops);
  }
}

void Form::SelectNext(bool forward) {
  std::vector<WinControl*> stops;
  CollectTabStops(this, &stops);
  if (stops.empty()) return;
  // The stop that has the focus, or else the innermost one that holds the focused window.
  const HWND focus = GetFocus();
  auto current = std::find_if(stops.begin(), stops.end(), [&](WinControl* c) { return focus && c->Handle() == focus; });
  if (current == stops.end()) {
    for (auto it = stops.begin(); it != stops.end(); ++it)
      if (focus && IsChild((*it)->Handle(), focus)) current = it;
  }
  std::size_t next;
  if (current == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    const std::size_t at = static_cast<std::size_t>(current - stops.begin());
    next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  }
  SetFocus(stops[next]->Handle());
}

bool Form::HandleDialogKey(const MSG& message) {
  // Tab is ours: the dialog manager's own order cannot visit a page control and then the
  // controls on its sheets, as the tab order says.
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) & 0x8000)) {
    SelectNext(!(GetKeyState(VK_SHIFT) & 0x8000));
    return true;
  }
  if (message.message == WM_CHAR && message.wParam == '\t') return true;
  return false;
}

namespace {
void CollectButtons(WinControl* control, std::vector<Button*>* buttons) {
  for (WinControl* child : control->Children()) {
    if (auto* b = dynamic_cast<Button*>(child)) buttons->push_back(b);
    CollectButtons(child, buttons);
  }
}
}  // namespace

Button* Form::DefaultButton() {
  std::vector<Button*> buttons;
  CollectButtons(this, &buttons);
  for (Button* b : buttons)
    if (b->Default()) return b;
  return nullptr;
}

void Form::FocusedButtonChanged(Button* focused, Button* sender) {
  if (focused)
    focused_button_ = focused;
  else if (focused_button_ == sender)
    focused_button_ = nullptr;
  UpdateButtonStyles();
}

void Form::UpdateButtonStyles() {
  std::vector<Button*> buttons;
  CollectButtons(this, &buttons);
  for (Button* b : buttons) b->SetActiveStyle(focused_button_ ? b == focused_button_ : b->Default());
}

LRESULT Form::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SIZE: {
      RECT r;
      GetWindowRect(handle_, &r);
      left_ = r.left;
      top_ = r.top;
      width_ = r.right - r.left;
      height_ = r.bottom - r.top;
      break;
    }
    case DM_GETDEFID: {
      // The dialog manager asks which button Enter presses.
      Button* b = focused_button_ ? focused_button_ : DefaultButton();
      return b ? MAKELRESULT(b->Id(), DC_HASDEFID) : 0;
    }
    case WM_NEXTDLGCTL:
      // The dialog manager moves the focus (arrow keys): to a given window, or on in tab order.
      if (lparam)
        SetFocus(reinterpret_cast<HWND>(wparam));
      else
        SelectNext(wparam == 0);
      return 0;
    case WM_ACTIVATE:
      if (!WantsDialogNavigation()) break;
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle_, focus)) focus_when_deactivated_ = focus;
      } else if (!HIWORD(wparam) && focus_when_deactivated_ && IsWindow(focus_when_deactivated_) &&
                 IsChild(handle_, focus_when_deactivated_)) {
        // Back to the control that had the focus, not to the form itself.
        SetFocus(focus_when_deactivated_);
        return 0;
      }
      break;
    default:
      break;
  }
  return WinControl::WindowProc(message, wparam, lparam);
}

}  // namespace forms
