/*
 * Ties a sheet to its page control: the constructor reports the sheet with AddPage, and the
 * destructor calls RemovePage while owner_ is set. A caption change goes to the window, then to
 * the page control.
 */
#include "forms/tab_sheet.h"

#include "forms/page_control.h"

namespace forms {

TabSheet::TabSheet(PageControl* page_control) : WinControl(page_control), owner_(page_control) {
  SetAlign(Align::kClient);
  owner_->AddPage(this);
}

TabSheet::~TabSheet() {
  if (owner_) owner_->RemovePage(this);
}

void TabSheet::SetCaption(const std::string& caption) {
  caption_ = caption;
  // Without a window the caption is only stored; CreateWindowHandle passes it on later.
  if (handle_) SetWindowTextA(handle_, caption_.c_str());
  owner_->CaptionChanged(this);
}

HWND TabSheet::CreateWindowHandle(HWND parent_window) {
  // A holder of controls: Tab moves into it rather than onto it.
  return CreateOwnWindow("TTabSheet", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | CommonStyle(),
                         WS_EX_CONTROLPARENT, caption_, parent_window, left_, top_, width_, height_);
}

}  // namespace forms
