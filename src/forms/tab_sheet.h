// One page of a page control: its tab's caption, and a window that holds the page's controls.
#pragma once

#include <string>

#include "forms/control.h"

namespace forms {

class PageControl;

class TabSheet : public WinControl {
 public:
  explicit TabSheet(PageControl* page_control);
  ~TabSheet() override;

  const std::string& Caption() const { return caption_; }
  // The caption of the sheet's tab (also the text of its window).
  void SetCaption(const std::string& caption);
  PageControl* Owner() const { return owner_; }

 protected:
  HWND CreateWindowHandle(HWND parent_window) override;

 private:
  PageControl* owner_;
  std::string caption_;
};

}  // namespace forms
