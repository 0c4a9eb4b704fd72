// A top-level window of the program: built from its layout in the derived class's constructor,
// with create, show, close-query, close and destroy events.
#pragma once

#include <string>

#include "forms/control.h"
#include "forms/font.h"

namespace forms {

class Button;

enum class BorderStyle { kNone, kSingle, kSizeable };
enum class WindowState { kNormal, kMaximized };
enum class FormPosition { kDesigned, kScreenCenter };

class Form : public WinControl {
 public:
  ~Form() override;

  // The window class name, also the form's class name ("TShowForm").
  virtual const char* ClassName() const = 0;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // Shows the form: makes its window and its children's, runs the show event, then shows the
  // window as its state and position say.
  void Show();
  // Asks the form to close: the close query decides; a granted close of the main form ends the
  // application.
  void Close();
  // Requests a repaint of the whole form.
  void Repaint();

  // Whether the message loop gives this form dialog navigation: Tab and Shift+Tab through the
  // controls in tab order, Enter for the default button (or the focused one), arrows. Escape
  // does nothing unless a control of the form says otherwise.
  virtual bool WantsDialogNavigation() const { return false; }
  // Keys this form handles itself before the dialog manager sees them (Tab); true when used.
  bool HandleDialogKey(const MSG& message);
  // Moves the focus to the next (or previous) control that Tab reaches.
  void SelectNext(bool forward);

  // Called by the buttons as the focus enters or leaves them: the focused button answers Enter
  // and shows the default frame; with no button focused, the default button does.
  void FocusedButtonChanged(Button* focused, Button* sender);

  // Runs the create event; called by the application object right after construction.
  void AfterConstruction();
  // Hides the form, runs the destroy event and destroys its windows.
  void BeforeDestruction();

 protected:
  Form();

  // The events. Errors raised in create, show and destroy go to the default error report and
  // end that handler only.
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormCloseQuery(bool& can_close) { (void)can_close; }
  virtual void FormClose() {}
  virtual void FormDestroy() {}

  HWND CreateWindowHandle(HWND parent_window) override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  // Layout values.
  BorderStyle border_style_ = BorderStyle::kSizeable;
  WindowState window_state_ = WindowState::kNormal;
  FormPosition position_ = FormPosition::kDesigned;
  bool minimize_box_ = true;
  bool maximize_box_ = true;
  int client_width_ = 0;
  int client_height_ = 0;
  HICON icon_ = nullptr;
  // The font of the form and of every control without a font of its own.
  Font font_;

 private:
  void PlaceMaximized();
  // The controls that Tab reaches, in tab order through the nested controls.
  void CollectTabStops(WinControl* control, std::vector<WinControl*>* stops);
  Button* DefaultButton();
  void UpdateButtonStyles();

  std::string caption_;
  Button* focused_button_ = nullptr;
  HWND focus_when_deactivated_ = nullptr;
};

}  // namespace forms
