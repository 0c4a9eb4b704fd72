// Our player as the control: hosted through COM in a window, it plays a movie and draws it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "flashctl/flash_control.h"
#include "flashctl/flash_interfaces.h"
#include "forms/application.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "forms/ole_control.h"
#include "show/shockwave_flash_objects_tlb.h"

namespace {

std::string BuildDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\'));
}

class HostForm : public forms::Form {
 public:
  HostForm() {
    border_style_ = forms::BorderStyle::kNone;
    client_width_ = 640;
    client_height_ = 480;
    flash = std::make_unique<show::TShockwaveFlash>(this);
    flash->SetBounds(0, 0, 640, 480);
    flash->SetAlign(forms::Align::kClient);
    flash->SetControlData(show::PlayerControlData());
  }
  ~HostForm() override { DestroyHandle(); }
  const char* ClassName() const override { return "TFlashControlTestForm"; }
  std::unique_ptr<show::TShockwaveFlash> flash;
};

// Pumps messages until `condition` holds or about `ms` passed.
template <class F>
bool PumpUntil(DWORD ms, F condition) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return true;
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

TEST(FlashControl, StandsInForTheMissingClassAndDrawsTheMovie) {
  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    HostForm form;
    form.HandleNeeded();
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), form.Handle());

    const std::string movie = BuildDir() + "\\..\\native\\demo.swf";
    ASSERT_NE(GetFileAttributesA(movie.c_str()), INVALID_FILE_ATTRIBUTES) << movie;
    form.flash->SetMovie(movie);
    form.flash->Play();
    // The demo's background at the top-left corner is dark navy (10, 8, 30) or its stripe; the
    // centre holds the star. Wait until the control has drawn something other than black.
    const bool drew = PumpUntil(10000, [&] {
      const COLORREF c = PixelOf(control, 320, 240);
      return c != CLR_INVALID && c != RGB(0, 0, 0);
    });
    EXPECT_TRUE(drew) << std::hex << PixelOf(control, 320, 240);
    VARIANT v;
    form.flash->GetProperty(flashocx::kDispPlaying, &v);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  }
  CoUninitialize();
}

}  // namespace
