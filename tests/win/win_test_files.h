// Files and folders for the Windows unit tests: written, inspected and removed through the
// Windows file API, in the real temporary folder of the Wine prefix.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

std::string RealTempFolder();  // GetTempPathA with a full-size buffer, ending in a backslash
bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExists(const std::string& path);
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
void RemoveFile(const std::string& path);  // clears a read-only mark first

// A new folder below the temporary folder, removed with its files at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* stem);
  ~ScratchFolder();
  const std::string& Path() const { return path_; }  // ends in a backslash
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Sets TMP and TEMP, which GetTempPathA reads, for the lifetime of the object.
class ScopedTempVariables {
 public:
  explicit ScopedTempVariables(const std::string& value);
  ~ScopedTempVariables();

 private:
  std::string old_tmp_, old_temp_;
  bool had_tmp_ = false, had_temp_ = false;
};

}  // namespace wintest
