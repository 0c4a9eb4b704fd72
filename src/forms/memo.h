// A multi-line text. The settings dialog uses it read-only, without a border, in the colour of
// the button face and with the arrow cursor, as a paragraph of explanation.
#pragma once

#include <string>
#include <vector>

#include "forms/control.h"

namespace forms {

class Memo : public WinControl {
 public:
  explicit Memo(WinControl* parent);

  // The lines, each shown as given; the window's text joins them with CR LF.
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines);
  std::string Text() const;

  // A read-only memo leaves Enter to the dialog's default button.
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  void SetBorder(bool border) { border_ = border; }
  // The background: a system colour index (COLOR_WINDOW, COLOR_BTNFACE).
  void SetColor(int system_color) { color_ = system_color; }
  // Shows the arrow instead of the text cursor over the memo.
  void SetArrowCursor(bool arrow) { arrow_cursor_ = arrow; }

 protected:
  HWND CreateWindowHandle(HWND parent_window) override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool ReflectedNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  std::vector<std::string> lines_;
  bool read_only_ = false;
  bool border_ = true;
  bool arrow_cursor_ = false;
  int color_ = COLOR_WINDOW;
};

}  // namespace forms
