// The settings dialog, end to end: packaged screensavers made from the real flashscr.scr,
// started with /c under Wine and Xvfb, read through their windows, driven with real keyboard
// and mouse input, and judged by what the registry and the temp folder hold afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "dialog_driver.h"
#include "driver.h"
#include "win_test_registry.h"

namespace e2e {
namespace {

using wintest::Dword;
using wintest::Missing;
using wintest::RawValue;
using wintest::SettingsKey;
using wintest::Sz;
using wintest::VolatileVendorKey;

constexpr DWORD kTimeout = 30000;
constexpr char kExeName[] = "setup-e2e.scr";
const char kMemoLine1[] = "You can make the screensaver mute and ignore the mouse movement when the ";
const char kMemoLine2[] = "screensaver is running by choosing these two options.";

std::string MoviePath() { return TempFolder() + "flash.swf"; }

fixtures::PackageParts Parts(const std::string& title = "Demo Screensaver", const std::string& author = "Jane Doe",
                             const std::string& homepage = "https://example.org/",
                             const std::string& email = "jane@example.org") {
  fixtures::PackageParts p;
  p.info = package::ComposeInfoText({title, author, homepage, email});
  p.guid = NewPackageGuid();
  return p;
}

// The dialog's windows, found by class and place in the window tree.
struct Dialog {
  HWND form = nullptr;
  HWND tabs = nullptr;
  HWND sheet1 = nullptr, sheet3 = nullptr;
  HWND mute = nullptr, ignore = nullptr, memo = nullptr;
  HWND ok = nullptr, cancel = nullptr;
  HWND program = nullptr, author = nullptr, email = nullptr, homepage = nullptr;
};

// The dialog as a user sees it: a visible window of its class whose caption names the program.
bool VisibleSetupForm(HWND w) {
  return ClassOf(w) == "TSetupForm" && WindowText(w).rfind("Flash Screensaver", 0) == 0 && IsWindowVisible(w);
}

// Waits for the dialog of `p` to be shown and finds its controls.
::testing::AssertionResult FindDialog(Process& p, Dialog* d) {
  d->form = WaitForWindowWhere(p.Id(), kTimeout, VisibleSetupForm);
  if (!d->form) return ::testing::AssertionFailure() << "no visible TSetupForm window";
  const auto tabs = ChildWindows(d->form, "SysTabControl32");
  const auto buttons = ChildWindows(d->form, "Button");
  if (tabs.size() != 1 || buttons.size() != 2) return ::testing::AssertionFailure() << "form children";
  d->tabs = tabs[0];
  d->ok = buttons[0];
  d->cancel = buttons[1];
  const auto sheets = ChildWindows(d->tabs, "TTabSheet");
  if (sheets.size() != 2) return ::testing::AssertionFailure() << sheets.size() << " tab sheets";
  d->sheet1 = sheets[0];
  d->sheet3 = sheets[1];
  const auto checks = ChildWindows(d->sheet1, "Button");
  const auto memos = ChildWindows(d->sheet1, "Edit");
  const auto labels = ChildWindows(d->sheet3, "Static");
  if (checks.size() != 2 || memos.size() != 1 || labels.size() != 4)
    return ::testing::AssertionFailure() << "sheet children";
  d->mute = checks[0];
  d->ignore = checks[1];
  d->memo = memos[0];
  d->program = labels[0];
  d->author = labels[1];
  d->email = labels[2];
  d->homepage = labels[3];
  return ::testing::AssertionSuccess();
}

// Every test starts its screensaver under one file name, whose windows Wine keeps to itself
// rather than handing them to a window manager (there is none on Xvfb): Wine then draws the
// frame, so the caption and its close box are there to see and to click, and a closing window
// does not wait in vain for a manager to let it go.
class SetupDialog : public testing::Test {
 protected:
  void SetUp() override { DeleteIfExists(MoviePath()); }
  void TearDown() override { DeleteIfExists(MoviePath()); }

