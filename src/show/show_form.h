// The full-screen player form: hosts the Flash control over the whole primary display, hides
// the cursor, silences the wave output when asked, and ends on the first qualifying input.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "forms/form.h"
#include "show/shockwave_flash_objects_tlb.h"

namespace screensaver {
class TScreensaver;
}

namespace show {

class TShowForm : public forms::Form {
 public:
  TShowForm();
  ~TShowForm() override;
  const char* ClassName() const override { return "TShowForm"; }

  // The hosted Flash control, filling the client area.
  std::unique_ptr<TShockwaveFlash> Flash;

  // The application-wide message hook: asks the form to close on qualifying input; never
  // changes `handled`, so every message is still dispatched.
  void CloseSCR(MSG& message, bool& handled);

 protected:
  void FormShow() override;
  void FormCreate() override;
  void FormCloseQuery(bool& can_close) override;
  void FormDestroy() override;
};

// The player's module state, one set per process.
extern TShowForm* ShowForm;
extern POINT StartCursorPos;
extern screensaver::TScreensaver* ShowSaver;
extern std::string MuteSetting;
extern std::string IgnoreMouseSetting;
extern DWORD SavedWaveVolume;
extern bool PasswordPromptActive;

// The platform identifier GetVersionExA reported at program start.
extern const DWORD PlatformId;

}  // namespace show
