// The program entry, end to end: the real flashscr.scr started with command lines under Wine.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "driver.h"

namespace e2e {
namespace {

constexpr DWORD kStartTimeout = 30000;

const char kGuid[] = "{0E1D2C3B-4A59-4687-9584-736251403F2E}";

std::string PackagedPath() { return TempFolder() + "e2e-entry-" + std::to_string(GetCurrentProcessId()) + ".scr"; }

// A screensaver made from this build with the demo movie, for the starts that read a package;
// made once, removed with its settings when the tests end.
const std::string& Packaged() {
  static const std::string path = [] {
    MakeScreensaver(PackagedPath(), DemoMovie(), "Entry test", kGuid);
    return PackagedPath();
  }();
  return path;
}

class CleanUp : public testing::Environment {
 public:
  void TearDown() override {
    DeleteIfExists(PackagedPath());
    DeleteSettings(kGuid);
  }
};
const auto* const kCleanUp = testing::AddGlobalTestEnvironment(new CleanUp);

void CloseAndExpectExitZero(Process& p, HWND form) {
  PostMessageA(form, WM_CLOSE, 0, 0);
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code));
  EXPECT_EQ(code, 0u);
}

class EndsAtOnce : public testing::TestWithParam<const char*> {};

TEST_P(EndsAtOnce, WithExitCodeZero) {
  Process p(ProgramPath(), GetParam());
  ASSERT_TRUE(p.Started());
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code)) << GetParam();
  EXPECT_EQ(code, 0u) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(CommandLines, EndsAtOnce,
                         testing::Values("/p 1234", "/p", "s", "/", "-", "/x", "/q:5", "\"\" /p", "/\xe1"));

class StartsThePlayer : public testing::TestWithParam<const char*> {};

TEST_P(StartsThePlayer, WithItsWindowClassAndCaption) {
  Process p(Packaged(), GetParam());
  HWND form = WaitForWindow("TShowForm", p.Id(), kStartTimeout);
  ASSERT_NE(form, nullptr) << GetParam();
  EXPECT_EQ(WindowText(form), "ShowForm");
  EXPECT_TRUE(FindWindows("TSetupForm", p.Id()).empty());
  CloseAndExpectExitZero(p, form);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, StartsThePlayer, testing::Values("/s", "/S", "-s", "/sx more", "/s 1234"));

class OpensTheSettingsDialog : public testing::TestWithParam<const char*> {};

TEST_P(OpensTheSettingsDialog, AsTheMainForm) {
  Process p(Packaged(), GetParam());
  HWND form = WaitForWindow("TSetupForm", p.Id(), kStartTimeout);
  ASSERT_NE(form, nullptr) << '"' << GetParam() << '"';
  EXPECT_TRUE(FindWindows("TShowForm", p.Id()).empty());
  // The application's own window carries the title.
  const auto app = FindWindows("TApplication", p.Id());
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(WindowText(app[0]), "Flash Screensaver");
  CloseAndExpectExitZero(p, form);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, OpensTheSettingsDialog,
                         testing::Values("", "/c", "/C", "/c:1234", "/c 1234", "-c"));

TEST(RunningPlayer, EndsEveryStartAtOnce) {
  FakePlayerWindow running;
  ASSERT_NE(running.Handle(), nullptr);
  // A stand-in MPR.DLL that would record a password change; none may happen.
  ScopedSystemFile mpr(StandinPath("mpr.dll"), "mpr.dll");
  ASSERT_TRUE(mpr.Ok());
  ScopedWineAppSetting native("flashscr.scr", "DllOverrides", "mpr", "native");
  const std::string log = UniqueTempPath("mpr-refused");
  for (const char* line : {"", "/s", "/c", "/a 1234", "/p 5", "/S 1"}) {
    Process p(ProgramPath(), line, {{"FLASHSCR_STANDIN_LOG", log}});
    DWORD code = 77;
    ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code)) << '"' << line << '"';
    EXPECT_EQ(code, 0u) << '"' << line << '"';
  }
  EXPECT_FALSE(FileExists(log)) << ReadFile(log);
  DeleteIfExists(log);
}

TEST(RunningSettingsDialog, DoesNotStopThePlayer) {
  Process dialog(Packaged(), "/c");
  HWND setup = WaitForWindow("TSetupForm", dialog.Id(), kStartTimeout);
  ASSERT_NE(setup, nullptr);
  Process player(Packaged(), "/s");
  HWND show = WaitForWindow("TShowForm", player.Id(), kStartTimeout);
  ASSERT_NE(show, nullptr);
  CloseAndExpectExitZero(player, show);
  CloseAndExpectExitZero(dialog, setup);
}

// ---- password change ------------------------------------------------------------------------

struct PasswordCase {
  const char* command_line;
  const char* logged;  // what the stand-in records
};

