/*
 * Starts the program as a child process and works on it from outside: windows are found by class
 * and process id, read with messages, and driven by posted commands or injected input. Waiting
 * means polling against a deadline while pumping this thread's messages. Other helpers compose a
 * packaged screensaver file and prepare its settings in the registry. Helpers held as objects
 * clean up in their destructors, so they must outlive the process that relies on them.
 */
#include "driver.h"

#include "screensaver/package_layout.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Accepts both separators: "C:\a\b.exe" gives "C:\a", and a bare file name gives ".".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Polls `condition` until it holds or the time is up; each wait is a short message-pumping
// pause so that windows made by this process keep working meanwhile.
template <class F>
bool WaitUntil(DWORD timeout_ms, F condition) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Tested before the clock, so the condition is tried at least once even with a timeout of 0.
    if (condition()) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, or 32 ms.
    if (GetTickCount() - start > timeout_ms) return false;
    // Returns after 20 ms, or sooner when a message arrives, which the loop below then dispatches.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

struct FindContext {
  const char* window_class;
  DWORD pid;
  std::vector<HWND>* found;
};

// A pid of 0 or a null class matches any window. TRUE is returned for rejected windows too, since
// FALSE would end the enumeration.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lparam) {
  auto* ctx = reinterpret_cast<FindContext*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (ctx->pid && pid != ctx->pid) return TRUE;
  if (ctx->window_class && ClassOf(hwnd) != ctx->window_class) return TRUE;
  ctx->found->push_back(hwnd);
  return TRUE;
}

}  // namespace

std::string BuildDir() {
  char path[MAX_PATH];
  // A null module means the running test executable, so paths follow the build folder and not the
  // current directory.
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return DirectoryOf(path);
}

std::string ProgramPath() { return BuildDir() + "\\flashscr.scr"; }
std::string StandinPath(const char* file_name) { return BuildDir() + "\\standins\\" + file_name; }

std::string TempFolder() {
  char path[MAX_PATH];
  // The path comes back with a trailing backslash, which is why UniqueTempPath appends the name
  // directly.
  GetTempPathA(MAX_PATH, path);
  return path;
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void DeleteIfExists(const std::string& path) { DeleteFileA(path.c_str()); }

// The process id separates test programs running at once, and the counter separates calls within
// one, as in "scr-1234-1.txt". A leftover file of that name is deleted, so callers start without
// one.
std::string UniqueTempPath(const char* stem) {
  static int counter = 0;
  char name[128];
  std::snprintf(name, sizeof name, "%s-%lu-%d.txt", stem, GetCurrentProcessId(), ++counter);
  const std::string path = TempFolder() + name;
  DeleteIfExists(path);
  return path;
}

Process::Process(const std::string& exe, const std::string& arguments, const Environment& extra_env) {
  // The child's environment: ours plus the extra variables.
  std::string block;
  if (LPCH env = GetEnvironmentStringsA()) {
    // The block is a run of null-terminated entries closed by an empty one, so each step skips a
    // text and its terminator.
    for (const char* p = env; *p; p += std::strlen(p) + 1) {
      std::string entry = p;
      bool replaced = false;
      for (const auto& kv : extra_env)
        if (_strnicmp(entry.c_str(), (kv.first + "=").c_str(), kv.first.size() + 1) == 0) replaced = true;
      // Inherited entries that extra_env sets are left out, so each such name occurs once. The
      // comparison ignores case and includes the "=", so PATH does not match PATHEXT.
      if (!replaced) block += entry + '\0';
    }
    FreeEnvironmentStringsA(env);
  }
  for (const auto& kv : extra_env) block += kv.first + "=" + kv.second + '\0';
  // This extra null is the empty entry that ends the block.
  block += '\0';

  // The quotes keep a path with spaces together as the first argument.
  std::string command_line = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (!CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, block.data(), nullptr,
                      &si, &info_)) {
    // Null handles mark a process that never started: Running and WaitForExit then return false,
    // and the destructor closes nothing.
    info_ = PROCESS_INFORMATION{};
  }
}

Process::~Process() {
  // Must come before the handles are closed, since it uses the process handle.
  Kill();
  if (info_.hThread) CloseHandle(info_.hThread);
  if (info_.hProcess) CloseHandle(info_.hProcess);
}

bool Process::WaitForExit(DWORD timeout_ms, DWORD* exit_code) {
  if (!info_.hProcess) return false;
  bool ended = false;
  WaitUntil(timeout_ms, [&] {
    // A zero wait only looks; the pauses are left to WaitUntil so that messages are still pumped.
    ended = WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0;
    return ended;
  });
  // On a timeout the caller's exit_code is left untouched.
  if (ended && exit_code) GetExitCodeProcess(info_.hProcess, exit_code);
  return ended;
}

