// Drives the real program under Wine as a user would: starts it with a command line and an
// environment, finds its windows, reads their texts, sends input, and waits for it to end.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The folder of the test program, which is the top of the build folder.
std::string BuildDir();
std::string ProgramPath();  // flashscr.scr of this build
std::string StandinPath(const char* file_name);
std::string TempFolder();  // GetTempPathA, ending in a backslash
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
void DeleteIfExists(const std::string& path);
// A new, empty file name in the temp folder.
std::string UniqueTempPath(const char* stem);

using Environment = std::vector<std::pair<std::string, std::string>>;

// A started program, killed on destruction if it is still running.
class Process {
 public:
  Process(const std::string& exe, const std::string& arguments, const Environment& extra_env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD Id() const { return info_.dwProcessId; }
  bool Started() const { return info_.hProcess != nullptr; }
  // Waits for the end; false when it is still running after `timeout_ms`.
  bool WaitForExit(DWORD timeout_ms, DWORD* exit_code);
  bool Running();
  void Kill();

 private:
  PROCESS_INFORMATION info_{};
};

// Top-level windows of class `window_class` that belong to process `pid` (0: any process).
std::vector<HWND> FindWindows(const char* window_class, DWORD pid);
// Waits until such a window exists; null when none came within `timeout_ms`.
HWND WaitForWindow(const char* window_class, DWORD pid, DWORD timeout_ms);
// Waits until a window of `pid` that passes `test` exists.
HWND WaitForWindowWhere(DWORD pid, DWORD timeout_ms, bool (*test)(HWND));
std::string WindowText(HWND window);
std::string ClassOf(HWND window);

// Waits until the player window of `pid` covers the primary display and is the foreground
// window, which keyboard input goes to; null when that did not happen within `timeout_ms`.
HWND WaitForFullScreenPlayer(DWORD pid, DWORD timeout_ms);

// The message box of process `pid` captioned `caption`, waited for; its text in `text`.
HWND WaitForMessageBox(DWORD pid, const std::string& caption, DWORD timeout_ms, std::string* text);
// Presses the button of a dialog whose text is `button_text` ("OK").
bool PressDialogButton(HWND dialog, const char* button_text);

// A window of class "TShowForm" made by the test itself, as a running player would have.
class FakePlayerWindow {
 public:
  FakePlayerWindow();
  ~FakePlayerWindow();
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Puts a file into the system folder for the lifetime of the object, keeping the one that was
// there and putting it back at the end.
class ScopedSystemFile {
 public:
  ScopedSystemFile(const std::string& source, const char* file_name);
  ~ScopedSystemFile();
  bool Ok() const { return ok_; }

 private:
  std::string target_;
  std::string backup_;
  bool ok_ = false;
};

// Wine's per-program settings under HKCU\Software\Wine\AppDefaults\<exe>\<key>, set for the
// lifetime of the object and removed at the end. A child started by a Windows program does not
// take WINEDLLOVERRIDES from the environment block, so per-program settings are the way to give
// one start of the program its own DLL choice ("native", "builtin", or "" for disabled) or
// Windows version ("win98").
class ScopedWineAppSetting {
 public:
  ScopedWineAppSetting(const std::string& exe_name, const char* key, const char* value_name, const char* value);
  ~ScopedWineAppSetting();

 private:
  std::string key_path_;
  std::string value_name_;
};

// ---- screensavers and their settings --------------------------------------------------------

// A screensaver made from this build's flashscr.scr: the image, `movie`, the composed info text
// and a trailer with `guid_text` ("{...}"), written to `path`.
void MakeScreensaver(const std::string& path, const std::string& movie, const std::string& title,
                     const std::string& guid_text);
// The demo movie of the native build (empty when it has not been built).
std::string DemoMovie();

// The settings key of a screensaver, HKCU\Software\Tessaly\Screensavers\{GUID}.
std::string SettingsKey(const std::string& guid_text);
void DeleteSettings(const std::string& guid_text);
bool SettingsKeyExists(const std::string& guid_text);
void SetSettingString(const std::string& guid_text, const char* name, const std::string& value, DWORD type = REG_SZ);
void SetSettingDword(const std::string& guid_text, const char* name, DWORD value);

// ---- input ------------------------------------------------------------------------------------

// Real input through the system's input queue, as a user's keyboard and mouse would give it.
void SendKey(WORD virtual_key, bool down);
void SendMouseButton(DWORD flag);  // MOUSEEVENTF_LEFTDOWN, ...
void SendMouseWheel(int delta);
void MoveMouseTo(int x, int y);  // screen pixels
POINT CursorPos();
// Puts the cursor at (x, y) and waits until the window under it has taken in what its window
// system still held for it. Wine's X11 driver turns a late enter or motion event into a cursor
// move to where that event was made, which would undo an injected move and send the next click
// or move somewhere else. False when the cursor never stayed there.
bool SettleCursorAt(int x, int y);

}  // namespace e2e
