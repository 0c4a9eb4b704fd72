// The shell call of a test build of the program: instead of opening anything, it appends one
// line "OWNER-CLASS|FILE" to the file named by FLASHSCR_SHELL_LOG. Linked only into
// flashscr_shell_recorder.scr, never into the program that ships.
#include <windows.h>

#include <cstdio>
#include <string>

#include "setup/shell_open.h"

namespace setup {

void OpenWithShell(HWND owner, const std::string& file) {
  char log[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("FLASHSCR_SHELL_LOG", log, sizeof log)) return;
  char owner_class[256] = {};
  GetClassNameA(owner, owner_class, sizeof owner_class);
  if (FILE* f = std::fopen(log, "ab")) {
    std::fprintf(f, "%s|%s\n", owner_class, file.c_str());
    std::fclose(f);
  }
}

}  // namespace setup
