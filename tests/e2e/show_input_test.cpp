// The player's exit on input and its close-time password check, end to end with real input.
//
// Which input asks the player to close is seen through the 9x password path: with a password in
// force and a stand-in prompt that refuses, every close request shows as one line of the
// stand-in's log and the player keeps running. F12 serves as a marker: it is pressed after the
// input under test, so a request caused by that input is logged with F12 up, and the marker's
// own request with F12 down.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "driver.h"

namespace e2e {
namespace {

constexpr DWORD kTimeout = 30000;
const char kGuid[] = "{7C2E3D4F-5B6A-4071-8293-A4B5C6D7E8F9}";
constexpr int kStartX = 300, kStartY = 300;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// The 9x family's password setting of the current user, set for a test and put back after.
class ScopedPasswordValue {
 public:
  ScopedPasswordValue() {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~ScopedPasswordValue() {
    RegDeleteValueA(key_, "ScreenSaveUserPassword");
    RegCloseKey(key_);
  }
  void SetDword(DWORD v) { RegSetValueExA(key_, "ScreenSaveUserPassword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); }
  void Remove() { RegDeleteValueA(key_, "ScreenSaveUserPassword"); }
  void SetString(const char* s) {
    RegSetValueExA(key_, "ScreenSaveUserPassword", 0, REG_SZ, reinterpret_cast<const BYTE*>(s),
                   static_cast<DWORD>(std::strlen(s) + 1));
  }

 private:
  HKEY key_ = nullptr;
};

// "Control Panel\desktop" of the current user moved away for a test and put back after, through
// a copy below a key of the tests' own.
class ScopedMissingDesktopKey {
 public:
  ScopedMissingDesktopKey() {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    copy_ = reinterpret_cast<CopyTree>(reinterpret_cast<void*>(GetProcAddress(advapi, "RegCopyTreeA")));
    delete_ = reinterpret_cast<DeleteTree>(reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteTreeA")));
    if (!copy_ || !delete_) return;
    HKEY desktop, backup;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_ALL_ACCESS, &desktop) != ERROR_SUCCESS) return;
    delete_(HKEY_CURRENT_USER, kBackup);
    RegCreateKeyExA(HKEY_CURRENT_USER, kBackup, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup, nullptr);
    saved_ = copy_(desktop, nullptr, backup) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    RegCloseKey(backup);
    if (saved_) ok_ = delete_(HKEY_CURRENT_USER, kDesktop) == ERROR_SUCCESS;
  }
  ~ScopedMissingDesktopKey() {
    if (!saved_) return;
    HKEY desktop, backup;
    RegCreateKeyExA(HKEY_CURRENT_USER, kDesktop, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop, nullptr);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kBackup, 0, KEY_ALL_ACCESS, &backup) == ERROR_SUCCESS) {
      copy_(backup, nullptr, desktop);
      RegCloseKey(backup);
    }
    RegCloseKey(desktop);
    delete_(HKEY_CURRENT_USER, kBackup);
  }
  bool Ok() const { return ok_; }

 private:
  using CopyTree = LONG(WINAPI*)(HKEY, LPCSTR, HKEY);
  using DeleteTree = LONG(WINAPI*)(HKEY, LPCSTR);
  static constexpr const char* kDesktop = "Control Panel\\desktop";
  static constexpr const char* kBackup = "Software\\FlashscrTests\\desktop";
  CopyTree copy_ = nullptr;
  DeleteTree delete_ = nullptr;
  bool saved_ = false, ok_ = false;
};

class PlayerInputTest : public testing::Test {
 protected:
  void SetUp() override {
    scr_ = TempFolder() + "e2e-input-" + std::to_string(GetCurrentProcessId()) + ".scr";
    MakeScreensaver(scr_, DemoMovie(), "Input test", kGuid);
    DeleteSettings(kGuid);
    log_ = UniqueTempPath("password");
  }
  void TearDown() override {
    DeleteIfExists(scr_);
    DeleteIfExists(log_);
    DeleteIfExists(TempFolder() + "flash.swf");
    DeleteSettings(kGuid);
  }

