// The program entry: refuses to start while a player runs, prepares the application object,
// and acts on the screensaver switch of the command line.
#include <windows.h>

#include "flashctl/flash_control.h"
#include "flashctl/flash_interfaces.h"
#include "forms/application.h"
#include "forms/ole_control.h"
#include "scr/command_line.h"
#include "scr/password_change.h"
#include "setup/setup_form.h"
#include "show/show_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // A running player of any screensaver made from this program ends every other start.
  if (FindWindowA("TShowForm", nullptr)) return 0;

  forms::Application& app = forms::Application::Instance();
  app.Initialize();
  app.SetTitle("Flash Screensaver");
  // When the system has no Flash control, our player stands in for it under the same class.
  IClassFactory* built_in_player = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, built_in_player);
  built_in_player->Release();

  const std::vector<std::string> arguments = scr::ArgumentsOf(GetCommandLineA());
  try {
    switch (scr::ActionFor(arguments)) {
      case scr::Action::kSettingsDialog:
        app.CreateForm(&setup::SetupForm);
        break;
      case scr::Action::kPlayer:
        app.CreateForm(&show::ShowForm);
        break;
      case scr::Action::kPasswordChange:
        scr::ChangePassword(arguments);
        break;
      case scr::Action::kNothing:
        break;
    }
  } catch (const std::exception& error) {
    forms::Application::ReportTopLevelError(error);
  }

  app.Run();
  app.Finalize();
  return 0;
}
