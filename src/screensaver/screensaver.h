// The package object: reads the package at the end of a file (in practice the running
// program's own file), copies its movie to "flash.swf" in the user's temporary folder, and
// keeps the info lines and the package GUID.
#pragma once

#include <windows.h>

#include <string>

namespace screensaver {

class TScreensaver {
 public:
  // Full path of the extracted movie; empty until a load has written that file.
  std::string MovieFile;
  std::string Title;     // info line 0
  std::string Author;    // info line 1
  std::string Homepage;  // info line 2
  std::string Email;     // info line 3
  GUID PackageGuid{};    // the trailer's GUID; all zero in a new object

  // Reads the package of `file_name` and writes its movie file. Errors are the forms layer's
  // stream, memory and list errors; the fields filled before the failure stay filled:
  //   "Cannot open file NAME"                      nothing changed
  //   "Stream read error"                          PackageGuid set (unless the file is shorter
  //                                                than a trailer); no movie file written
  //   "Out of memory while expanding memory stream" as the row above
  //   "List index out of bounds (N)"               PackageGuid and the lines present set
  //   "Cannot create file PATH"                    PackageGuid and the four info fields set
  //   "Stream write error"                         as the row above; a partial file remains
  void LoadPackage(const std::string& file_name);

  // The user's temporary folder as GetTempPathA gives it in a 255-character buffer, ending in a
  // backslash; empty when the path does not fit that buffer or cannot be determined (a load
  // then fails with "Cannot create file flash.swf" and writes nothing).
  std::string GetTempDirectory() const;

  // Deletes the file named by MovieFile when one exists (a folder of that name does not
  // count). Never fails, reports nothing.
  void DeleteMovieFile();
};

}  // namespace screensaver
