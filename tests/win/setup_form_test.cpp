// The settings dialog's windows made in this process, where their fonts, colours, cursors and
// icon can be looked at directly (other processes see none of these).
#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using setup::TSetupForm;

// Gives each test a fresh form with real window handles. The helpers send the messages Windows
// itself would send and read the answers, so nothing has to be shown or clicked.
class SetupFormWindows : public testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TSetupForm>();
    // The helpers send messages to window handles, so the window must exist before a test body
    // runs. The assertion after it keeps the body from running without one.
    form_->HandleNeeded();
    ASSERT_TRUE(form_->HandleAllocated());
  }
  void TearDown() override { form_.reset(); }

  static LOGFONTA FontOf(const forms::WinControl& c) {
    LOGFONTA f{};
    // The font still belongs to the control's side, so it is only read here and not deleted.
    // Without a font, f stays zeroed and the face name comparison fails.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(c.Handle(), WM_GETFONT, 0, 0));
    GetObjectA(font, sizeof f, &f);
    return f;
  }
  // What the control's parent answers when the control asks for its static colours.
  static void ColoursOf(const forms::WinControl& c, COLORREF* text, COLORREF* back) {
    // A memory DC takes the place of the one used in painting. The parent sets its text and
    // background colours on it, and they are read back before it is deleted; the returned brush is
    // not looked at.
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageA(GetParent(c.Handle()), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(c.Handle()));
    *text = GetTextColor(dc);
    *back = GetBkColor(dc);
    DeleteDC(dc);
  }
  static HCURSOR CursorOver(const forms::WinControl& c) {
    // Clearing the cursor first keeps one left by an earlier call from passing as this control's
    // answer.
    SetCursor(nullptr);
    // The low word is the hit-test code and the high word the mouse message, as if the mouse had
    // moved over the client area.
    SendMessageA(c.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(c.Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  }

  std::unique_ptr<TSetupForm> form_;
};

TEST_F(SetupFormWindows, UseMsSansSerifElevenPixelsAndUnderlineTheLinks) {
  const forms::WinControl* plain[] = {&form_->MuteCheck, &form_->IgnoreCheck, &form_->Memo1, &form_->Button1,
                                      &form_->Button2,   &form_->PageControl, &form_->ProgramLabel,
                                      &form_->AuthorLabel};
  for (const forms::WinControl* c : plain) {
    const LOGFONTA f = FontOf(*c);
    EXPECT_STREQ(f.lfFaceName, "MS Sans Serif");
    // A negative height is the character height without internal leading; a positive one would
    // mean the cell height.
    EXPECT_EQ(f.lfHeight, -11);
    EXPECT_FALSE(f.lfUnderline);
  }
  for (const forms::WinControl* c : {&form_->EmailLabel, &form_->HomepageLabel}) {
    const LOGFONTA f = FontOf(*c);
    EXPECT_STREQ(f.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(f.lfHeight, -11);
    EXPECT_TRUE(f.lfUnderline);
  }
}

TEST_F(SetupFormWindows, DrawLinksBlueAndEverythingOnTheButtonFace) {
  COLORREF text, back;
  ColoursOf(form_->EmailLabel, &text, &back);
  EXPECT_EQ(text, RGB(0, 0, 255));
  EXPECT_EQ(back, GetSysColor(COLOR_BTNFACE));
  ColoursOf(form_->HomepageLabel, &text, &back);
  EXPECT_EQ(text, RGB(0, 0, 255));
  ColoursOf(form_->AuthorLabel, &text, &back);
  EXPECT_EQ(text, GetSysColor(COLOR_WINDOWTEXT));
  // Windows also uses WM_CTLCOLORSTATIC for read-only and disabled edit controls, so the memo is
  // asked in the same way as the labels.
  ColoursOf(form_->Memo1, &text, &back);
  EXPECT_EQ(text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(back, GetSysColor(COLOR_BTNFACE));
}

TEST_F(SetupFormWindows, ShowTheHandOverLinksAndTheArrowOverTheMemo) {
  // Loading a predefined cursor gives the same shared handle each time, so comparing handles is
  // enough.
  EXPECT_EQ(CursorOver(form_->EmailLabel), LoadCursor(nullptr, IDC_HAND));
  EXPECT_EQ(CursorOver(form_->HomepageLabel), LoadCursor(nullptr, IDC_HAND));
  EXPECT_EQ(CursorOver(form_->Memo1), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(SetupFormWindows, NameButton1ForEnter) {
  // The reply packs two values: DC_HASDEFID in the high word and the default button's identifier
  // in the low word.
  const LRESULT id = SendMessageA(form_->Handle(), DM_GETDEFID, 0, 0);
  EXPECT_EQ(HIWORD(id), DC_HASDEFID);
  EXPECT_EQ(GetDlgItem(form_->Handle(), LOWORD(id)), form_->Button1.Handle());
  // The dialog manager turns Escape into IDCANCEL; no control of the dialog has that number.
  EXPECT_EQ(GetDlgItem(form_->Handle(), IDCANCEL), nullptr);
  // Button1 has an identifier other than IDOK, so Enter depends on the default identifier checked
  // above.
  EXPECT_EQ(GetDlgItem(form_->Handle(), IDOK), nullptr);
}

TEST_F(SetupFormWindows, CarryTheProgramIconOf32By32Pixels) {
  HICON icon = reinterpret_cast<HICON>(SendMessageA(form_->Handle(), WM_GETICON, ICON_BIG, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  // A monochrome icon has no colour bitmap, and its mask is twice as high as the icon, so only the
  // width is compared.
  GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  // GetIconInfo makes new bitmaps that the caller must delete; the icon itself stays with the
  // window.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

TEST(ProgramIcon, HoldsTwo32By32ImagesIn16And256Colours) {
  // The program as it ships, beside this test in the build folder.
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string program = self;
  // Keeps everything up to and including the last backslash: C:\out\tests.exe becomes
  // C:\out\flashscr.scr.
  program = program.substr(0, program.find_last_of('\\') + 1) + "flashscr.scr";
  // Mapped as data, the program's resources can be read without running any of its code.
  HMODULE image = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr) << program;
  HRSRC group = FindResourceA(image, "MAINICON", MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
  ASSERT_NE(group, nullptr);
  const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(image, group)));
  ASSERT_NE(data, nullptr);
  // GRPICONDIR: reserved, type, count; then 14-byte entries.
  std::uint16_t count;
  std::memcpy(&count, data + 4, 2);
  ASSERT_EQ(count, 2);
  int bit_counts = 0;
  for (int i = 0; i < count; ++i) {
    // The header takes 6 bytes, so the two entries start at offsets 6 and 20.
    const unsigned char* e = data + 6 + 14 * i;
    EXPECT_EQ(e[0], 32);
    EXPECT_EQ(e[1], 32);
    std::uint16_t bits;
    std::memcpy(&bits, e + 6, 2);
    // The images may come in either order: 4 and 8 combine to 12, while two of the same depth
    // would leave 4 or 8.
    bit_counts |= bits;
    // The colour count is a single byte, which cannot hold 256, so the 8-bit image stores 0.
    EXPECT_EQ(e[2], bits == 4 ? 16 : 0);
  }
  EXPECT_EQ(bit_counts, 4 | 8);
  // Only now, since data points into the mapped image.
  FreeLibrary(image);
}

}  // namespace
