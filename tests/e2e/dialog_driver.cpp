/*
 * Builds packaged screensavers on disk and then inspects and operates the dialog they show. State
 * is read with window messages and thread queries, which work across processes; only the tab
 * captions need memory inside the other process. Clicks and key presses are injected as system
 * input, so they reach whichever window the system picks, and the cursor is settled before a click
 * for that reason.
 */
#include "dialog_driver.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstring>

#include "driver.h"

namespace e2e {

package::Guid NewPackageGuid() {
  GUID g;
  CoCreateGuid(&g);
  package::Guid out;
  // Both types hold the same 16 bytes in memory order, so no field needs converting.
  std::memcpy(out.bytes.data(), &g, 16);
  return out;
}

// A folder per object lets several screensavers carry the same file name. The trailer is derived
// from the parts.
Screensaver::Screensaver(const std::string& file_name, const fixtures::PackageParts& parts, const std::string& player) {
  folder_ = UniqueTempPath("scr");
  folder_ = folder_.substr(0, folder_.size() - 4);  // the unique name without ".txt"
  CreateDirectoryA(folder_.c_str(), nullptr);
  path_ = folder_ + "\\" + file_name;
  Write(parts, fixtures::TrailerFor(parts), player);
}

// Takes the trailer from the caller, so a test can choose values that do not match the parts.
Screensaver::Screensaver(const std::string& file_name, const fixtures::PackageParts& parts,
                         const package::Trailer& trailer, const std::string& player) {
  folder_ = UniqueTempPath("scr");
  folder_ = folder_.substr(0, folder_.size() - 4);
  CreateDirectoryA(folder_.c_str(), nullptr);
  path_ = folder_ + "\\" + file_name;
  Write(parts, trailer, player);
}

// Puts the real player in place of parts.image and shifts the movie offset by the difference in
// size. With a 100-byte image, offset 100 and a 5000-byte player, the result is 100 - 100 + 5000 =
// 5000; an offset of 107 becomes 5007, so a chosen deviation survives.
void Screensaver::Write(const fixtures::PackageParts& parts, const package::Trailer& trailer,
                        const std::string& player) {
  fixtures::PackageParts whole = parts;
  const std::string image = ReadFile(player);
  whole.image = image;
  package::Trailer t = trailer;
  // The trailer's movie offset counts from the start of the whole file.
  t.movieOffset = static_cast<std::int32_t>(trailer.movieOffset - parts.image.size() + image.size());
  guid_ = t.guid;
  const std::string bytes = fixtures::Compose(whole, t);
  HANDLE f = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}

Screensaver::~Screensaver() {
  // The file goes first, because RemoveDirectoryA removes only empty folders.
  DeleteFileA(path_.c_str());
  RemoveDirectoryA(folder_.c_str());
}

GUID Screensaver::Guid() const {
  GUID g;
  std::memcpy(&g, guid_.bytes.data(), 16);
  return g;
}

std::vector<HWND> ChildWindows(HWND parent, const char* window_class) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (!window_class || ClassOf(child) == window_class) found.push_back(child);
  return found;
}

RECT RectInParent(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  // A RECT is laid out as two POINTs, so both corners are mapped in one call.
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT ClientRectOf(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

std::vector<std::string> TabCaptions(HWND tab_control) {
  // TCM_GETITEM carries pointers, which do not cross processes: the item and its text buffer
  // are placed in the owner's memory.
  std::vector<std::string> captions;
  DWORD pid = 0;
  GetWindowThreadProcessId(tab_control, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return captions;
  const SIZE_T text_size = 256;
  // One block holds the item at its start and the text buffer directly behind it.
  char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TCITEMA) + text_size,
                                                   MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  const int count = static_cast<int>(SendMessageA(tab_control, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; remote && i < count; ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    // An address in the other process: it must not be dereferenced here.
    item.pszText = remote + sizeof(TCITEMA);
    item.cchTextMax = static_cast<int>(text_size);
    WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
    // SendMessageA returns only after the owner has handled the message, so the text can be read
    // back at once.
    SendMessageA(tab_control, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(remote));
    char text[256] = {};
    // Reading one byte less than the zeroed buffer holds keeps the text terminated.
    ReadProcessMemory(process, remote + sizeof(TCITEMA), text, sizeof text - 1, nullptr);
    captions.push_back(text);
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return captions;
}

int SelectedTab(HWND tab_control) { return static_cast<int>(SendMessageA(tab_control, TCM_GETCURSEL, 0, 0)); }

bool IsChecked(HWND check_box) { return SendMessageA(check_box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

namespace {
GUITHREADINFO ThreadInfoOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info;
}

void SendMouse(DWORD flags, POINT p) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Normalised coordinates rounded up, so that mapping them back to pixels gives p again.
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // With w = 1920 and x = 100 this gives 3414, which maps back to 3414 * 1920 / 65536 = 100;
  // rounding down would give 3413 and pixel 99.
  in.mi.dx = static_cast<LONG>((p.x * 65536 + w - 1) / w);
  in.mi.dy = static_cast<LONG>((p.y * 65536 + h - 1) / h);
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
}
}  // namespace

HWND FocusOfThreadOf(HWND window) { return ThreadInfoOf(window).hwndFocus; }
HWND ActiveOfThreadOf(HWND window) { return ThreadInfoOf(window).hwndActive; }

void PressKey(WORD vk) {
  SendKey(vk, true);
  SendKey(vk, false);
}

// The modifier is down before the key and released after it, so the key's press and release both
// happen with it held.
void PressKeyWith(WORD modifier, WORD vk) {
  SendKey(modifier, true);
  SendKey(vk, true);
  SendKey(vk, false);
  SendKey(modifier, false);
}

void MoveMouseTo(POINT p) { MoveMouseTo(p.x, p.y); }

void ClickAt(POINT p) {
  // The press goes to whatever window the system believes is under the cursor: the cursor must
  // be there, and stay there, before pressing.
  SettleCursorAt(p.x, p.y);
  SendMouse(MOUSEEVENTF_LEFTDOWN, p);
  SendMouse(MOUSEEVENTF_LEFTUP, p);
}

POINT CentreOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Asks the window itself what lies at each point, so no caption metrics are needed. With a window
// top of 100 and a client top of 130 the scan runs at y = 115.
bool CloseBoxPoint(HWND window, POINT* point) {
  RECT r;
  GetWindowRect(window, &r);
  RECT client = ClientRectOf(window);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // Along the middle of the caption, from the right edge inwards.
  const int y = (r.top + origin.y) / 2;
  for (int x = r.right - 1; x > r.left + (client.right / 2); --x) {
    const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    // Coming from the right, the first hit is the run's right end. If it is 590 and the run
    // reaches left to 571, the point is (571 + 590) / 2 = 580.
    if (hit == HTCLOSE) {
      // The middle of the run of close-box points.
      int left = x;
      while (left > r.left && SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE) --left;
      *point = POINT{(left + x) / 2, y};
      return true;
    }
  }
  return false;
}

}  // namespace e2e
