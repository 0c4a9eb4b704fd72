// The settings dialog.
#pragma once

#include "forms/form.h"

namespace setup {

class TSetupForm : public forms::Form {
 public:
  TSetupForm();
  const char* ClassName() const override { return "TSetupForm"; }
  bool WantsDialogNavigation() const override { return true; }
};

extern TSetupForm* SetupForm;

}  // namespace setup
