/*
 * Opens a link through the shell; the null verb means the default action.
 */
#include "setup/shell_open.h"

#include <shellapi.h>

namespace setup {

void OpenWithShell(HWND owner, const std::string& file) {
  ShellExecuteA(owner, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace setup
