// The full-screen player, end to end: a real screensaver made from this build, started with /s.
#include <gtest/gtest.h>

#include <fstream>

#include "driver.h"

namespace e2e {
namespace {

constexpr DWORD kTimeout = 30000;
const char kGuid[] = "{6B1F2D3C-4A5E-4F60-8172-93A4B5C6D7E8}";

// Whether the cursor shows for the thread of the foreground window (Wine reports the display
// count of the foreground thread's input).
bool ForegroundCursorShowing() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    movie_ = DemoMovie();
    ASSERT_FALSE(movie_.empty()) << "the native build's demo.swf is needed";
    scr_ = TempFolder() + "e2e-player-" + std::to_string(GetCurrentProcessId()) + ".scr";
    MakeScreensaver(scr_, movie_, "Player test", kGuid);
    DeleteSettings(kGuid);
    DeleteIfExists(MovieFile());
  }
  void TearDown() override {
    DeleteIfExists(scr_);
    DeleteSettings(kGuid);
  }
  static std::string MovieFile() { return TempFolder() + "flash.swf"; }

  std::string scr_;
  std::string movie_;
};

TEST_F(PlayerTest, FirstStartCoversTheDisplayAndLeavesNothingBehind) {
  Process p(scr_, "/s");
  HWND form = WaitForFullScreenPlayer(p.Id(), kTimeout);
  ASSERT_NE(form, nullptr) << "no full-screen player window";
  EXPECT_EQ(WindowText(form), "ShowForm");
  // The cursor state of the foreground window's thread: the player's, hidden.
  EXPECT_FALSE(ForegroundCursorShowing());
  // The movie was extracted for the control, and the settings key now exists, empty.
  EXPECT_TRUE(FileExists(MovieFile()));
  EXPECT_EQ(ReadFile(MovieFile()), movie_);
  ASSERT_TRUE(SettingsKeyExists(kGuid));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey(kGuid).c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 99;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(k);
  EXPECT_EQ(values, 0u);
  // The control's window fills the form.
  HWND control = GetWindow(form, GW_CHILD);
  ASSERT_NE(control, nullptr);
  RECT fr, cr;
  GetClientRect(form, &fr);
  GetClientRect(control, &cr);
  EXPECT_EQ(cr.right, fr.right);
  EXPECT_EQ(cr.bottom, fr.bottom);

  SendKey(VK_SHIFT, true);
  SendKey(VK_SHIFT, false);
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(FileExists(MovieFile()));
}

TEST_F(PlayerTest, AKeyPostedToTheControlsWindowEndsIt) {
  Process p(scr_, "/s");
  HWND form = WaitForFullScreenPlayer(p.Id(), kTimeout);
  ASSERT_NE(form, nullptr);
  HWND control = GetWindow(form, GW_CHILD);
  ASSERT_NE(control, nullptr);
  // Input for the control's own window passes the application-wide filter too.
  PostMessageA(control, WM_KEYUP, 'A', 0);
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(FileExists(MovieFile()));
}

TEST_F(PlayerTest, MuteOnPlaysAndEndsNormally) {
  SetSettingString(kGuid, "mute", "1");
  Process p(scr_, "/s");
  HWND form = WaitForFullScreenPlayer(p.Id(), kTimeout);
  ASSERT_NE(form, nullptr);
  PostMessageA(form, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
}

TEST_F(PlayerTest, ASecondStartWhileThePlayerRunsEndsAtOnce) {
  Process p(scr_, "/s");
  HWND form = WaitForFullScreenPlayer(p.Id(), kTimeout);
  ASSERT_NE(form, nullptr);
  {
    Process second(scr_, "/s");
    DWORD code = 77;
    ASSERT_TRUE(second.WaitForExit(kTimeout, &code));
    EXPECT_EQ(code, 0u);
  }
  PostMessageA(form, WM_KEYDOWN, VK_SPACE, 0);
  ASSERT_TRUE(p.WaitForExit(kTimeout, nullptr));
}

TEST_F(PlayerTest, ADamagedPackageIsReportedAndThePlayerStillRunsAndEnds) {
  // The trailer's movie range reaches far past the end of the file.
  std::string bytes = ReadFile(scr_);
  const std::size_t at = bytes.size() - 32;
  bytes[at] = '\xF0';
  bytes[at + 1] = '\xFF';
  bytes[at + 2] = '\xFF';
  bytes[at + 3] = '\x7F';
  std::ofstream(scr_, std::ios::binary | std::ios::trunc) << bytes;
  Process p(scr_, "/s");
  std::string text;
  HWND box = WaitForMessageBox(p.Id(), "Flash Screensaver", kTimeout, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, "Stream read error.");
  EXPECT_FALSE(FileExists(MovieFile()));
  ASSERT_TRUE(PressDialogButton(box, "OK"));
  HWND form = WaitForFullScreenPlayer(p.Id(), kTimeout);
  ASSERT_NE(form, nullptr);
  SendKey(VK_SPACE, true);
  SendKey(VK_SPACE, false);
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
}

TEST_F(PlayerTest, ASettingOfTheWrongTypeIsReportedWithoutAFullStop) {
  SetSettingDword(kGuid, "mute", 1);
  Process p(scr_, "/s");
  std::string text;
  HWND box = WaitForMessageBox(p.Id(), "Flash Screensaver", kTimeout, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, "Invalid data type for 'mute'");
  ASSERT_TRUE(PressDialogButton(box, "OK"));
  // The window is shown all the same, the cursor still visible, and the filter ends it on the
  // first key.
  HWND form = WaitForFullScreenPlayer(p.Id(), kTimeout);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(ForegroundCursorShowing());
  PostMessageA(form, WM_KEYDOWN, VK_SPACE, 0);
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(FileExists(MovieFile()));
}

}  // namespace
}  // namespace e2e