bool Process::Running() { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

void Process::Kill() {
  if (Running()) {
    TerminateProcess(info_.hProcess, 99);
    // TerminateProcess only starts the ending, so this waits up to five seconds for the process to
    // be gone.
    WaitForSingleObject(info_.hProcess, 5000);
  }
}

// Looks at top-level windows only, hidden ones included; child windows are not searched.
std::vector<HWND> FindWindows(const char* window_class, DWORD pid) {
  std::vector<HWND> found;
  FindContext ctx{window_class, pid, &found};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&ctx));
  return found;
}

HWND WaitForWindow(const char* window_class, DWORD pid, DWORD timeout_ms) {
  HWND result = nullptr;
  WaitUntil(timeout_ms, [&] {
    const auto found = FindWindows(window_class, pid);
    // When several windows match, the first in enumeration order is taken.
    result = found.empty() ? nullptr : found.front();
    return result != nullptr;
  });
  return result;
}

HWND WaitForWindowWhere(DWORD pid, DWORD timeout_ms, bool (*test)(HWND)) {
  HWND result = nullptr;
  WaitUntil(timeout_ms, [&] {
    for (HWND w : FindWindows(nullptr, pid))
      if (test(w)) {
        result = w;
        return true;
      }
    return false;
  });
  return result;
}

// Waits for the window and then for its full size and the foreground. Each wait has the whole
// timeout, so the call can take twice timeout_ms.
HWND WaitForFullScreenPlayer(DWORD pid, DWORD timeout_ms) {
  HWND form = WaitForWindow("TShowForm", pid, timeout_ms);
  if (!form) return nullptr;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const bool ready = WaitUntil(timeout_ms, [&] {
    RECT r{};
    GetWindowRect(form, &r);
    const bool covers = IsWindowVisible(form) && r.left == 0 && r.top == 0 && r.right == w && r.bottom == h;
    // Injected keys go to the foreground window, so the form has to be in front before a test
    // sends any.
    if (covers && GetForegroundWindow() != form) SetForegroundWindow(form);
    return covers && GetForegroundWindow() == form;
  });
  return ready ? form : nullptr;
}

std::string WindowText(HWND window) {
  // Zeroed, so a window that does not answer in time reads as empty text.
  char text[2048] = {};
  // WM_GETTEXT works across processes, also for windows that are busy painting.
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                      nullptr);
  return text;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

HWND WaitForMessageBox(DWORD pid, const std::string& caption, DWORD timeout_ms, std::string* text) {
  HWND box = nullptr;
  WaitUntil(timeout_ms, [&] {
    // "#32770" is the system's window class for dialogs, message boxes among them.
    for (HWND w : FindWindows("#32770", pid)) {
      if (WindowText(w) == caption && IsWindowVisible(w)) {
        box = w;
        return true;
      }
    }
    return false;
  });
  if (box && text) {
    text->clear();
    // The message is the box's static text that is not an icon.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (ClassOf(child) == "Static") {
        const std::string t = WindowText(child);
        // An icon's static control has no text and is passed over; if several have text, the last
        // one wins.
        if (!t.empty()) *text = t;
      }
    }
  }
  return box;
}

bool PressDialogButton(HWND dialog, const char* button_text) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == "Button" && WindowText(child) == button_text) {
      // Posted, not sent, so a handler that opens another modal window does not hold up the
      // caller.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED), reinterpret_cast<LPARAM>(child));
      return true;
    }
  }
  return false;
}

FakePlayerWindow::FakePlayerWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TShowForm";
  // In a second object this call fails because the class exists already, and the window is made
  // from the existing class.
  RegisterClassA(&wc);
  // Hidden and untitled: the program must find it by its class alone.
  window_ = CreateWindowExA(0, "TShowForm", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

FakePlayerWindow::~FakePlayerWindow() {
  if (window_) DestroyWindow(window_);
}

ScopedSystemFile::ScopedSystemFile(const std::string& source, const char* file_name) {
  char dir[MAX_PATH];
  GetSystemDirectoryA(dir, MAX_PATH);
  target_ = std::string(dir) + "\\" + file_name;
  // An existing file is moved aside so that it can be put back; backup_ stays empty when there was
  // none.
  if (GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES) {
    backup_ = target_ + ".flashscr-test-backup";
    DeleteFileA(backup_.c_str());
    if (!MoveFileA(target_.c_str(), backup_.c_str())) return;
  }
  ok_ = CopyFileA(source.c_str(), target_.c_str(), FALSE) != 0;
}

ScopedSystemFile::~ScopedSystemFile() {
  DeleteFileA(target_.c_str());
  if (!backup_.empty()) MoveFileA(backup_.c_str(), target_.c_str());
}

// The backslash before `key` is added only when `key` is not empty, so an empty key addresses the
// program's own entry.
ScopedWineAppSetting::ScopedWineAppSetting(const std::string& exe_name, const char* key, const char* value_name,
                                           const char* value)
    : key_path_(std::string("Software\\Wine\\AppDefaults\\") + exe_name + (*key ? "\\" : "") + key),
      value_name_(value_name) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key_path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(k, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(k);
  }
}

