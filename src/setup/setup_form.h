// The settings dialog: an options page with the two settings as check boxes, an About page
// with the package's info lines (the e-mail and home-page lines as links), OK and Cancel.
#pragma once

#include <memory>

#include "forms/button.h"
#include "forms/check_box.h"
#include "forms/form.h"
#include "forms/label.h"
#include "forms/memo.h"
#include "forms/page_control.h"
#include "forms/tab_sheet.h"
#include "screensaver/screensaver.h"

namespace setup {

class TSetupForm : public forms::Form {
 public:
  TSetupForm();
  const char* ClassName() const override { return "TSetupForm"; }
  bool WantsDialogNavigation() const override { return true; }

 private:
  // The link labels' own font; declared first so that it outlives them.
  forms::Font LinkFont;

 public:
  // The controls, in the order of the layout.
  forms::PageControl PageControl{this};
  forms::TabSheet TabSheet1{&PageControl};
  forms::TabSheet TabSheet3{&PageControl};
  forms::CheckBox MuteCheck{&TabSheet1};
  forms::CheckBox IgnoreCheck{&TabSheet1};
  forms::Memo Memo1{&TabSheet1};
  forms::Button Button1{this};
  forms::Button Button2{this};
  forms::Label ProgramLabel{&TabSheet3};
  forms::Label AuthorLabel{&TabSheet3};
  forms::Label EmailLabel{&TabSheet3};
  forms::Label HomepageLabel{&TabSheet3};

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;

 private:
  void Button2Click();
  void Button1Click();
  void EmailLabelClick();
  void HomepageLabelClick();
};

// The one settings dialog, set by the program entry when it creates the form.
extern TSetupForm* SetupForm;
// The dialog's package object: made by FormCreate, freed by FormClose.
extern std::unique_ptr<screensaver::TScreensaver> SetupSaver;

}  // namespace setup
