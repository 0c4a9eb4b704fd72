#include "show/show_form.h"

namespace show {

TShowForm* ShowForm = nullptr;

TShowForm::TShowForm() {
  SetCaption("ShowForm");
  border_style_ = forms::BorderStyle::kNone;
  window_state_ = forms::WindowState::kMaximized;
  left_ = 192;
  top_ = 114;
  client_width_ = 420;
  client_height_ = 203;
}

}  // namespace show