  // Starts the player with the cursor at the reference position and waits until it covers
  // the display.
  std::unique_ptr<Process> Start(const std::string& answer = "0", const std::string& move_during_prompt = "") {
    MoveMouseTo(kStartX, kStartY);
    Environment env{{"FLASHSCR_STANDIN_LOG", log_}, {"FLASHSCR_STANDIN_ANSWER", answer}};
    if (!move_during_prompt.empty()) env.push_back({"FLASHSCR_STANDIN_MOVE", move_during_prompt});
    auto p = std::make_unique<Process>(scr_, "/s", env);
    form_ = WaitForFullScreenPlayer(p->Id(), kTimeout);
    return p;
  }

  // Presses and releases a key and expects the player to end normally.
  static void ExpectEndsOnKey(Process& p) {
    SendKey(VK_SPACE, true);
    SendKey(VK_SPACE, false);
    DWORD code = 77;
    ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
    EXPECT_EQ(code, 0u);
  }

  // Waits until the stand-in has logged `n` lines.
  std::vector<std::string> WaitForLines(std::size_t n) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1500; ++i) {
      lines = Lines(ReadFile(log_));
      if (lines.size() >= n) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return lines;
  }

  std::string scr_, log_;
  HWND form_ = nullptr;
};

// ---- the 9x password check -----------------------------------------------------------------

class Windows98 : public PlayerInputTest {
 protected:
  ScopedWineAppSetting version_{"e2e-input-" + std::to_string(GetCurrentProcessId()) + ".scr", "", "Version", "win98"};
  ScopedPasswordValue password_;
};

TEST_F(Windows98, RefusedPromptKeepsRunningAndAsksAgain) {
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  password_.SetDword(1);
  auto p = Start("0");
  ASSERT_NE(form_, nullptr);
  SendKey('A', true);
  auto lines = WaitForLines(1);
  ASSERT_EQ(lines.size(), 1u);
  // The prompt got the player's window, with the cursor shown for it (count 0 after one hide).
  EXPECT_EQ(lines[0], "VerifyScreenSavePwd|TShowForm|cursor=0|f12=up");
  EXPECT_TRUE(p->Running());
  // The next key brings the prompt again; the cursor had been hidden again in between.
  SendKey('A', false);
  lines = WaitForLines(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "VerifyScreenSavePwd|TShowForm|cursor=0|f12=up");
  EXPECT_TRUE(p->Running());
}

TEST_F(Windows98, MovementDuringARefusedPromptDoesNotCount) {
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  password_.SetDword(1);
  // The mouse goes 100 pixels away while the prompt is up; afterwards the reference is there.
  auto p = Start("0", std::to_string(kStartX + 100) + "," + std::to_string(kStartY + 100));
  ASSERT_NE(form_, nullptr);
  SendKey('A', true);
  ASSERT_EQ(WaitForLines(1).size(), 1u);
  SendKey('A', false);
  ASSERT_EQ(WaitForLines(2).size(), 2u);  // the release asks too
  // Ten pixels from the new reference: no request; the marker's request comes first.
  MoveMouseTo(kStartX + 110, kStartY + 110);
  SendKey(VK_F12, true);
  const auto lines = WaitForLines(3);
  SendKey(VK_F12, false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("f12=down"), std::string::npos) << lines[2];
  EXPECT_TRUE(p->Running());
}

TEST_F(Windows98, AcceptedPromptCloses) {
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  password_.SetDword(7);
  auto p = Start("1");
  ASSERT_NE(form_, nullptr);
  ExpectEndsOnKey(*p);
  EXPECT_EQ(Lines(ReadFile(log_)).size(), 1u);
  EXPECT_FALSE(FileExists(TempFolder() + "flash.swf"));
}

TEST_F(Windows98, NoPasswordInForceClosesAtOnce) {
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  for (int variant = 0; variant < 3; ++variant) {
    if (variant == 0) password_.SetDword(0);
    if (variant == 1) password_.SetString("1");  // only a number counts
    if (variant == 2) password_.Remove();
    auto p = Start("0");
    ASSERT_NE(form_, nullptr) << variant;
    ExpectEndsOnKey(*p);
    EXPECT_TRUE(ReadFile(log_).empty()) << variant;
  }
}

TEST_F(Windows98, NoDesktopKeyClosesAtOnce) {
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  ScopedMissingDesktopKey missing;
  ASSERT_TRUE(missing.Ok());
  auto p = Start("0");
  ASSERT_NE(form_, nullptr);
  ExpectEndsOnKey(*p);
  EXPECT_TRUE(ReadFile(log_).empty());
}

TEST_F(Windows98, ASettingOfTheWrongTypeLeavesTheCursorVisible) {
  // The show step stops at the settings: the cursor is never hidden, so the prompt, after its
  // one show, finds a display count of 1; a refused prompt hides once, the next shows once.
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  password_.SetDword(1);
  SetSettingDword(kGuid, "mute", 1);
  MoveMouseTo(kStartX, kStartY);
  Process p(scr_, "/s", {{"FLASHSCR_STANDIN_LOG", log_}, {"FLASHSCR_STANDIN_ANSWER", "0"}});
  std::string text;
  HWND box = WaitForMessageBox(p.Id(), "Flash Screensaver", kTimeout, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, "Invalid data type for 'mute'");
  ASSERT_TRUE(PressDialogButton(box, "OK"));
  ASSERT_NE(WaitForFullScreenPlayer(p.Id(), kTimeout), nullptr);
  SendKey('A', true);
  ASSERT_EQ(WaitForLines(1).size(), 1u);
  SendKey('A', false);
  const auto lines = WaitForLines(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "VerifyScreenSavePwd|TShowForm|cursor=1|f12=up");
  EXPECT_EQ(lines[1], "VerifyScreenSavePwd|TShowForm|cursor=1|f12=up");
  EXPECT_TRUE(p.Running());
}

TEST_F(Windows98, MissingPromptComponentCloses) {
  password_.SetDword(1);
  auto p = Start("0");
  ASSERT_NE(form_, nullptr);
  ExpectEndsOnKey(*p);
}

// ---- which input asks to close ---------------------------------------------------------------

enum class Input { kKeyDown, kKeyDownAlone, kKeyUpAlone, kSysKey, kF10, kLeft, kRight, kMiddle, kButtonUpAlone,
                   kDoubleClicks, kWheel, kMove10, kMove11X, kMove11Y, kMoveMinus11X };

struct InputCase {
  Input input;
  const char* ignore;  // the stored "ignore" text; null: no value
  bool closes;
  const char* name;
};

class ExitOnInput : public PlayerInputTest, public testing::WithParamInterface<InputCase> {};

// Sends the input; `player` is the player's window, whose child the control's window is.
void Send(Input input, HWND player) {
  switch (input) {
    case Input::kKeyDown: SendKey('Q', true); SendKey('Q', false); break;
    case Input::kKeyDownAlone: SendKey('E', true); break;  // released by the test afterwards
    case Input::kKeyUpAlone: SendKey('W', false); break;
    case Input::kSysKey: SendKey(VK_MENU, true); SendKey(VK_MENU, false); break;
    case Input::kF10: SendKey(VK_F10, true); SendKey(VK_F10, false); break;
    case Input::kLeft: SendMouseButton(MOUSEEVENTF_LEFTDOWN); SendMouseButton(MOUSEEVENTF_LEFTUP); break;
    case Input::kRight: SendMouseButton(MOUSEEVENTF_RIGHTDOWN); SendMouseButton(MOUSEEVENTF_RIGHTUP); break;
    case Input::kMiddle: SendMouseButton(MOUSEEVENTF_MIDDLEDOWN); SendMouseButton(MOUSEEVENTF_MIDDLEUP); break;
    case Input::kButtonUpAlone: SendMouseButton(MOUSEEVENTF_LEFTUP); break;
    case Input::kDoubleClicks: {
      // The double-click messages by themselves, as a window class that takes double-clicks
      // gets them, at the reference position, to the control's window.
      HWND control = GetWindow(player, GW_CHILD);
      for (UINT message : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK})
        PostMessageA(control ? control : player, message, 0, MAKELPARAM(kStartX, kStartY));
      break;
    }
    case Input::kWheel: SendMouseWheel(120); break;
    case Input::kMove10: MoveMouseTo(kStartX + 10, kStartY + 10); break;
    case Input::kMove11X: MoveMouseTo(kStartX + 11, kStartY); break;
    case Input::kMove11Y: MoveMouseTo(kStartX, kStartY + 11); break;
    case Input::kMoveMinus11X: MoveMouseTo(kStartX - 11, kStartY); break;
  }
}

