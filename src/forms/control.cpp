/*
 * Ties a control object to its window and keeps the two in step through creation, messages, layout
 * and destruction. HandleNeeded makes the window and then those of its children; the object's
 * pointer is stored as a window property, by which StaticWindowProc finds the object and calls its
 * WindowProc. Notifications that controls send to their parent are handed back to the child that
 * caused them, and what the child does not take ends in DefaultProc. Bounds and visibility are
 * stored in the object, so they can be set before the window exists.
 */
#include "forms/control.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/font.h"
#include "forms/form.h"

namespace forms {

namespace {
constexpr const char* kSelfProperty = "forms.WinControl";
// Child window identifiers start above the dialog manager's own (IDOK, IDCANCEL, ...), so that
// a command it makes up, such as IDCANCEL for Escape, never names one of our controls.
int next_control_id = 1000;
}  // namespace

WinControl::WinControl(WinControl* parent) : parent_(parent) {
  if (parent_) {
    parent_->AddChild(this);
    id_ = next_control_id++;
  }
}

WinControl::~WinControl() {
  // Children are owned by their parent's derived class as members or by unique pointers; here
  // we only detach them so that no dangling parent pointer remains.
  DestroyHandle();
  for (WinControl* child : children_) child->parent_ = nullptr;
  if (parent_) parent_->RemoveChild(this);
}

void WinControl::AddChild(WinControl* child) { children_.push_back(child); }

void WinControl::RemoveChild(WinControl* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

// Sorts a copy, so children_ stays in order of creation, which Realign goes by. Equal tab orders
// keep that order as well: A, B and C with 2, 0 and 0 come out as B, C, A.
std::vector<WinControl*> WinControl::ChildrenInTabOrder() const {
  std::vector<WinControl*> ordered = children_;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const WinControl* a, const WinControl* b) { return a->tab_order_ < b->tab_order_; });
  return ordered;
}

// Climbs to the topmost control; the result is null when that is not a Form.
Form* WinControl::ParentForm() {
  WinControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(c);
}

// The nearest control upwards with a font of its own decides; null when none has one, and
// HandleNeeded then sends no WM_SETFONT.
HFONT WinControl::FontHandle() const {
  if (own_font_) return own_font_->Handle();
  return parent_ ? parent_->FontHandle() : nullptr;
}

COLORREF WinControl::FontColor() const {
  if (own_font_) return own_font_->Color();
  return parent_ ? parent_->FontColor() : WindowTextColor();
}

void WinControl::HandleNeeded() {
  if (handle_) return;
  HWND parent_window = nullptr;
  if (parent_) {
    parent_->HandleNeeded();
    parent_window = parent_->Handle();
  }
  handle_ = CreateWindowHandle(parent_window);
  if (!handle_) return;
  SetPropA(handle_, kSelfProperty, this);
  if (HFONT font = FontHandle()) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  AfterHandleCreated();
  // Windows made in tab order lie in that order among their siblings.
  for (WinControl* child : ChildrenInTabOrder()) child->HandleNeeded();
  Realign();
}

void WinControl::DestroyHandle() {
  if (!handle_) return;
  BeforeHandleDestroyed();
  // Children go first: DestroyWindow on the parent would take their windows with it and leave
  // stale handles in their objects.
  for (WinControl* child : children_) child->DestroyHandle();
  // With the property and handle_ gone before DestroyWindow, the messages it sends to this window
  // no longer reach WindowProc.
  RemovePropA(handle_, kSelfProperty);
  HWND h = handle_;
  handle_ = nullptr;
  // A system control gets its own procedure back for its last messages.
  if (default_proc_) SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(default_proc_));
  default_proc_ = nullptr;
  DestroyWindow(h);
}

HWND WinControl::CreateSystemControl(const char* window_class, DWORD style, DWORD ex_style, const std::string& text,
                                     HWND parent_window) {
  HWND hwnd = CreateWindowExA(ex_style, window_class, text.c_str(), style | WS_CHILD, left_, top_, width_, height_,
                              parent_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                              GetModuleHandleA(nullptr), nullptr);
  if (!hwnd) return nullptr;
  handle_ = hwnd;
  // The property has to be in place before the procedure is replaced, or StaticWindowProc would
  // not find the object and would pass messages to DefWindowProcA instead of the control's own
  // procedure.
  SetPropA(hwnd, kSelfProperty, this);
  default_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WinControl::StaticWindowProc)));
  return hwnd;
}

