// The full-screen player form.
#pragma once

#include <memory>

#include "forms/form.h"
#include "show/shockwave_flash_objects_tlb.h"

namespace show {

class TShowForm : public forms::Form {
 public:
  TShowForm();
  ~TShowForm() override;
  const char* ClassName() const override { return "TShowForm"; }

  // The hosted Flash control, filling the client area.
  std::unique_ptr<TShockwaveFlash> Flash;
};

// The one player form, set by the program entry when it creates the form.
extern TShowForm* ShowForm;

}  // namespace show
