// The shell's default action for a link of the About page. Declared here and defined in an
// object file of its own, so that a test build of the program can link a version that records
// what it is asked to open instead of opening it.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

// ShellExecuteA with `owner` as the owner window, no verb, `file`, no parameters, no folder and
// SW_SHOWNORMAL. The result is not looked at: a link that cannot be opened shows nothing.
void OpenWithShell(HWND owner, const std::string& file);

}  // namespace setup
