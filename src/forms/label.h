// A line of text that sizes itself to its text, in its parent's font or a font of its own, and
// that may act as a link: its own cursor over it and a click event.
#pragma once

#include <functional>
#include <string>

#include "forms/control.h"

namespace forms {

class Label : public WinControl {
 public:
  explicit Label(WinControl* parent);

  const std::string& Caption() const { return caption_; }
  // Sets the text shown, exactly as given (an ampersand is shown, not taken as a mnemonic),
  // and resizes the label to it.
  void SetCaption(const std::string& caption);
  void SetFont(const Font* font) { SetOwnFont(font); }
  // A system cursor shown over the label (IDC_HAND for a link); null for the arrow.
  void SetCursor(LPCSTR system_cursor) { cursor_ = system_cursor; }

  std::function<void()> OnClick;

 protected:
  HWND CreateWindowHandle(HWND parent_window) override;
  void AfterHandleCreated() override { AutoSize(); }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool ReflectedNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  void AutoSize();

  std::string caption_;
  LPCSTR cursor_ = nullptr;
};

}  // namespace forms
