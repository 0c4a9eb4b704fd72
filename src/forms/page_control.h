// A page control: a row of tabs on top and, below it, the tab sheet of the selected tab. Built
// on the system's tab control; the sheets are windows of their own inside its display area.
#pragma once

#include <vector>

#include "forms/control.h"

namespace forms {

class TabSheet;

class PageControl : public WinControl {
 public:
  explicit PageControl(WinControl* parent);

  // The sheets in the order of their tabs.
  const std::vector<TabSheet*>& Pages() const { return pages_; }
  TabSheet* ActivePage() const { return active_; }
  // Brings `page` to the front: its tab is selected and only its sheet is shown.
  void SetActivePage(TabSheet* page);

  // The display area below the tabs, in the control's client coordinates.
  RECT ClientRect() const override;

 protected:
  HWND CreateWindowHandle(HWND parent_window) override;
  void AfterHandleCreated() override;
  bool ReflectedNotification(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  friend class TabSheet;
  void AddPage(TabSheet* page);
  void RemovePage(TabSheet* page);
  void CaptionChanged(TabSheet* page);
  int IndexOf(const TabSheet* page) const;

  std::vector<TabSheet*> pages_;
  TabSheet* active_ = nullptr;
};

}  // namespace forms
