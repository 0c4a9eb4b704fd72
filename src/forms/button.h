// A push button. The form's default button answers Enter wherever the focus is, unless another
// button has the focus: then that one does, and it shows the default frame meanwhile.
#pragma once

#include <functional>
#include <string>

#include "forms/control.h"

namespace forms {

class Button : public WinControl {
 public:
  explicit Button(WinControl* parent);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Default() const { return default_; }
  void SetDefault(bool is_default) { default_ = is_default; }
  // Whether it draws the default frame (and so answers Enter) just now.
  void SetActiveStyle(bool active);

  std::function<void()> OnClick;
  // Runs the click event, as a click or Enter does.
  void Click();

 protected:
  HWND CreateWindowHandle(HWND parent_window) override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool ReflectedNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  std::string caption_;
  bool default_ = false;
  bool active_style_ = false;
};

}  // namespace forms