  // Starts the screensaver and waits until its dialog is shown with the focus on its first
  // control, ready for input.
  ::testing::AssertionResult Open(const Screensaver& scr, Dialog* d, const Environment& env = {}) {
    process_ = std::make_unique<Process>(scr.Path(), "/c", env);
    if (!process_->Started()) return ::testing::AssertionFailure() << "not started";
    auto found = FindDialog(*process_, d);
    if (!found) return found;
    if (!WaitFor(kTimeout, [&] { return FocusOfThreadOf(d->form) == d->tabs; }))
      return ::testing::AssertionFailure() << "the page control never got the focus";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult EndsWithExitZero() {
    DWORD code = 77;
    if (!process_->WaitForExit(kTimeout, &code)) return ::testing::AssertionFailure() << "still running";
    if (code != 0) return ::testing::AssertionFailure() << "exit code " << code;
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult FocusBecomes(const Dialog& d, HWND expected) {
    if (WaitFor(5000, [&] { return FocusOfThreadOf(d.form) == expected; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "focus on " << ClassOf(FocusOfThreadOf(d.form)) << " \""
                                         << WindowText(FocusOfThreadOf(d.form)) << '"';
  }

  std::string Player() const { return ProgramPath(); }

  ScopedWineAppSetting unmanaged_{kExeName, "X11 Driver", "Managed", "N"};
  std::unique_ptr<Process> process_;
};

// ---- layout -----------------------------------------------------------------------------------

bool SameRect(const RECT& r, int left, int top, int width, int height) {
  return r.left == left && r.top == top && r.right - r.left == width && r.bottom - r.top == height;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

TEST_F(SetupDialog, IsLaidOutAsItsLayoutSays) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));

  // The form: 409 by 170 inside a single, fixed frame with system menu and minimize box,
  // centred on the screen, with the program's icon.
  const RECT client = ClientRectOf(d.form);
  EXPECT_EQ(client.right, 409);
  EXPECT_EQ(client.bottom, 170);
  const LONG style = GetWindowLongA(d.form, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  RECT frame;
  GetWindowRect(d.form, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  struct Placed {
    const char* name;
    HWND window;
    int left, top, width, height;
    const char* text;
  };
  const Placed table[] = {
      {"PageControl", d.tabs, 0, 0, 409, 129, ""},
      {"MuteCheck", d.mute, 8, 8, 433, 17, "Mute when playing flash movie with sound"},
      {"IgnoreCheck", d.ignore, 8, 32, 433, 17, "Ignore mouse movement"},
      {"Memo1", d.memo, 8, 56, 385, 33, nullptr},
      {"Button1", d.ok, 240, 136, 75, 25, "OK"},
      {"Button2", d.cancel, 328, 136, 75, 25, "Cancel"},
  };
  for (const Placed& p : table) {
    EXPECT_TRUE(SameRect(RectInParent(p.window), p.left, p.top, p.width, p.height))
        << p.name << " at " << Describe(RectInParent(p.window));
    if (p.text) {
      EXPECT_EQ(WindowText(p.window), p.text) << p.name;
    }
  }
  EXPECT_EQ(WindowText(d.memo), std::string(kMemoLine1) + "\r\n" + kMemoLine2);
  // The labels keep their place and height; their width follows their text.
  const HWND labels[] = {d.program, d.author, d.email, d.homepage};
  for (int i = 0; i < 4; ++i) {
    const RECT r = RectInParent(labels[i]);
    EXPECT_EQ(r.left, 8) << i;
    EXPECT_EQ(r.top, 8 + 24 * i) << i;
    EXPECT_EQ(r.bottom - r.top, 13) << i;
    EXPECT_GT(r.right - r.left, 20) << i;
  }
  EXPECT_GT(RectInParent(d.homepage).right, RectInParent(d.author).right);  // longer text, wider label

  // Button1 is the default button; the memo is read-only, borderless and no tab stop.
  EXPECT_EQ(GetWindowLongA(d.ok, GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongA(d.cancel, GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  const LONG memo_style = GetWindowLongA(d.memo, GWL_STYLE);
  EXPECT_TRUE(memo_style & ES_READONLY);
  EXPECT_TRUE(memo_style & ES_MULTILINE);
  EXPECT_FALSE(memo_style & WS_TABSTOP);
  EXPECT_FALSE(memo_style & WS_BORDER);
  EXPECT_FALSE(GetWindowLongA(d.memo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  for (HWND w : {d.tabs, d.mute, d.ignore, d.ok, d.cancel}) EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_TABSTOP);

  // The options page is in front.
  EXPECT_EQ(SelectedTab(d.tabs), 0);
  EXPECT_TRUE(IsWindowVisible(d.sheet1));
  EXPECT_FALSE(IsWindowVisible(d.sheet3));
  PostMessageA(d.form, WM_CLOSE, 0, 0);
  EXPECT_TRUE(EndsWithExitZero());
}

// ---- texts ------------------------------------------------------------------------------------

struct InfoCase {
  const char* name;
  const char* title;
  const char* author;
  const char* homepage;
  const char* email;
};

class SetupTexts : public SetupDialog, public testing::WithParamInterface<InfoCase> {};

TEST_P(SetupTexts, ShowTheInfoLinesAndLeaveNoMovieFile) {
  const InfoCase& c = GetParam();
  Screensaver scr(kExeName, Parts(c.title, c.author, c.homepage, c.email), Player());
  SettingsKey settings(scr.Guid());
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  EXPECT_EQ(WindowText(d.form), std::string("Flash Screensaver - ") + c.title);
  EXPECT_EQ(TabCaptions(d.tabs), (std::vector<std::string>{"Screensaver Options", std::string("About") + c.title}));
  const std::pair<HWND, const char*> labels[] = {
      {d.program, c.title}, {d.author, c.author}, {d.email, c.email}, {d.homepage, c.homepage}};
  for (const auto& l : labels) {
    EXPECT_EQ(WindowText(l.first), l.second);
    const RECT r = RectInParent(l.first);
    // An empty line gives an empty label, which nobody can click.
    EXPECT_EQ(r.right - r.left > 0, *l.second != '\0') << '"' << l.second << '"';
  }
  // The dialog read the package, which extracted the movie, and deleted it before it showed.
  EXPECT_FALSE(FileExists(MoviePath()));
  // Only the dialog's show step touched the registry: the key exists, empty.
  EXPECT_TRUE(settings.Exists());
  EXPECT_EQ(settings.ValueCount(), 0u);
  PostMessageA(d.form, WM_CLOSE, 0, 0);
  EXPECT_TRUE(EndsWithExitZero());
}

INSTANTIATE_TEST_SUITE_P(
    Infos, SetupTexts,
    testing::Values(InfoCase{"Usual", "Demo Screensaver", "Jane Doe", "https://example.org/", "jane@example.org"},
                    InfoCase{"EmptyTitle", "", "Nobody", "", ""},
                    InfoCase{"OneWordTitle", "Aquarium", "A", "www.example.org", "a@b"},
                    InfoCase{"SpacesAndAmpersand", " Fish & Chips ", " x ", "not a link", "me"}),
    [](const testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

// ---- check boxes against stored texts -----------------------------------------------------------

struct StoredCase {
  const char* name;
  RawValue mute, ignore;  // Missing() for no value
  bool mute_ticked, ignore_ticked;
};

class SetupBoxes : public SetupDialog, public testing::WithParamInterface<StoredCase> {};

TEST_P(SetupBoxes, AreTickedOnlyForTheTextOne) {
  const StoredCase& c = GetParam();
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  if (!(c.mute == Missing())) {
    ASSERT_TRUE(settings.Seed("mute", c.mute));
  }
  if (!(c.ignore == Missing())) {
    ASSERT_TRUE(settings.Seed("ignore", c.ignore));
  }
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  EXPECT_EQ(IsChecked(d.mute), c.mute_ticked);
  EXPECT_EQ(IsChecked(d.ignore), c.ignore_ticked);
  PostMessageA(d.form, WM_CLOSE, 0, 0);
  EXPECT_TRUE(EndsWithExitZero());
}

INSTANTIATE_TEST_SUITE_P(
    Stored, SetupBoxes,
    testing::Values(StoredCase{"BothOne", Sz("1"), Sz("1"), true, true},
                    StoredCase{"MuteZeroIgnoreOne", Sz("0"), Sz("1"), false, true},
                    StoredCase{"MuteOneIgnoreZero", Sz("1"), Sz("0"), true, false},
                    StoredCase{"NoValues", Missing(), Missing(), false, false},
                    StoredCase{"EmptyTexts", Sz(""), Sz(""), false, false},
                    StoredCase{"OtherTexts", Sz("yes"), Sz("1 "), false, false},
                    StoredCase{"ExpandableOne", {REG_EXPAND_SZ, std::string("1\0", 2)}, {REG_SZ, std::string("1\0x", 3)},
                               true, true}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// ---- OK, Enter, Cancel, the close box, Escape -----------------------------------------------------

const RawValue kOn{REG_SZ, std::string("1\0", 2)};
const RawValue kOff{REG_SZ, std::string("0\0", 2)};

TEST_F(SetupDialog, OkByMouseRewritesBothValuesAsStrings) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Sz("yes")));
  ASSERT_TRUE(settings.Seed("ignore", {REG_EXPAND_SZ, std::string("%X%\0", 4)}));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  ASSERT_FALSE(IsChecked(d.mute));
  ClickAt(CentreOf(d.mute));
  ASSERT_TRUE(WaitFor(5000, [&] { return IsChecked(d.mute); }));
  ClickAt(CentreOf(d.ok));
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), kOn);
  EXPECT_EQ(settings.Read("ignore"), kOff);
}

TEST_F(SetupDialog, EnterOnTheFirstControlIsOkAndWritesTheTextsAgain) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Sz("0")));
  ASSERT_TRUE(settings.Seed("ignore", Sz("1")));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  EXPECT_FALSE(IsChecked(d.mute));
  EXPECT_TRUE(IsChecked(d.ignore));
  PressKey(VK_RETURN);
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), kOff);
  EXPECT_EQ(settings.Read("ignore"), kOn);
}

TEST_F(SetupDialog, EnterOnACheckBoxIsOk) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Sz("0")));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  PressKey(VK_TAB);
  ASSERT_TRUE(FocusBecomes(d, d.mute));
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor(5000, [&] { return IsChecked(d.mute); }));
  PressKey(VK_RETURN);
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), kOn);
  EXPECT_EQ(settings.Read("ignore"), kOff);
}

