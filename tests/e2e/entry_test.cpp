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
  for (const char* line : {"", "/s", "/c", "/a 1234", "/p 5"}) {
    Process p(ProgramPath(), line);
    DWORD code = 77;
    ASSERT_TRUE(p.WaitForExit(kStartTimeout, &code)) << '"' << line << '"';
    EXPECT_EQ(code, 0u) << '"' << line << '"';
  }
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

}  // namespace
}  // namespace e2e
