// A check box that ticks and clears itself when clicked or when Space is pressed on it.
#pragma once

#include <string>

#include "forms/control.h"

namespace forms {

class CheckBox : public WinControl {
 public:
  explicit CheckBox(WinControl* parent);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool checked);

 protected:
  HWND CreateWindowHandle(HWND parent_window) override;

 private:
  std::string caption_;
  bool checked_ = false;  // the state while there is no window
};

}  // namespace forms
