#include "forms/page_control.h"

#include <commctrl.h>

#include <algorithm>

#include "forms/tab_sheet.h"

namespace forms {

PageControl::PageControl(WinControl* parent) : WinControl(parent) {
  SetTabStop(true);
  // The tab control lives in the system's common controls library.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
}

HWND PageControl::CreateWindowHandle(HWND parent_window) {
  // Sheets are children of the tab control; it must neither paint over them nor over its
  // siblings, and the dialog manager treats it as holding controls of its own.
  return CreateSystemControl(WC_TABCONTROLA, CommonStyle() | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TCS_TABS,
                             WS_EX_CONTROLPARENT, "", parent_window);
}

void PageControl::AfterHandleCreated() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(pages_[i]->Caption().c_str());
    SendMessageA(handle_, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
  }
  if (!active_ && !pages_.empty()) active_ = pages_.front();
  if (active_) SendMessageA(handle_, TCM_SETCURSEL, IndexOf(active_), 0);
}

RECT PageControl::ClientRect() const {
  RECT r = WinControl::ClientRect();
  if (handle_) SendMessageA(handle_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

int PageControl::IndexOf(const TabSheet* page) const {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void PageControl::AddPage(TabSheet* page) {
  pages_.push_back(page);
  if (!active_) active_ = page;
  page->SetVisible(page == active_);
}

void PageControl::RemovePage(TabSheet* page) {
  const int index = IndexOf(page);
  if (index < 0) return;
  pages_.erase(pages_.begin() + index);
  if (handle_) SendMessageA(handle_, TCM_DELETEITEM, index, 0);
  if (active_ == page) active_ = nullptr;
}

void PageControl::CaptionChanged(TabSheet* page) {
  if (!handle_) return;
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(page->Caption().c_str());
  SendMessageA(handle_, TCM_SETITEMA, IndexOf(page), reinterpret_cast<LPARAM>(&item));
  // The tabs may have changed their size, and with them the display area.
  Realign();
}

void PageControl::SetActivePage(TabSheet* page) {
  if (IndexOf(page) < 0) return;
  active_ = page;
  if (handle_) SendMessageA(handle_, TCM_SETCURSEL, IndexOf(page), 0);
  // Show the new sheet before hiding the others, so the area never shows through.
  page->SetVisible(true);
  for (TabSheet* other : pages_)
    if (other != page) other->SetVisible(false);
}

bool PageControl::ReflectedNotification(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
  if (message != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  if (header->code != TCN_SELCHANGE) return false;
  const int index = static_cast<int>(SendMessageA(handle_, TCM_GETCURSEL, 0, 0));
  if (index >= 0 && index < static_cast<int>(pages_.size())) SetActivePage(pages_[index]);
  *result = 0;
  return true;
}

}  // namespace forms