ScopedWineAppSetting::~ScopedWineAppSetting() {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path_.c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
    // Only the value is deleted; the key remains.
    RegDeleteValueA(k, value_name_.c_str());
    RegCloseKey(k);
  }
}

// Writes the player image, movie, info text and trailer in that order. An image of 5000 bytes and
// a movie of 300 give movieOffset 5000, and the info text begins at 5300.
void MakeScreensaver(const std::string& path, const std::string& movie, const std::string& title,
                     const std::string& guid_text) {
  const std::string image = ReadFile(ProgramPath());
  package::Guid guid;
  package::ParseGuid(guid_text, &guid);
  const std::string info = package::ComposeInfoText({title, "Author", "http://example.org/", "me@example.org"});
  package::Trailer t;
  t.movieOffset = static_cast<std::int32_t>(image.size());
  t.movieSize = static_cast<std::int32_t>(movie.size());
  t.infoSize = static_cast<std::int32_t>(info.size());
  t.guid = guid;
  const auto trailer = package::EncodeTrailer(t);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << image << movie << info;
  // Written with an explicit length, because the trailer is binary and may contain zero bytes.
  out.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
}

std::string DemoMovie() {
  // The native build's demo movie lies beside this build folder.
  return ReadFile(BuildDir() + "\\..\\native\\demo.swf");
}

std::string SettingsKey(const std::string& guid_text) { return "Software\\Tessaly\\Screensavers\\" + guid_text; }

void DeleteSettings(const std::string& guid_text) { RegDeleteKeyA(HKEY_CURRENT_USER, SettingsKey(guid_text).c_str()); }

bool SettingsKeyExists(const std::string& guid_text) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey(guid_text).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The type is the caller's choice, so a test can store text under another registry type. The size
// counts the terminator: "1" is stored as 2 bytes.
void SetSettingString(const std::string& guid_text, const char* name, const std::string& value, DWORD type) {
  HKEY k;
  RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey(guid_text).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

void SetSettingDword(const std::string& guid_text, const char* name, DWORD value) {
  HKEY k;
  // Opens the key when it exists and creates it otherwise.
  RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey(guid_text).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

void SendKey(WORD virtual_key, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = virtual_key;
  // The scan code is filled in too, for receivers that read it from the message.
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtual_key, 0));
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
}

// One call is half a click: the caller sends the down flag and then the up flag. The cursor stays
// where it is.
void SendMouseButton(DWORD flag) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flag;
  SendInput(1, &in, sizeof in);
}

void SendMouseWheel(int delta) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  // The cast keeps the bits of a negative delta, which turns the wheel towards the user; 120 is
  // one notch.
  in.mi.mouseData = static_cast<DWORD>(delta);
  SendInput(1, &in, sizeof in);
}

void MoveMouseTo(int x, int y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  // Normalised coordinates rounded up, so that mapping them back to pixels gives x and y again.
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  in.mi.dx = (x * 65536 + w - 1) / w;
  // With h = 1080 and y = 500 this gives 30341, which maps back to pixel 500; rounding down would
  // give 30340 and pixel 499.
  in.mi.dy = (y * 65536 + h - 1) / h;
  SendInput(1, &in, sizeof in);
}

POINT CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

// Succeeds once the cursor has been at the point at the end of two rounds in a row. False means
// that 100 rounds passed without that.
bool SettleCursorAt(int x, int y) {
  int steady_rounds = 0;
  for (int round = 0; round < 100 && steady_rounds < 2; ++round) {
    POINT now = CursorPos();
    if (now.x != x || now.y != y) MoveMouseTo(x, y);
    if (HWND under = WindowFromPoint(POINT{x, y})) {
      // Two round trips: between them the window's thread has waited for input at least once,
      // and each such wait first reads the events its window system has queued.
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(under, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
      SendMessageTimeoutA(under, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
    }
    now = CursorPos();
    // A single round off the point starts the count again.
    steady_rounds = (now.x == x && now.y == y) ? steady_rounds + 1 : 0;
  }
  return steady_rounds >= 2;
}

}  // namespace e2e