TEST_F(SetupDialog, EnterInTheMemoIsOk) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("ignore", Sz("1")));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  ClickAt(CentreOf(d.memo));  // the memo is no tab stop, but a click gives it the focus
  ASSERT_TRUE(FocusBecomes(d, d.memo));
  PressKey(VK_RETURN);
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), kOff);
  EXPECT_EQ(settings.Read("ignore"), kOn);
}

TEST_F(SetupDialog, EnterOnTheFocusedCancelButtonIsCancel) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Sz("")));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  PressKeyWith(VK_SHIFT, VK_TAB);  // backwards from the first control: the last one
  ASSERT_TRUE(FocusBecomes(d, d.cancel));
  // The focused button shows the default frame and answers Enter; OK gives it up meanwhile.
  EXPECT_TRUE(WaitFor(5000, [&] { return (GetWindowLongA(d.cancel, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON; }));
  EXPECT_EQ(GetWindowLongA(d.ok, GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  PressKey(VK_RETURN);
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), Sz(""));
  EXPECT_EQ(settings.Read("ignore"), Missing());
}

TEST_F(SetupDialog, CancelByMouseWritesNothing) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Sz("1")));
  ASSERT_TRUE(settings.Seed("ignore", Sz("0")));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  ClickAt(CentreOf(d.ignore));
  ClickAt(CentreOf(d.mute));
  ASSERT_TRUE(WaitFor(5000, [&] { return IsChecked(d.ignore) && !IsChecked(d.mute); }));
  ClickAt(CentreOf(d.cancel));
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), Sz("1"));
  EXPECT_EQ(settings.Read("ignore"), Sz("0"));
}

