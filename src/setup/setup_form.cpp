#include "setup/setup_form.h"

#include "forms/system_library.h"
#include "settings/settings.h"
#include "setup/links.h"
#include "setup/shell_open.h"

namespace setup {

TSetupForm* SetupForm = nullptr;
std::unique_ptr<screensaver::TScreensaver> SetupSaver;

namespace {
constexpr char kFontName[] = "MS Sans Serif";
constexpr int kFontHeight = 11;  // pixels: 8 points at 96 dots per inch
}  // namespace

TSetupForm::TSetupForm() {
  // The form.
  SetCaption("Flash Screensaver");
  client_width_ = 409;
  client_height_ = 170;
  border_style_ = forms::BorderStyle::kSingle;
  minimize_box_ = true;
  maximize_box_ = false;
  position_ = forms::FormPosition::kScreenCenter;
  font_.Set(kFontName, kFontHeight, forms::WindowTextColor());
  icon_ = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  LinkFont.Set(kFontName, kFontHeight, RGB(0, 0, 255), true);

  // The options page.
  PageControl.SetBounds(0, 0, 409, 129);
  PageControl.SetAlign(forms::Align::kTop);
  PageControl.SetTabOrder(0);
  TabSheet1.SetCaption("Screensaver Options");
  TabSheet3.SetCaption("About");
  PageControl.SetActivePage(&TabSheet1);

  MuteCheck.SetBounds(8, 8, 433, 17);
  MuteCheck.SetCaption("Mute when playing flash movie with sound");
  MuteCheck.SetTabOrder(0);
  IgnoreCheck.SetBounds(8, 32, 433, 17);
  IgnoreCheck.SetCaption("Ignore mouse movement");
  IgnoreCheck.SetTabOrder(1);
  Memo1.SetBounds(8, 56, 385, 33);
  Memo1.SetLines({"You can make the screensaver mute and ignore the mouse movement when the ",
                  "screensaver is running by choosing these two options."});
  Memo1.SetReadOnly(true);
  Memo1.SetTabStop(false);
  Memo1.SetTabOrder(2);
  Memo1.SetArrowCursor(true);
  Memo1.SetBorder(false);
  Memo1.SetColor(COLOR_BTNFACE);

  // The About page: each label shows its own name until the package is read.
  ProgramLabel.SetBounds(8, 8, 0, 13);
  ProgramLabel.SetCaption("ProgramLabel");
  AuthorLabel.SetBounds(8, 32, 0, 13);
  AuthorLabel.SetCaption("AuthorLabel");
  EmailLabel.SetBounds(8, 56, 0, 13);
  EmailLabel.SetCaption("EmailLabel");
  EmailLabel.SetCursor(IDC_HAND);
  EmailLabel.SetFont(&LinkFont);
  HomepageLabel.SetBounds(8, 80, 0, 13);
  HomepageLabel.SetCaption("HomepageLabel");
  HomepageLabel.SetCursor(IDC_HAND);
  HomepageLabel.SetFont(&LinkFont);

  // The buttons: OK answers Enter; nothing answers Escape.
  Button1.SetBounds(240, 136, 75, 25);
  Button1.SetCaption("OK");
  Button1.SetDefault(true);
  Button1.SetTabOrder(1);
  Button2.SetBounds(328, 136, 75, 25);
  Button2.SetCaption("Cancel");
  Button2.SetTabOrder(2);

  Button2.OnClick = [this] { Button2Click(); };
  Button1.OnClick = [this] { Button1Click(); };
  EmailLabel.OnClick = [this] { EmailLabelClick(); };
  HomepageLabel.OnClick = [this] { HomepageLabelClick(); };
}

void TSetupForm::FormCreate() { SetupSaver = std::make_unique<screensaver::TScreensaver>(); }

void TSetupForm::FormShow() {
  // An error in any step is shown by the default report; the later steps do not run and the
  // dialog opens all the same.
  if (!SetupSaver) return;
  screensaver::TScreensaver& saver = *SetupSaver;
  saver.LoadPackage(forms::ProgramPath());
  TabSheet3.SetCaption("About" + saver.Title);
  SetCaption(Caption() + " - " + saver.Title);
  ProgramLabel.SetCaption(saver.Title);
  AuthorLabel.SetCaption(saver.Author);
  EmailLabel.SetCaption(saver.Email);
  HomepageLabel.SetCaption(saver.Homepage);
  const settings::SettingsTexts texts = settings::LoadSettings(saver.PackageGuid);
  MuteCheck.SetChecked(settings::IsOn(texts.mute));
  IgnoreCheck.SetChecked(settings::IsOn(texts.ignore));
  // The dialog needs only the info lines: the extracted movie goes at once.
  saver.DeleteMovieFile();
  PageControl.SetActivePage(&TabSheet1);
}

void TSetupForm::Button1Click() {
  // Saved under the GUID the package object holds, all zero when the trailer was never read.
  settings::SaveSettings(SetupSaver ? SetupSaver->PackageGuid : GUID{}, MuteCheck.Checked(), IgnoreCheck.Checked());
  Close();
}

void TSetupForm::Button2Click() { Close(); }

void TSetupForm::EmailLabelClick() {
  if (!SetupSaver) return;
  const std::string target = EmailShellTarget(SetupSaver->Email);
  if (!target.empty()) OpenWithShell(Handle(), target);
}

void TSetupForm::HomepageLabelClick() {
  if (!SetupSaver) return;
  const std::string target = HomepageShellTarget(SetupSaver->Homepage);
  if (!target.empty()) OpenWithShell(Handle(), target);
}

void TSetupForm::FormClose() { SetupSaver.reset(); }

}  // namespace setup