class PasswordChange : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordChange, CallsTheSystemServiceWithTheHandle) {
  ScopedSystemFile mpr(StandinPath("mpr.dll"), "mpr.dll");
  ASSERT_TRUE(mpr.Ok());
  ScopedWineAppSetting native("flashscr.scr", "DllOverrides", "mpr", "native");
  const std::string log = UniqueTempPath("mpr");
  Process p(ProgramPath(), GetParam().command_line, {{"FLASHSCR_STANDIN_LOG", log}});
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code));
  EXPECT_EQ(code, 0u);
  // One call, with no window of the program visible meanwhile.
  EXPECT_EQ(ReadFile(log), std::string(GetParam().logged) + "|visible=0\n") << GetParam().command_line;
  DeleteIfExists(log);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, PasswordChange,
    testing::Values(PasswordCase{"/a 1234", "PwdChangePasswordA|SCRSAVE|1234|0|0"},
                    PasswordCase{"/A 1234", "PwdChangePasswordA|SCRSAVE|1234|0|0"},
                    PasswordCase{"/a", "PwdChangePasswordA|SCRSAVE|0|0|0"},
                    PasswordCase{"/a:1234", "PwdChangePasswordA|SCRSAVE|0|0|0"},
                    PasswordCase{"/a abc", "PwdChangePasswordA|SCRSAVE|0|0|0"},
                    PasswordCase{"/a 12x", "PwdChangePasswordA|SCRSAVE|0|0|0"},
                    PasswordCase{"/a $1F", "PwdChangePasswordA|SCRSAVE|31|0|0"},
                    PasswordCase{"/a \"  -42\"", "PwdChangePasswordA|SCRSAVE|-42|0|0"},
                    PasswordCase{"/a 99999999999", "PwdChangePasswordA|SCRSAVE|0|0|0"}));

TEST(PasswordChangeWithoutMpr, DoesNothingAndEndsNormally) {
  ScopedWineAppSetting disabled("flashscr.scr", "DllOverrides", "mpr", "");
  const std::string log = UniqueTempPath("mpr-missing");
  Process p(ProgramPath(), "/a 1234", {{"FLASHSCR_STANDIN_LOG", log}});
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(FileExists(log));
}

TEST(PasswordChangeSafety, AnMprDllBesideTheProgramIsNeverLoaded) {
  // A copy of the program in a folder of its own, with a rogue MPR.DLL beside it. Only the
  // system folder's MPR.DLL may answer, and with native DLLs preferred there is none there
  // (the system folder holds Wine's placeholder, which does not load as a native DLL).
  const std::string dir = TempFolder() + "flashscr-rogue-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string exe = dir + "\\flashscr.scr";
  const std::string rogue = dir + "\\MPR.DLL";
  ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(StandinPath("mpr.dll").c_str(), rogue.c_str(), FALSE));
  ScopedWineAppSetting native("flashscr.scr", "DllOverrides", "mpr", "native");
  const std::string log = UniqueTempPath("mpr-rogue");
  {
    Process p(exe, "/a 1234", {{"FLASHSCR_STANDIN_LOG", log}});
    DWORD code = 77;
    ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code));
    EXPECT_EQ(code, 0u);
  }
  EXPECT_FALSE(FileExists(log)) << ReadFile(log);
  DeleteFileA(exe.c_str());
  DeleteFileA(rogue.c_str());
  RemoveDirectoryA(dir.c_str());
}

// The Flash control's class registered as treated as another class that is not there, as a
// broken uninstall can leave it: the system has an entry for the class, so ours does not stand
// in, and making the control fails. The key is removed at the end.
class ScopedBrokenFlashRegistration {
 public:
  ScopedBrokenFlashRegistration() {
    HKEY key = nullptr;
    ok_ = RegCreateKeyExA(HKEY_CLASSES_ROOT, TreatAsKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    const char missing[] = "{6C0F1D2E-3B4A-4958-8776-A5B4C3D2E1F0}";
    ok_ = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(missing), sizeof missing) ==
          ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~ScopedBrokenFlashRegistration() {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, TreatAsKey().c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
  }
  bool Ok() const { return ok_; }

 private:
  static constexpr const char* kClassKey = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
  static std::string TreatAsKey() { return std::string(kClassKey) + "\\TreatAs"; }
  bool ok_ = false;
};

TEST(BrokenFlashControl, EndsThroughTheApplicationErrorReportWithExitCodeOne) {
  ScopedBrokenFlashRegistration broken;
  ASSERT_TRUE(broken.Ok());
  DeleteIfExists(TempFolder() + "flash.swf");
  Process p(Packaged(), "/s");
  std::string text;
  HWND box = WaitForMessageBox(p.Id(), "Application Error", kStartTimeout, &text);
  ASSERT_NE(box, nullptr);
  // "Exception <class> in module <program>." and, on the next line, the error's message.
  const std::string module_line = "Exception EOleSysError in module " + PackagedPath().substr(TempFolder().size()) + ".";
  EXPECT_EQ(text.substr(0, text.find('\r')), module_line) << text;
  const auto newline = text.find("\r\n");
  ASSERT_NE(newline, std::string::npos) << text;
  EXPECT_GT(text.size(), newline + 3) << text;
  // The player form was never made.
  EXPECT_TRUE(FindWindows("TShowForm", p.Id()).empty());
  ASSERT_TRUE(PressDialogButton(box, "OK"));
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_FALSE(FileExists(TempFolder() + "flash.swf"));
}

}  // namespace
}  // namespace e2e