TEST_F(SetupDialog, TheCloseBoxWritesNothingThoughTheKeyExists) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_FALSE(settings.Exists());
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  ClickAt(CentreOf(d.mute));
  ASSERT_TRUE(WaitFor(5000, [&] { return IsChecked(d.mute); }));
  POINT close;
  ASSERT_TRUE(CloseBoxPoint(d.form, &close));
  ClickAt(close);
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_TRUE(settings.Exists());
  EXPECT_EQ(settings.ValueCount(), 0u);
}

TEST_F(SetupDialog, EscapeDoesNothingAndTheSystemCloseKeyWritesNothing) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Sz("0")));
  ASSERT_TRUE(settings.Seed("ignore", Sz("0")));
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  PressKey(VK_TAB);
  ASSERT_TRUE(FocusBecomes(d, d.mute));
  PressKey(VK_ESCAPE);
  // Input is taken in order: once Space has ticked the box, Escape has been dealt with.
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor(5000, [&] { return IsChecked(d.mute); }));
  EXPECT_TRUE(process_->Running());
  EXPECT_TRUE(IsWindowVisible(d.form));
  EXPECT_EQ(FocusOfThreadOf(d.form), d.mute);
  PressKeyWith(VK_MENU, VK_F4);
  ASSERT_TRUE(EndsWithExitZero());
  EXPECT_EQ(settings.Read("mute"), Sz("0"));
  EXPECT_EQ(settings.Read("ignore"), Sz("0"));
}

