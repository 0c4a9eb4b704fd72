// The full-screen player form.
#pragma once

#include "forms/form.h"

namespace show {

class TShowForm : public forms::Form {
 public:
  TShowForm();
  const char* ClassName() const override { return "TShowForm"; }
};

// The one player form, set by the program entry when it creates the form.
extern TShowForm* ShowForm;

}  // namespace show
