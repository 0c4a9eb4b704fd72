#include "setup/setup_form.h"

namespace setup {

TSetupForm* SetupForm = nullptr;

TSetupForm::TSetupForm() {
  SetCaption("Flash Screensaver");
  border_style_ = forms::BorderStyle::kSingle;
  position_ = forms::FormPosition::kScreenCenter;
  maximize_box_ = false;
  client_width_ = 409;
  client_height_ = 170;
}

}  // namespace setup