TEST_F(SetupDialog, TabVisitsThePageControlItsSheetsControlsAndTheButtons) {
  Screensaver scr(kExeName, Parts(), Player());
  SettingsKey settings(scr.Guid());
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  for (HWND expected : {d.mute, d.ignore, d.ok, d.cancel, d.tabs}) {
    PressKey(VK_TAB);
    ASSERT_TRUE(FocusBecomes(d, expected)) << "expected " << WindowText(expected);
  }
  for (HWND expected : {d.cancel, d.ok, d.ignore}) {
    PressKeyWith(VK_SHIFT, VK_TAB);
    ASSERT_TRUE(FocusBecomes(d, expected)) << "expected " << WindowText(expected);
  }
  // On the About page nothing but the buttons and the page control takes the focus.
  PressKeyWith(VK_SHIFT, VK_TAB);
  ASSERT_TRUE(FocusBecomes(d, d.mute));
  PressKeyWith(VK_SHIFT, VK_TAB);
  ASSERT_TRUE(FocusBecomes(d, d.tabs));
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitFor(5000, [&] { return SelectedTab(d.tabs) == 1 && IsWindowVisible(d.sheet3); }));
  EXPECT_FALSE(IsWindowVisible(d.sheet1));
  PressKey(VK_TAB);
  ASSERT_TRUE(FocusBecomes(d, d.ok));
  PostMessageA(d.form, WM_CLOSE, 0, 0);
  EXPECT_TRUE(EndsWithExitZero());
}

// ---- failure paths ------------------------------------------------------------------------------

bool HasErrorIcon(HWND box) {
  for (HWND child : ChildWindows(box, "Static"))
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) return true;
  return false;
}