void WinControl::RegisterOwnWindowClass(const char* window_class, HICON icon) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  // A class already registered is left as it is, so the icon of the first call stays.
  if (GetClassInfoExA(instance, window_class, &wc)) return;
  wc = WNDCLASSEXA{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &WinControl::StaticWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = icon;
  wc.lpszClassName = window_class;
  RegisterClassExA(&wc);
}

HWND WinControl::CreateOwnWindow(const char* window_class, DWORD style, DWORD ex_style, const std::string& text,
                                 HWND parent_window, int left, int top, int width, int height) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterOwnWindowClass(window_class, nullptr);
  // For a window without a parent this argument would be taken as a menu handle, so it is null
  // then.
  HMENU id = parent_window ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr;
  return CreateWindowExA(ex_style, window_class, text.c_str(), style, left, top, width, height, parent_window, id,
                         instance, this);
}

DWORD WinControl::CommonStyle() const { return (visible_ ? WS_VISIBLE : 0) | (tab_stop_ ? WS_TABSTOP : 0); }

void WinControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) ApplyBounds();
}

void WinControl::ApplyBounds() { MoveWindow(handle_, left_, top_, width_, height_, TRUE); }

void WinControl::SetAlign(Align align) {
  align_ = align;
  if (parent_) parent_->Realign();
}

void WinControl::SetVisible(bool visible) {
  visible_ = visible;
  if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

RECT WinControl::ClientRect() const {
  RECT r{0, 0, width_, height_};
  if (handle_) GetClientRect(handle_, &r);
  return r;
}

// Goes through the children in order of creation, giving each aligned one its place in what is
// left. In an area of 400 by 300, a top child 30 high gets the first strip and a client child
// after it the 270 below. The client child leaves `area` unchanged, so top children have to be
// created before it. Hidden children take room too.
void WinControl::Realign() {
  RECT area = ClientRect();
  for (WinControl* child : children_) {
    switch (child->align_) {
      case Align::kTop:
        child->SetBounds(area.left, area.top, area.right - area.left, child->height_);
        area.top += child->height_;
        break;
      case Align::kClient:
        child->SetBounds(area.left, area.top, area.right - area.left, area.bottom - area.top);
        break;
      case Align::kNone:
        break;
    }
  }
}

LRESULT WinControl::DefaultProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (default_proc_) return CallWindowProcA(default_proc_, handle_, message, wparam, lparam);
  return DefWindowProcA(handle_, message, wparam, lparam);
}

WinControl* WinControl::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<WinControl*>(GetPropA(hwnd, kSelfProperty)) : nullptr;
}

bool WinControl::ReflectedNotification(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

LRESULT WinControl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND child_window = nullptr;
  switch (message) {
    case WM_SIZE:
      Realign();
      break;
    case WM_COMMAND:
      // Null for a command from a menu or an accelerator, which goes on to DefaultProc.
      child_window = reinterpret_cast<HWND>(lparam);
      break;
    case WM_NOTIFY:
      child_window = reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      child_window = reinterpret_cast<HWND>(lparam);
      break;
    default:
      break;
  }
  if (child_window) {
    WinControl* child = FromHandle(child_window);
    LRESULT result = 0;
    if (child && child != this && child->ReflectedNotification(message, wparam, lparam, &result)) return result;
  }
  return DefaultProc(message, wparam, lparam);
}

LRESULT CALLBACK WinControl::StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = FromHandle(hwnd);
  if (!self) {
    // Messages that come before WM_NCCREATE get default handling. Setting handle_ here lets
    // WindowProc use it while CreateWindowExA has not returned yet.
    if (message == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
      self = static_cast<WinControl*>(cs->lpCreateParams);
      if (self) {
        self->handle_ = hwnd;
        SetPropA(hwnd, kSelfProperty, self);
      }
    }
    if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  // An error must never unwind through the system's frames: it goes to the default report.
  try {
    return self->WindowProc(message, wparam, lparam);
  } catch (const std::exception& e) {
    Application::Instance().HandleException(e);
    return 0;
  }
}

}  // namespace forms
