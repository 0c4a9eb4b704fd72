// The close query: on the 9x family, with a screensaver password in force, the player closes
// only when the system's password prompt accepts the password.
#include "forms/exceptions.h"
#include "forms/registry.h"
#include "forms/system_library.h"
#include "show/show_form.h"

namespace show {

namespace {
using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND window);
}

void TShowForm::FormCloseQuery(bool& can_close) {
  // 1. The NT family has its own secure screensaver: close at once.
  if (PlatformId == VER_PLATFORM_WIN32_NT) {
    can_close = true;
    return;
  }
  // 2.-11. The registry object is released on every path, an escaping error included.
  forms::Registry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey("Control Panel\\desktop", false)) {
    can_close = true;
    return;
  }
  std::int32_t password = 0;
  try {
    password = registry.ReadInteger("ScreenSaveUserPassword");
  } catch (const forms::ERegistryException&) {
    password = 0;
  }
  if (password == 0) {
    can_close = true;
    return;
  }
  ShowCursor(TRUE);
  PasswordPromptActive = true;
  HMODULE cpl = forms::LoadSystemLibrary("PASSWORD.CPL");
  if (!cpl) {
    can_close = true;
    return;
  }
  auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(reinterpret_cast<void*>(GetProcAddress(cpl, "VerifyScreenSavePwd")));
  if (!verify) {
    FreeLibrary(cpl);
    can_close = true;
    return;
  }
  const BOOL verdict = verify(Handle());
  can_close = (static_cast<DWORD>(verdict) & 0xFF) != 0;
  FreeLibrary(cpl);
  if (!can_close) {
    ShowCursor(FALSE);
    GetCursorPos(&StartCursorPos);
    PasswordPromptActive = false;
  }
}

}  // namespace show
