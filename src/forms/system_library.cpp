/*
 * Finds the system folder and the program's own path, and loads libraries from the system folder
 * by full path.
 */
#include "forms/system_library.h"

#include <vector>

namespace forms {

std::string SystemDirectory() {
  char buffer[MAX_PATH];
  UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  if (n == 0) return std::string();
  if (n >= MAX_PATH) {
    // When the buffer is too small, n is the size needed, including the terminating zero.
    std::vector<char> big(n + 1);
    n = GetSystemDirectoryA(big.data(), n + 1);
    return std::string(big.data(), n);
  }
  std::string dir(buffer, n);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

HMODULE LoadSystemLibrary(const char* file_name) {
  const std::string dir = SystemDirectory();
  if (dir.empty()) return nullptr;
  const std::string path = dir + "\\" + file_name;
  return LoadLibraryA(path.c_str());
}

std::string ProgramPath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A truncated path fills the whole buffer and returns its size, so only a smaller n is
    // complete; otherwise the buffer doubles, 260 to 520 and so on.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace forms
