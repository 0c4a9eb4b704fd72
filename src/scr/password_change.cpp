/*
 * Passes the password change on to the system library, then asks the application to end whether or
 * not the library or its function was found.
 */
#include "scr/password_change.h"

#include <windows.h>

#include <cstdint>

#include "forms/application.h"
#include "forms/system_library.h"
#include "scr/command_line.h"

namespace scr {

namespace {
using PwdChangePasswordProc = DWORD(WINAPI*)(LPCSTR registry_key_name, HWND window, DWORD reserved1,
                                             DWORD reserved2);
}

void ChangePassword(const std::vector<std::string>& arguments) {
  forms::Application& app = forms::Application::Instance();
  ShowWindow(app.Handle(), SW_HIDE);
  // With fewer than two arguments the handle is 0 and the call gets a null window.
  const std::int32_t handle = arguments.size() > 1 ? ParseHandleArgument(arguments[1]) : 0;
  HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
  if (HMODULE mpr = forms::LoadSystemLibrary("MPR.DLL")) {
    auto change = reinterpret_cast<PwdChangePasswordProc>(
        reinterpret_cast<void*>(GetProcAddress(mpr, "PwdChangePasswordA")));
    if (change) change("SCRSAVE", window, 0, 0);
    // Released only after the call, since the function pointer leads into this library.
    FreeLibrary(mpr);
  }
  app.Terminate();
}

}  // namespace scr
