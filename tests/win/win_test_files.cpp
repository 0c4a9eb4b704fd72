/*
 * Reads, writes and clears away files for the tests, and puts temporary state back when its guard
 * objects end. ScratchFolder builds a folder name from the temporary path, the process and a
 * counter, and uses RemoveTree both before creating the folder and at the end. ScopedTempVariables
 * remembers TMP and TEMP through GetVariable before it changes them. Folder paths passed to
 * RemoveTree must end in a backslash, because names are appended directly.
 */
#include "win_test_files.h"

#include <vector>

namespace wintest {

namespace {

bool GetVariable(const char* name, std::string* value) {
  char buffer[32768];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // The result is 0 for a missing variable and for an empty one, and the needed size when the
  // buffer is too small.
  if (n == 0 || n >= sizeof buffer) return false;
  value->assign(buffer, n);
  return true;
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  // A missing folder skips the loop, so the ScratchFolder constructor can call this before the
  // folder exists.
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Following these two entries would recurse without end or climb out of the folder.
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path + "\\");
      else
        RemoveFile(path);
    } while (FindNextFileA(search, &found));
    // The search holds the folder open, so it is closed before the folder is removed.
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

std::string RealTempFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer, n);
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too; without the first test a
  // missing path would count as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadWholeFile(const std::string& path) {
  // Sharing for writing lets a file be read while another handle still has it open for writing.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  char chunk[65536];
  DWORD n = 0;
  while (ReadFile(f, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  CloseHandle(f);
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  CloseHandle(f);
  return ok;
}

void RemoveFile(const std::string& path) {
  // DeleteFileA refuses read-only files.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

ScratchFolder::ScratchFolder(const char* stem) {
  static int counter = 0;
  path_ = RealTempFolder() + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  // A process number can be reused, so leftovers under the same name are cleared first.
  RemoveTree(path_ + "\\");
  CreateDirectoryA(path_.c_str(), nullptr);
  path_ += "\\";
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

ScopedTempVariables::ScopedTempVariables(const std::string& value) {
  had_tmp_ = GetVariable("TMP", &old_tmp_);
  had_temp_ = GetVariable("TEMP", &old_temp_);
  SetEnvironmentVariableA("TMP", value.c_str());
  SetEnvironmentVariableA("TEMP", value.c_str());
}

ScopedTempVariables::~ScopedTempVariables() {
  // A null value deletes the variable instead of leaving it set.
  SetEnvironmentVariableA("TMP", had_tmp_ ? old_tmp_.c_str() : nullptr);
  SetEnvironmentVariableA("TEMP", had_temp_ ? old_temp_.c_str() : nullptr);
}

}  // namespace wintest
