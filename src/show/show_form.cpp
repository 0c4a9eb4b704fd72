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

  Flash = std::make_unique<TShockwaveFlash>(this);
  Flash->SetBounds(0, 0, 420, 203);
  Flash->SetAlign(forms::Align::kClient);
  Flash->SetTabOrder(0);
  Flash->SetControlData(PlayerControlData());
}

TShowForm::~TShowForm() = default;

}  // namespace show
