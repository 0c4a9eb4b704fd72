// A windowed control of our forms layer: a child window with bounds, alignment and tab order,
// owned by its parent. Each kind of control derives from it and says how its window is made.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace forms {

class Font;
class Form;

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
  // Whether Tab may move the focus to this control.
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool tab_stop) { tab_stop_ = tab_stop; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  WinControl* Parent() const { return parent_; }
  const std::vector<WinControl*>& Children() const { return children_; }
  // The children in tab order (declaration order among equal tab orders).
  std::vector<WinControl*> ChildrenInTabOrder() const;
  // The form this control lies on; null for a control outside any form.
  Form* ParentForm();
  // The identifier of a child window, unique in the process; 0 for top-level windows.
  int Id() const { return id_; }

  // The font: the control's own when it has one, otherwise its parent's.
  HFONT FontHandle() const;
  COLORREF FontColor() const;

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

  // A child window of one of the system's classes ("Button", "Edit", ...), subclassed so that
  // WindowProc sees its messages.
  HWND CreateSystemControl(const char* window_class, DWORD style, DWORD ex_style, const std::string& text,
                           HWND parent_window);
  // A window of a class of this layer, registered on first use, whose messages go to WindowProc.
  // Registers a window class of this layer (our window procedure, button-face background)
  // unless it exists already.
  static void RegisterOwnWindowClass(const char* window_class, HICON icon);
  HWND CreateOwnWindow(const char* window_class, DWORD style, DWORD ex_style, const std::string& text,
                       HWND parent_window, int left, int top, int width, int height);

  // Window procedure hook. The default reflects the notifications that children send their
  // parent (commands, WM_NOTIFY, colour requests) to the child's own object.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  // A notification about this control that its parent window received; true when handled,
  // with the message's result in `result`.
  virtual bool ReflectedNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  LRESULT DefaultProc(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static WinControl* FromHandle(HWND hwnd);

  void SetOwnFont(const Font* font) { own_font_ = font; }
  // WS_VISIBLE and WS_TABSTOP as the control's settings say, for CreateWindowHandle.
  DWORD CommonStyle() const;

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
  bool tab_stop_ = false;
  bool visible_ = true;
  int id_ = 0;
  const Font* own_font_ = nullptr;
};

}  // namespace forms
