/*
 * Runs the player from creation to destruction. Creation records the cursor position, installs the
 * message hook and loads the package; showing reads that package's settings, silences the sound if
 * asked, and starts the movie. Destruction puts back volume and cursor and removes the movie file.
 * The steps share the module variables below, so their order matters.
 */
#include "show/show_form.h"

#include "forms/application.h"
#include "forms/system_library.h"
#include "screensaver/screensaver.h"
#include "settings/settings.h"
#include "show/exit_filter.h"
#include "show/wave_volume.h"

namespace show {

TShowForm* ShowForm = nullptr;
// Reference point for mouse movement; a refused password sets it to the cursor's position at that
// moment, so that movement during the prompt does not count.
POINT StartCursorPos = {0, 0};
screensaver::TScreensaver* ShowSaver = nullptr;
std::string MuteSetting;
std::string IgnoreMouseSetting;
DWORD SavedWaveVolume = 0;
bool PasswordPromptActive = false;

namespace {
// Whether the show step silenced the wave output, so that destruction puts it back.
bool WaveSilenced = false;

DWORD ReadPlatformId() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  return info.dwPlatformId;
}
}  // namespace

const DWORD PlatformId = ReadPlatformId();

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

void TShowForm::FormCreate() {
  GetCursorPos(&StartCursorPos);
  forms::Application::Instance().SetOnMessage([this](MSG& message, bool& handled) { CloseSCR(message, handled); });
  ShowSaver = new screensaver::TScreensaver();
  ShowSaver->LoadPackage(forms::ProgramPath());
  PasswordPromptActive = false;
}

void TShowForm::FormShow() {
  // These defaults hold if LoadSettings raises: sound stays on and mouse movement ends the show.
  IgnoreMouseSetting = "0";
  MuteSetting = "0";
  const settings::SettingsTexts s = settings::LoadSettings(ShowSaver->PackageGuid);
  MuteSetting = s.mute;
  IgnoreMouseSetting = s.ignore;
  WaveSilenced = SilenceWaveOutput(MuteSetting, &SavedWaveVolume);
  SetWidth(GetSystemMetrics(SM_CXSCREEN));
  SetHeight(GetSystemMetrics(SM_CYSCREEN));
  ShowCursor(FALSE);
  // LoadPackage has run in FormCreate, so MovieFile is set by now; the control needs its movie
  // before Play.
  Flash->SetMovie(ShowSaver->MovieFile);
  Flash->Play();
  Repaint();
}

void TShowForm::FormDestroy() {
  RestoreWaveOutput(WaveSilenced, SavedWaveVolume);
  if (ShowSaver) {
    ShowSaver->DeleteMovieFile();
    delete ShowSaver;
    // Cleared so that a repeated call finds nothing left to delete.
    ShowSaver = nullptr;
  }
  ShowCursor(TRUE);
}

void TShowForm::CloseSCR(MSG& message, bool&) {
  const ScreenPoint start{StartCursorPos.x, StartCursorPos.y};
  if (AsksToClose(message.message, static_cast<std::uintptr_t>(message.lParam), PasswordPromptActive, IgnoreMouseSetting,
                  start))
    Close();
}

}  // namespace show
