#include "forms/control.h"

#include <algorithm>

#include "forms/application.h"

namespace forms {

namespace {
constexpr const char* kSelfProperty = "forms.WinControl";
}

WinControl::WinControl(WinControl* parent) : parent_(parent) {
  if (parent_) parent_->AddChild(this);
}

WinControl::~WinControl() {
  // Children are owned by their parent's derived class as members or by unique pointers; here
  // we only detach them so that no dangling parent pointer remains.
  for (WinControl* child : children_) child->parent_ = nullptr;
  if (parent_) parent_->RemoveChild(this);
  DestroyHandle();
}

void WinControl::AddChild(WinControl* child) { children_.push_back(child); }

void WinControl::RemoveChild(WinControl* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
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
  AfterHandleCreated();
  std::vector<WinControl*> ordered = children_;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const WinControl* a, const WinControl* b) { return a->tab_order_ < b->tab_order_; });
  for (WinControl* child : ordered) child->HandleNeeded();
  Realign();
}

void WinControl::DestroyHandle() {
  if (!handle_) return;
  BeforeHandleDestroyed();
  for (WinControl* child : children_) child->DestroyHandle();
  RemovePropA(handle_, kSelfProperty);
  HWND h = handle_;
  handle_ = nullptr;
  DestroyWindow(h);
}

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

RECT WinControl::ClientRect() const {
  RECT r{0, 0, width_, height_};
  if (handle_) GetClientRect(handle_, &r);
  return r;
}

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

LRESULT WinControl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) Realign();
  return DefaultProc(message, wparam, lparam);
}

LRESULT CALLBACK WinControl::StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = static_cast<WinControl*>(GetPropA(hwnd, kSelfProperty));
  if (!self) {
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
