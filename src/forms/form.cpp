#include "forms/form.h"

#include "forms/application.h"

namespace forms {

Form::Form() : WinControl(nullptr) {}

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
  WNDCLASSEXA wc{};
  if (!GetClassInfoExA(instance, class_name, &wc)) {
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &WinControl::StaticWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = icon_;
    wc.lpszClassName = class_name;
    RegisterClassExA(&wc);
  }
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex_style = 0;
  switch (border_style_) {
    case BorderStyle::kNone:
      style |= WS_POPUP;
      break;
    case BorderStyle::kSingle:
      style |= WS_CAPTION | WS_SYSMENU | WS_BORDER;
      ex_style |= WS_EX_DLGMODALFRAME;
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
    default:
      break;
  }
  return WinControl::WindowProc(message, wparam, lparam);
}

}  // namespace forms