// The layout's texts, shown when the package could not be read.
void ExpectLayoutTexts(const Dialog& d) {
  EXPECT_EQ(WindowText(d.form), "Flash Screensaver");
  EXPECT_EQ(TabCaptions(d.tabs), (std::vector<std::string>{"Screensaver Options", "About"}));
  EXPECT_EQ(WindowText(d.program), "ProgramLabel");
  EXPECT_EQ(WindowText(d.author), "AuthorLabel");
  EXPECT_EQ(WindowText(d.email), "EmailLabel");
  EXPECT_EQ(WindowText(d.homepage), "HomepageLabel");
  EXPECT_FALSE(IsChecked(d.mute));
  EXPECT_FALSE(IsChecked(d.ignore));
}

struct DamageCase {
  const char* name;
  std::function<void(fixtures::PackageParts&, package::Trailer&)> damage;
  const char* message;  // as the error box shows it
};

class DamagedPackageDialog : public SetupDialog, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPackageDialog, ReportsThenOpensWithTheLayoutTextsAndOkStillSaves) {
  fixtures::PackageParts parts = Parts();
  package::Trailer trailer = fixtures::TrailerFor(parts);
  GetParam().damage(parts, trailer);
  Screensaver scr(kExeName, parts, trailer, Player());
  SettingsKey settings(scr.Guid());
  Process p(scr.Path(), "/c");
  std::string text;
  HWND box = WaitForMessageBox(p.Id(), "Flash Screensaver", kTimeout, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, GetParam().message);
  EXPECT_TRUE(HasErrorIcon(box));
  ASSERT_TRUE(PressDialogButton(box, "OK"));
  Dialog d;
  ASSERT_TRUE(FindDialog(p, &d));
  ExpectLayoutTexts(d);
  EXPECT_FALSE(FileExists(MoviePath()));
  ClickAt(CentreOf(d.ok));
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
  // The trailer was read, so its GUID names the key that OK saved to.
  EXPECT_EQ(settings.Read("mute"), kOff);
  EXPECT_EQ(settings.Read("ignore"), kOff);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPackageDialog,
    testing::Values(DamageCase{"MoviePastTheEnd", [](fixtures::PackageParts&, package::Trailer& t) { t.movieSize += 1 << 20; },
                               "Stream read error."},
                    DamageCase{"NegativeInfoSize", [](fixtures::PackageParts&, package::Trailer& t) { t.infoSize = -7; },
                               "Stream read error."},
                    // No full stop after a closing parenthesis: its code is below that of ".".
                    DamageCase{"FiveInfoLines",
                               [](fixtures::PackageParts& p, package::Trailer& t) {
                                 p.info = "T\r\nA\r\nH\r\nE\r\nx\r\n";
                                 t.infoSize = static_cast<std::int32_t>(p.info.size());
                               },
                               "List index out of bounds (5)"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(SetupDialog, ASettingOfAnotherTypeIsReportedAndOkRepairsIt) {
  Screensaver scr(kExeName, Parts("T", "A", "http://h/", "e@x"), Player());
  SettingsKey settings(scr.Guid());
  ASSERT_TRUE(settings.Seed("mute", Dword(1)));
  ASSERT_TRUE(settings.Seed("ignore", Sz("1")));
  Process p(scr.Path(), "/c");
  std::string text;
  HWND box = WaitForMessageBox(p.Id(), "Flash Screensaver", kTimeout, &text);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, "Invalid data type for 'mute'");
  ASSERT_TRUE(PressDialogButton(box, "OK"));
  Dialog d;
  ASSERT_TRUE(FindDialog(p, &d));
  // The steps before the settings ran; the boxes stay cleared and the movie file stays.
  EXPECT_EQ(WindowText(d.form), "Flash Screensaver - T");
  EXPECT_EQ(TabCaptions(d.tabs), (std::vector<std::string>{"Screensaver Options", "AboutT"}));
  EXPECT_EQ(WindowText(d.program), "T");
  EXPECT_EQ(WindowText(d.homepage), "http://h/");
  EXPECT_FALSE(IsChecked(d.mute));
  EXPECT_FALSE(IsChecked(d.ignore));
  EXPECT_TRUE(FileExists(MoviePath()));
  EXPECT_EQ(SelectedTab(d.tabs), 0);
  ClickAt(CentreOf(d.ok));
  DWORD code = 77;
  ASSERT_TRUE(p.WaitForExit(kTimeout, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(settings.Read("mute"), kOff);
  EXPECT_EQ(settings.Read("ignore"), kOff);
}

TEST_F(SetupDialog, OkWithAKeyThatCannotBeCreatedClosesSilently) {
  Screensaver scr(kExeName, Parts(), Player());
  VolatileVendorKey vendor;
  ASSERT_TRUE(vendor.Ok());
  Dialog d;
  ASSERT_TRUE(Open(scr, &d));
  ClickAt(CentreOf(d.mute));
  ASSERT_TRUE(WaitFor(5000, [&] { return IsChecked(d.mute); }));
  ClickAt(CentreOf(d.ok));
  // No error box: the dialog just closes.
  ASSERT_TRUE(EndsWithExitZero());
  SettingsKey settings(scr.Guid());
  EXPECT_FALSE(settings.Exists());
}

// ---- links --------------------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  const char* homepage;
  const char* email;
  const char* recorded;  // what the shell was asked to open, one "OWNER|FILE" line each
};

class SetupLinks : public SetupDialog, public testing::WithParamInterface<LinkCase> {};

TEST_P(SetupLinks, HandTheShellOnlyWebAddressesAndMailto) {
  const LinkCase& c = GetParam();
  const std::string recorder = BuildDir() + "\\flashscr_shell_recorder.scr";
  Screensaver scr(kExeName, Parts("Links", "Author", c.homepage, c.email), recorder);
  SettingsKey settings(scr.Guid());
  const std::string log = UniqueTempPath("shell");
  Dialog d;
  ASSERT_TRUE(Open(scr, &d, {{"FLASHSCR_SHELL_LOG", log}}));
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitFor(5000, [&] { return IsWindowVisible(d.sheet3); }));
  // Where the labels are; an empty one has no width, and a click there meets the page.
  auto label_point = [](HWND label) {
    RECT r;
    GetWindowRect(label, &r);
    return POINT{r.left + 3, (r.top + r.bottom) / 2};
  };
  ClickAt(label_point(d.email));
  ClickAt(label_point(d.homepage));
  // Input is taken in order: once Tab has moved the focus, both clicks have been handled.
  PressKey(VK_TAB);
  ASSERT_TRUE(FocusBecomes(d, d.ok));
  EXPECT_EQ(ReadFile(log), c.recorded);
  PostMessageA(d.form, WM_CLOSE, 0, 0);
  EXPECT_TRUE(EndsWithExitZero());
  DeleteIfExists(log);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SetupLinks,
    testing::Values(
        LinkCase{"Https", "https://example.org/a?b=1", "me@example.org",
                 "TSetupForm|mailto:me@example.org\nTSetupForm|https://example.org/a?b=1\n"},
        LinkCase{"HttpAnyCase", "HTTP://Example.org", "x", "TSetupForm|mailto:x\nTSetupForm|HTTP://Example.org\n"},
        LinkCase{"WwwGoesAsHttp", "www.example.org", "a b@c", "TSetupForm|mailto:a b@c\nTSetupForm|http://www.example.org\n"},
        LinkCase{"LocalProgram", "C:\\windows\\system32\\notepad.exe", "me@x", "TSetupForm|mailto:me@x\n"},
        LinkCase{"FileScheme", "file:///C:/windows/system32/notepad.exe", "me@x", "TSetupForm|mailto:me@x\n"},
        LinkCase{"BareName", "notepad", "me@x", "TSetupForm|mailto:me@x\n"},
        LinkCase{"EmptyLines", "", "", ""}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
