// Optional system components, loaded by their full path in the system folder so that a file of
// the same name in the program's folder or the current folder can never answer instead.
#pragma once

#include <windows.h>

#include <string>

namespace forms {

// The system folder as GetSystemDirectoryA gives it, without a trailing backslash.
std::string SystemDirectory();

// LoadLibraryA of `file_name` in the system folder; null when it does not load.
HMODULE LoadSystemLibrary(const char* file_name);

// The full path of the running program (argument 0 of the command line).
std::string ProgramPath();

}  // namespace forms
