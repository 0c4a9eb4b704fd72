// A windowed control of our forms layer: a child window with bounds, alignment and tab order,
// owned by its parent. Each kind of control derives from it and says how its window is made.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace forms {

enum class Align { kNone, kTop, kClient };

class WinControl {
 public:
  virtual ~WinControl();
  WinControl(const WinControl&) = delete;
  WinControl& operator=(const WinControl&) = delete;

  HWND Handle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != nullptr; }
  // Creates the window (and the windows of its children) if it does not exist yet.
  void HandleNeeded();

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  Align GetAlign() const { return align_; }
  void SetAlign(Align align);
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }
  WinControl* Parent() const { return parent_; }
  const std::vector<WinControl*>& Children() const { return children_; }

  // The client area children are laid out in.
  virtual RECT ClientRect() const;
  // Lays the aligned children out in the client area.
  void Realign();

 protected:
  explicit WinControl(WinControl* parent);

  // Makes the control's own window; children come after. Returns the new window.
  virtual HWND CreateWindowHandle(HWND parent_window) = 0;
  // Runs once the window exists, before the children's windows are made.
  virtual void AfterHandleCreated() {}
  // Runs before the window is destroyed.
  virtual void BeforeHandleDestroyed() {}
  // Moves the existing window to the control's bounds.
  virtual void ApplyBounds();
  void DestroyHandle();

  // Window procedure hook for the windows this layer created itself (forms); controls that wrap
  // a system class override it to see their parent's notifications.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT DefaultProc(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  WNDPROC default_proc_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  void AddChild(WinControl* child);
  void RemoveChild(WinControl* child);

  WinControl* parent_;
  std::vector<WinControl*> children_;
  Align align_ = Align::kNone;
  int tab_order_ = 0;
};

}  // namespace forms