TEST_P(ExitOnInput, EndsThePlayerOrNot) {
  if (GetParam().ignore) SetSettingString(kGuid, "ignore", GetParam().ignore);
  if (GetParam().closes) {
    auto p = Start();
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(SettleCursorAt(kStartX, kStartY));
    Send(GetParam().input, form_);
    DWORD code = 77;
    const bool ended = p->WaitForExit(kTimeout, &code);
    if (GetParam().input == Input::kKeyDownAlone) SendKey('E', false);
    ASSERT_TRUE(ended) << GetParam().name;
    EXPECT_EQ(code, 0u);
    return;
  }
  // Keeps running: seen through the refusing prompt, with F12 as the marker after the input.
  ScopedWineAppSetting version("e2e-input-" + std::to_string(GetCurrentProcessId()) + ".scr", "", "Version", "win98");
  ScopedPasswordValue password;
  password.SetDword(1);
  ScopedSystemFile cpl(StandinPath("password.cpl"), "password.cpl");
  ASSERT_TRUE(cpl.Ok());
  auto p = Start("0");
  ASSERT_NE(form_, nullptr);
  ASSERT_TRUE(SettleCursorAt(kStartX, kStartY));
  Send(GetParam().input, form_);
  SendKey(VK_F12, true);
  const auto lines = WaitForLines(1);
  SendKey(VK_F12, false);
  ASSERT_FALSE(lines.empty()) << GetParam().name;
  EXPECT_NE(lines[0].find("f12=down"), std::string::npos) << GetParam().name << ": " << lines[0];
  EXPECT_TRUE(p->Running());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExitOnInput,
    testing::Values(InputCase{Input::kKeyDown, "1", true, "key"},
                    InputCase{Input::kKeyDownAlone, "0", true, "key down alone"},
                    InputCase{Input::kKeyUpAlone, "1", true, "key up alone"},
                    InputCase{Input::kSysKey, "1", true, "system key"}, InputCase{Input::kF10, "yes", true, "F10"},
                    InputCase{Input::kLeft, "1", true, "left"},
                    InputCase{Input::kRight, "0", true, "right"}, InputCase{Input::kMiddle, "", true, "middle"},
                    InputCase{Input::kButtonUpAlone, "0", false, "button up alone"},
                    InputCase{Input::kDoubleClicks, "0", false, "double clicks"},
                    InputCase{Input::kWheel, "0", false, "wheel"},
                    InputCase{Input::kMove10, "0", false, "10 pixels"},
                    InputCase{Input::kMove11X, "0", true, "11 pixels right"},
                    InputCase{Input::kMove11Y, nullptr, true, "11 pixels down, no value"},
                    InputCase{Input::kMoveMinus11X, "0", true, "11 pixels left"},
                    InputCase{Input::kMove11X, "1", false, "ignored: 1"},
                    InputCase{Input::kMove11X, "", false, "ignored: empty"},
                    InputCase{Input::kMove11X, "yes", false, "ignored: yes"}),
    [](const testing::TestParamInfo<InputCase>& info) {
      std::string n;
      for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });

}  // namespace
}  // namespace e2e
