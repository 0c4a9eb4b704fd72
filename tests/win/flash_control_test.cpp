// Our player as the control: hosted through COM in a window, it plays a movie and draws it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "flashctl/flash_control.h"
#include "flashctl/flash_interfaces.h"
#include "flashctl/movie_engine.h"
#include "forms/application.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "forms/ole_control.h"
#include "show/shockwave_flash_objects_tlb.h"
#include "display/player.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"
#include "swf/movie.h"
#include "swf_writer.h"

#include <stb_image.h>

namespace {

// Cuts the test program's own path at the last backslash, so the files the tests need are found
// from where the program lies and not from the current directory. The demo movie, the corpus and
// swfplay.exe are all reached from this folder.
std::string BuildDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\'));
}

// A borderless window whose client area is filled by one Flash control. HandleNeeded creates the
// window; until then the form is just an object. With no border the control's size equals the size
// given to the form, which the pixel comparisons below depend on.
class HostForm : public forms::Form {
 public:
  HostForm() {
    border_style_ = forms::BorderStyle::kNone;
    client_width_ = 640;
    client_height_ = 480;
    flash = std::make_unique<show::TShockwaveFlash>(this);
    flash->SetBounds(0, 0, 640, 480);
    // Client alignment makes the control follow the form: the tests resize the form with
    // SetWindowPos and then expect the control to have the same width and height.
    flash->SetAlign(forms::Align::kClient);
    // The control's persisted state, given before the window exists. The quality case that sets no
    // property relies on what this block holds.
    flash->SetControlData(show::PlayerControlData());
  }
  // The body of a destructor runs before the members are destroyed, so the window goes away while
  // the control object it hosts is still alive.
  ~HostForm() override { DestroyHandle(); }
  const char* ClassName() const override { return "TFlashControlTestForm"; }
  std::unique_ptr<show::TShockwaveFlash> flash;
};

// Pumps messages until `condition` holds or about `ms` passed.
template <class F>
bool PumpUntil(DWORD ms, F condition) {
  // Tick counts are unsigned, so the difference below stays right when the counter wraps: from
  // 0xFFFFFFF0 to 0x10 gives 32 ms.
  const DWORD start = GetTickCount();
  // The condition is tested before the clock. One that already holds returns true without pumping,
  // and one that comes true during the last round of messages still counts.
  while (!condition()) {
    if (GetTickCount() - start > ms) return false;
    // Sleeps until a message arrives, but at most 10 ms, so that a condition no message announces,
    // such as a pixel's colour, is still looked at again soon.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    // Empties the queue before waiting again, because the wait above wakes for new input and not
    // for messages it has already reported.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return true;
}

// The screen's pixels in a rectangle, as a screenshot takes them: 0x00RRGGBB, rows top down.
std::vector<std::uint32_t> ScreenPixels(const RECT& r) {
  // The rectangle is in screen coordinates, as GetWindowRect gives it, and the DC of the null
  // window covers the screen, so left and top serve directly as the source position of the copy.
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height makes a top-down bitmap: row 0 is the top one, and pixel (x, y) is at y * w
  // + x. With a positive height the rows would come out in reverse.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding to a 4-byte boundary, so the bits can be read as
  // one run of w * h values.
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch its calls. The copy has to be finished before the bitmap's memory is read
  // directly.
  GdiFlush();
  const auto* shot = static_cast<const std::uint32_t*>(bits);
  // The top byte of a 32-bit RGB bitmap carries no colour and may hold anything, so it is cleared
  // to make the values comparable.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = shot[i] & 0xFFFFFF;
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Reads one pixel at a position within the window's client area. The result is a COLORREF, with
// red in the lowest byte, the reverse of the order ScreenPixels returns; it is CLR_INVALID where
// the point lies outside the DC's clipping region.
COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

// Registers the factory under the Flash class identifier, then lets the form create its control as
// it would with the real class. The test passes once the centre pixel is neither black nor
// unreadable and the Playing property reads back as true.
TEST(FlashControl, StandsInForTheMissingClassAndDrawsTheMovie) {
  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    // The form lives in an inner scope so that it and its control are gone before CoUninitialize
    // ends COM on this thread.
    HostForm form;
    form.HandleNeeded();
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    // The control has a window of its own, a direct child of the form's; the pixel checks read
    // that child window.
    EXPECT_EQ(GetParent(control), form.Handle());

    const std::string movie = BuildDir() + "\\..\\native\\demo.swf";
    // Checked first, so that a movie missing from the build shows as a missing file and not as a
    // control that draws nothing.
    ASSERT_NE(GetFileAttributesA(movie.c_str()), INVALID_FILE_ATTRIBUTES) << movie;
    form.flash->SetMovie(movie);
    form.flash->Play();
    // The demo's background at the top-left corner is dark navy (10, 8, 30) or its stripe; the
    // centre holds the star. Wait until the control has drawn something other than black.
    const bool drew = PumpUntil(10000, [&] {
      // CLR_INVALID is not black either, so without the first test an unreadable pixel would pass
      // for a drawn one.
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

// A movie of `frames` empty frames.
std::vector<std::uint8_t> EmptyFrames(int frames) {
  swfwriter::TagStream t;
  for (int i = 0; i < frames; ++i) t.ShowFrame();
  const swfwriter::Bytes bytes = swfwriter::WriteMovie(swfwriter::MovieHeader{}, t);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Frames count from 0 and the first Advance lands on frame 0, not 1. Five advances over three
// frames therefore give 0, 1, 2 and then either 0, 1 with looping or 2, 2 without, where the movie
// rests on its last frame.
TEST(FlashControlEngine, LoopsOnlyWhenLoopIsOn) {
  for (bool loop : {true, false}) {
    std::unique_ptr<flashctl::MovieEngine> e = flashctl::CreateMovieEngine();
    std::string error;
    ASSERT_TRUE(e->Load(EmptyFrames(3), &error)) << error;
    e->SetLoop(loop);
    e->Play();
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
      e->Advance();
      frames.push_back(e->CurrentFrame());
    }
    EXPECT_EQ(frames, loop ? (std::vector<int>{0, 1, 2, 0, 1}) : (std::vector<int>{0, 1, 2, 2, 2})) << loop;
  }
}

// GotoFrame shows in CurrentFrame at once, with no Advance in between. In a movie of five frames
// the valid range is 0 to 4, so a request for 99 ends at 4.
TEST(FlashControlEngine, GoesToAFramePlayingOrNotAsBefore) {
  std::unique_ptr<flashctl::MovieEngine> e = flashctl::CreateMovieEngine();
  std::string error;
  ASSERT_TRUE(e->Load(EmptyFrames(5), &error)) << error;
  e->Play();
  e->Advance();
  e->GotoFrame(3);
  EXPECT_EQ(e->CurrentFrame(), 3);
  e->Advance();  // the timeline plays on from there
  EXPECT_EQ(e->CurrentFrame(), 4);
  e->GotoFrame(99);  // kept within the movie
  EXPECT_EQ(e->CurrentFrame(), 4);
  e->GotoFrame(0);
  EXPECT_EQ(e->CurrentFrame(), 0);
}

// A property of our control as a host reaches it: a put, then a get, by dispatch identifier.
struct PropertyCase {
  DISPID id;
  // Picks the VARIANT member that is filled for the put and compared after the get; the field for
  // the other kind of value is ignored.
  VARTYPE type;
  long value;               // VT_I4 and VT_BOOL
  const wchar_t* text;      // VT_BSTR
  // Becomes part of the test's name, so it has to be unique within the suite and made of letters
  // and digits.
  const char* name;
};

class FlashControlProperty : public testing::TestWithParam<PropertyCase> {};

// Puts one value through the dispatch interface and reads the same identifier back. No real movie
// is needed: the Movie case merely checks that the text comes back unchanged.
TEST_P(FlashControlProperty, KeepsWhatThePutGave) {
  const PropertyCase& c = GetParam();
  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    HostForm form;
    form.HandleNeeded();
    VARIANT in;
    VariantInit(&in);
    in.vt = c.type;
    if (c.type == VT_BSTR) in.bstrVal = SysAllocString(c.text);
    else if (c.type == VT_BOOL) in.boolVal = c.value ? VARIANT_TRUE : VARIANT_FALSE;
    else in.lVal = c.value;
    form.flash->SetProperty(c.id, in);
    // Frees the string allocated for the put, which the caller of a property put still owns; for
    // the other types it just empties the variant.
    VariantClear(&in);
    VARIANT out;
    form.flash->GetProperty(c.id, &out);
    // The type is asserted before the value, because reading the union through the wrong member
    // would give a meaningless number or pointer.
    ASSERT_EQ(out.vt, c.type) << c.name;
    // A null BSTR stands for the empty string by convention, but std::wstring cannot be built from
    // a null pointer.
    if (c.type == VT_BSTR) EXPECT_EQ(std::wstring(out.bstrVal ? out.bstrVal : L""), c.text) << c.name;
    else if (c.type == VT_BOOL) EXPECT_EQ(out.boolVal, c.value ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
    else EXPECT_EQ(out.lVal, c.value) << c.name;
    VariantClear(&out);
  }
  CoUninitialize();
}

// The third value of each case applies to numbers and booleans and the fourth to strings; the one
// not used is 0 or null. For a boolean, 0 means that VARIANT_FALSE is put.
INSTANTIATE_TEST_SUITE_P(
    Properties, FlashControlProperty,
    testing::Values(PropertyCase{flashocx::kDispLoop, VT_BOOL, 0, nullptr, "LoopOff"},
                    PropertyCase{flashocx::kDispQuality, VT_I4, 0, nullptr, "QualityLow"},
                    PropertyCase{flashocx::kDispScaleMode, VT_I4, 2, nullptr, "ScaleModeExactFit"},
                    PropertyCase{flashocx::kDispBackgroundColor, VT_I4, 0x123456, nullptr, "BackgroundColor"},
                    PropertyCase{flashocx::kDispMovie, VT_BSTR, 0, L"C:\\no\\such.swf", "Movie"},
                    PropertyCase{flashocx::kDispWMode, VT_BSTR, 0, L"Opaque", "WMode"},
                    PropertyCase{flashocx::kDispMenu, VT_BOOL, 0, nullptr, "MenuOff"},
                    PropertyCase{flashocx::kDispPlaying, VT_BOOL, 0, nullptr, "NotPlaying"}),
    [](const testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

// Follows the frame number through three states: 0 before a movie is set, rising while the demo
// plays, and equal to the number put once playing has stopped.
TEST(FlashControl, FrameNumCountsTheFramesPlayedAndGoesWhereItIsPut) {
  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    HostForm form;
    form.HandleNeeded();
    const std::string movie = BuildDir() + "\\..\\native\\demo.swf";
    ASSERT_NE(GetFileAttributesA(movie.c_str()), INVALID_FILE_ATTRIBUTES) << movie;
    VARIANT frame;
    form.flash->GetProperty(flashocx::kDispFrameNum, &frame);
    ASSERT_EQ(frame.vt, VT_I4);
    EXPECT_EQ(frame.lVal, 0);
    form.flash->SetMovie(movie);
    form.flash->Play();
    // The demo has many frames: the number moves on as it plays.
    EXPECT_TRUE(PumpUntil(10000, [&] {
      // Each poll writes into the same variant, so the failure message prints the last frame
      // number seen.
      form.flash->GetProperty(flashocx::kDispFrameNum, &frame);
      return frame.vt == VT_I4 && frame.lVal >= 3;
    })) << frame.lVal;
    // Stopped, a put moves it to the frame named, where it stays.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_FALSE;
    // Playing is turned off before the frame is put. Were the movie still running, its number
    // could pass 42 between two polls and the wait would miss it.
    form.flash->SetProperty(flashocx::kDispPlaying, v);
    // The variant is reused without VariantClear, since neither a boolean nor an integer owns
    // memory.
    v.vt = VT_I4;
    v.lVal = 42;
    form.flash->SetProperty(flashocx::kDispFrameNum, v);
    EXPECT_TRUE(PumpUntil(10000, [&] {
      form.flash->GetProperty(flashocx::kDispFrameNum, &frame);
      return frame.vt == VT_I4 && frame.lVal == 42;
    })) << frame.lVal;
  }
  CoUninitialize();
}

// A still movie: one frame with a gradient square, a solid circle and an outlined star.
std::string StillMovie() {
  using namespace swfwriter;
  // SWF shapes and positions are measured in twips, 20 to the pixel, hence the factor of 20 on the
  // lengths here; the header's width and height are in pixels.
  TagStream t;
  t.SetBackground({30, 60, 90, 255});
  ShapeBuilder square;
  Matrix g;
  // A SWF gradient is defined over a square from -16384 to 16384, 32768 units wide. The scale of
  // 4000 / 32768 shrinks it to the square's 4000 twips, and the shift of 2000 moves its range from
  // -2000..2000 to 0..4000, so red starts at the left edge and blue ends at the right.
  g.a = g.d = 200.0 * 20 / 32768;
  g.tx = g.ty = 100 * 20;
  const int fill = square.AddFill(FillStyle::Linear(g, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}}));
  square.Rect(0, 0, 200 * 20, 200 * 20, fill);
  t.Tag(32, square.DefineShapeTag(1));
  ShapeBuilder circle;
  // An alpha of 200 lets what lies below show through, so the comparison also covers blending. The
  // circle spans x 160 to 280 and overlaps the square, which ends at 240, so it blends with both
  // the gradient and the background.
  const int solid = circle.AddFill(FillStyle::Solid({250, 220, 40, 200}));
  const int line = circle.AddLine({4 * 20, {255, 255, 255, 255}});
  circle.Circle(0, 0, 60 * 20, solid, line);
  t.Tag(32, circle.DefineShapeTag(2));
  // Each placement names the identifier its shape was defined with. The higher depth is drawn on
  // top, which puts the circle over the square.
  PlaceObject a;
  a.depth = 1;
  a.character = 1;
  a.has_matrix = true;
  a.matrix = Matrix::Translate(40 * 20, 30 * 20);
  t.Place(a);
  PlaceObject b;
  b.depth = 2;
  b.character = 2;
  b.has_matrix = true;
  // The circle's centre (220, 150) and radius 60 put the stage's centre (200, 150) inside it. The
  // tests below wait on that pixel, which does not have the background's colour before anything is
  // drawn.
  b.matrix = Matrix::Translate(220 * 20, 150 * 20);
  t.Place(b);
  t.ShowFrame();
  MovieHeader h;
  h.width_px = 400;
  h.height_px = 300;
  const Bytes bytes = WriteMovie(h, t);
  // Returned as a string so that the same bytes can be written to a file for the control and
  // parsed in memory for the reference picture.
  return std::string(bytes.begin(), bytes.end());
}

// How the host sets the drawing quality (nothing: the persisted block's "High"), and what the
// engine then draws with.
struct QualityCase {
  DISPID property;  // 0: not set
  // The value put when the name is null.
  int number;
  const wchar_t* name;
  // The quality given to the reference player, against which the control's picture is compared.
  flash::display::Player::Quality quality;
  const char* label;
};

class FlashControlQuality : public testing::TestWithParam<QualityCase> {};

// Draws the same movie twice: once straight into a buffer with a player set to the expected
// quality, and once through the control onto the screen. The two must agree in every pixel, so a
// difference in quality, scaling, position or colour order fails the test.
TEST_P(FlashControlQuality, ShowsExactlyTheFrameTheEngineDraws) {
  const QualityCase& c = GetParam();
  const std::string movie = StillMovie();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process identifier keeps test programs that run at the same time from writing the same
  // file.
  const std::string path = std::string(temp) + "flashctl-still-" + std::to_string(GetCurrentProcessId()) + ".swf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // control opens it.
  std::ofstream(path, std::ios::binary) << movie;

  // What the engine draws at the control's size.
  const int w = 400, h = 300;
  std::string why;
  std::shared_ptr<flash::swf::Movie> parsed =
      flash::swf::parseMovie(reinterpret_cast<const std::uint8_t*>(movie.data()), movie.size(), why);
  ASSERT_TRUE(parsed) << why;
  flash::display::Player player(parsed);
  player.setQuality(c.quality);
  player.start();
  flash::render::Renderer renderer;
  flash::render::PixelBuffer expected(w, h);
  player.render(renderer, expected.view());

  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    HostForm form;
    form.SetBounds(0, 0, w, h);
    form.HandleNeeded();
    // Kept above other windows, because the comparison reads the screen itself and anything lying
    // over the form would be captured with it.
    SetWindowPos(form.Handle(), HWND_TOPMOST, 0, 0, w, h, SWP_SHOWWINDOW);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    if (c.property) {
      VARIANT v;
      VariantInit(&v);
      if (c.name) {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(c.name);
      } else {
        v.vt = VT_I4;
        v.lVal = c.number;
      }
      form.flash->SetProperty(c.property, v);
      VariantClear(&v);
    }
    form.flash->SetMovie(path);
    form.flash->Play();
    // Engine pixels hold red in bits 16 to 23 while a COLORREF holds it in the lowest byte, so the
    // channels are taken apart and packed again: 0x1E3C5A becomes RGB(30, 60, 90).
    const flash::render::Pixel centre = expected.view().at(w / 2, h / 2);
    const COLORREF want = RGB((centre >> 16) & 255, (centre >> 8) & 255, centre & 255);
    ASSERT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, w / 2, h / 2) == want; }))
        << std::hex << PixelOf(control, w / 2, h / 2) << " wanted " << want;

    // The screen under the control, as a screenshot would take it.
    RECT r;
    GetWindowRect(control, &r);
    // The loops below index both pictures with w and h, so a control of another size must stop the
    // test here.
    ASSERT_EQ(r.right - r.left, w);
    ASSERT_EQ(r.bottom - r.top, h);
    const std::vector<std::uint32_t> shot = ScreenPixels(r);
    // Differences are counted and reported once; an expectation for each pixel could print up to
    // 120000 failures.
    int different = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (shot[static_cast<std::size_t>(y) * w + x] != (expected.view().at(x, y) & 0xFFFFFF)) ++different;
    EXPECT_EQ(different, 0) << "pixels that differ from the engine's frame";
  }
  CoUninitialize();
  // Deleted after the scope above has destroyed the control that was given this path.
  DeleteFileA(path.c_str());
}

using Q = flash::display::Player::Quality;
// Covers the three ways a quality is set: left as persisted, by number, and by name through a
// second property, where the lower-case text must be understood too.
INSTANTIATE_TEST_SUITE_P(
    Qualities, FlashControlQuality,
    testing::Values(QualityCase{0, 0, nullptr, Q::High, "AsPersisted"},
                    QualityCase{flashocx::kDispQuality, 0, nullptr, Q::Low, "Low"},
                    QualityCase{flashocx::kDispQuality, 4, nullptr, Q::Medium, "Medium"},
                    QualityCase{flashocx::kDispQuality, 5, nullptr, Q::Best, "Best"},
                    QualityCase{flashocx::kDispQuality2, 0, L"low", Q::Low, "LowByName"}),
    [](const testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.label); });

// Watches the pixel at (5, 5), which the shapes leave free since the square starts at (40, 30).
// The colour is replaced by number, handed back to the movie, then replaced by text, each time
// while the movie is already showing.
TEST(FlashControl, ABackgroundColourTakesThePlaceOfTheMovies) {
  const std::string movie = StillMovie();  // dark blue background; nothing at the top-left corner
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "flashctl-bg-" + std::to_string(GetCurrentProcessId()) + ".swf";
  std::ofstream(path, std::ios::binary) << movie;
  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    HostForm form;
    form.HandleNeeded();
    SetWindowPos(form.Handle(), HWND_TOPMOST, 0, 0, 400, 300, SWP_SHOWWINDOW);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    form.flash->SetMovie(path);
    form.flash->Play();
    EXPECT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, 5, 5) == RGB(30, 60, 90); }))
        << std::hex << PixelOf(control, 5, 5);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    // The property holds red in its highest colour byte, unlike a COLORREF, so this value must
    // appear as RGB(0x12, 0x34, 0x56).
    v.lVal = 0x123456;
    form.flash->SetProperty(flashocx::kDispBackgroundColor, v);
    EXPECT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, 5, 5) == RGB(0x12, 0x34, 0x56); }))
        << std::hex << PixelOf(control, 5, 5);
    v.lVal = -1;  // the movie's own again
    form.flash->SetProperty(flashocx::kDispBackgroundColor, v);
    EXPECT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, 5, 5) == RGB(30, 60, 90); }))
        << std::hex << PixelOf(control, 5, 5);
    // The same by name, as BGColor text.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"#FF8000");
    form.flash->SetProperty(flashocx::kDispBGColor, text);
    VariantClear(&text);
    EXPECT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, 5, 5) == RGB(0xFF, 0x80, 0x00); }))
        << std::hex << PixelOf(control, 5, 5);
  }
  CoUninitialize();
  DeleteFileA(path.c_str());
}

// The scale modes that do not fit the whole stage into the window: the stage drawn at a size of
// its own, centred, cut off at the window's edges, the margins in the movie's background.
struct ScaleCase {
  int mode;              // the ScaleMode property
  int stage_w, stage_h;  // the size the stage is drawn at
  const char* name;
};

class FlashControlScale : public testing::TestWithParam<ScaleCase> {};

// Draws the stage alone at the size the mode should give it, then works out each window pixel from
// that picture by a shift, and compares the result with the screen.
TEST_P(FlashControlScale, PlacesTheStageAsItsModeSays) {
  const ScaleCase& c = GetParam();
  const std::string movie = StillMovie();  // a 400 by 300 stage
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "flashctl-scale-" + std::to_string(GetCurrentProcessId()) + ".swf";
  std::ofstream(path, std::ios::binary) << movie;
  std::string why;
  std::shared_ptr<flash::swf::Movie> parsed =
      flash::swf::parseMovie(reinterpret_cast<const std::uint8_t*>(movie.data()), movie.size(), why);
  ASSERT_TRUE(parsed) << why;
  flash::display::Player player(parsed);
  player.start();
  flash::render::Renderer renderer;
  flash::render::PixelBuffer stage(c.stage_w, c.stage_h);
  player.render(renderer, stage.view());

  const int w = 500, h = 260;  // wider and lower than the stage
  // A negative offset means that the stage is cut off. NoScale gives x0 = 50 and y0 = -20: margins
  // of 50 at the sides, and 20 rows lost at the top and at the bottom. NoBorder gives x0 = 0 and
  // y0 = -115 / 2 = -57, since integer division rounds towards zero, so the window's first row is
  // the stage's row 57.
  const int x0 = (w - c.stage_w) / 2, y0 = (h - c.stage_h) / 2;
  // Maps a window position back to the stage; whatever falls outside it is margin and takes the
  // movie's background.
  auto expected = [&](int x, int y) -> std::uint32_t {
    const int sx = x - x0, sy = y - y0;
    if (sx < 0 || sy < 0 || sx >= c.stage_w || sy >= c.stage_h) return 0x1E3C5A;  // the still movie's
    return stage.view().at(sx, sy) & 0xFFFFFF;
  };

  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    HostForm form;
    form.HandleNeeded();
    SetWindowPos(form.Handle(), HWND_TOPMOST, 0, 0, w, h, SWP_SHOWWINDOW);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = c.mode;
    form.flash->SetProperty(flashocx::kDispScaleMode, v);
    form.flash->SetMovie(path);
    form.flash->Play();
    // The window's centre (250, 130) falls on (200, 150) of the unscaled stage, inside the circle,
    // so the wait cannot be met by the plain background.
    const std::uint32_t centre = expected(w / 2, h / 2);
    const COLORREF want = RGB((centre >> 16) & 255, (centre >> 8) & 255, centre & 255);
    ASSERT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, w / 2, h / 2) == want; }))
        << std::hex << PixelOf(control, w / 2, h / 2) << " wanted " << want;
    RECT r;
    GetWindowRect(control, &r);
    ASSERT_EQ(r.right - r.left, w);
    ASSERT_EQ(r.bottom - r.top, h);
    const std::vector<std::uint32_t> shot = ScreenPixels(r);
    int different = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (shot[static_cast<std::size_t>(y) * w + x] != expected(x, y)) ++different;
    EXPECT_EQ(different, 0) << c.name;
  }
  CoUninitialize();
  DeleteFileA(path.c_str());
}

// NoBorder takes the larger of the two ratios, 500 / 400 = 1.25 over 260 / 300 = 0.87, so the
// stage becomes 300 * 1.25 = 375 high and overflows the window vertically.
INSTANTIATE_TEST_SUITE_P(Modes, FlashControlScale,
                         testing::Values(ScaleCase{3, 400, 300, "NoScale"},
                                         // Scaled by 500 / 400 to cover the window's width.
                                         ScaleCase{1, 500, 375, "NoBorder"}),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// Checks chosen points on both sides of the square's edges instead of every pixel, since the two
// axes are scaled by different factors here.
TEST(FlashControl, ExactFitStretchesTheWholeStageOverTheWindow) {
  const std::string movie = StillMovie();  // a 400 by 300 stage; a square from (40, 30) to (240, 230)
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "flashctl-exact-" + std::to_string(GetCurrentProcessId()) + ".swf";
  std::ofstream(path, std::ios::binary) << movie;
  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    const int w = 500, h = 260;  // 1.25 times wider, 0.8667 times as high
    HostForm form;
    form.HandleNeeded();
    SetWindowPos(form.Handle(), HWND_TOPMOST, 0, 0, w, h, SWP_SHOWWINDOW);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 2;
    form.flash->SetProperty(flashocx::kDispScaleMode, v);
    form.flash->SetMovie(path);
    form.flash->Play();
    const COLORREF background = RGB(30, 60, 90);
    // The square's left edge lies at 50 and its top at 26: inside it at (55, 100) and
    // (150, 30), the background just outside at (45, 100) and (150, 22). ShowAll would put the
    // square's left edge at 111.
    ASSERT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, 0, 0) == background; }))
        << std::hex << PixelOf(control, 0, 0);
    // This point tells the modes apart. Fitted with its proportions kept, the square would start
    // at 111, and unscaled but centred it would start at 90; either way x = 55 would show
    // background.
    EXPECT_NE(PixelOf(control, 55, 100), background);
    EXPECT_NE(PixelOf(control, 150, 30), background);
    EXPECT_EQ(PixelOf(control, 45, 100), background);
    // Above the stretched square's top edge at 26. Scaled by 1.25 both ways and centred, the
    // square would begin above the window and cover this point.
    EXPECT_EQ(PixelOf(control, 150, 22), background);
    // No margins: the stage's background reaches every edge.
    for (POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
      EXPECT_EQ(PixelOf(control, p.x, p.y), background) << p.x << "," << p.y;
  }
  CoUninitialize();
  DeleteFileA(path.c_str());
}

// ---- a corpus movie against the headless player ----------------------------------------------

// A movie of the shared corpus beside the repository (the build folder is build/TREE in it).
std::string CorpusMovie(const char* name) {
  // The name may contain forward slashes, as in "visual/simple_shapes/overlaps"; the loop below
  // turns them into backslashes so that the whole path has one form.
  std::string path = BuildDir() + "\\..\\..\\..\\shared\\corpus\\" + name + "\\test.swf";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Runs a program with `arguments` and waits for its exit code; false when it did not end.
bool RunAndWait(const std::string& exe, const std::string& arguments, DWORD* exit_code) {
  // The program's path is quoted because it may contain spaces. CreateProcess takes the command
  // line as a writable buffer, hence a local string that is not const.
  std::string line = "\"" + exe + "\" " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  // Waits at most two minutes. After a timeout the exit code reads as STILL_ACTIVE, so the
  // returned value has to be checked before the code is used.
  const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  GetExitCodeProcess(pi.hProcess, exit_code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ended;
}

struct CorpusCase {
  const char* movie;
  int width, height;  // the control's size, and the snapshot's
  const char* name;
};

class FlashControlCorpus : public testing::TestWithParam<CorpusCase> {};

// Takes a picture from two programs: swfplay writes frame 1 to a PNG at the control's size, and
// the control shows the same movie on the screen. Both are brought to 0x00RRGGBB and compared
// pixel by pixel.
TEST_P(FlashControlCorpus, ShowsTheFrameWhereSwfplaySnapshotsIt) {
  const CorpusCase& c = GetParam();
  const std::string movie = CorpusMovie(c.movie);
  ASSERT_NE(GetFileAttributesA(movie.c_str()), INVALID_FILE_ATTRIBUTES) << movie;

  // swfplay's snapshot of frame 1 at the control's size.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string png = std::string(temp) + "flashctl-corpus-" + std::to_string(GetCurrentProcessId()) + ".png";
  // Removes a file left under the same name, so that the picture loaded below can only be one this
  // run wrote.
  DeleteFileA(png.c_str());
  // Starts at a value other than 0, so that a code which was never filled in cannot pass for
  // success.
  DWORD code = 99;
  ASSERT_TRUE(RunAndWait(BuildDir() + "\\swfplay.exe",
                         "\"" + movie + "\" --frames 1 --snapshot \"1=" + png + "\" --size " + std::to_string(c.width) +
                             "x" + std::to_string(c.height),
                         &code));
  ASSERT_EQ(code, 0u);
  int pw = 0, ph = 0, channels = 0;
  // Asks for four channels whatever the file holds, which is what makes the steps of 4 * i below
  // right; the file's own count goes to the variable that is not used further.
  unsigned char* rgba = stbi_load(png.c_str(), &pw, &ph, &channels, 4);
  DeleteFileA(png.c_str());
  ASSERT_NE(rgba, nullptr) << png;
  // The snapshot must have the requested size, as its pixels are later matched to the screen's by
  // plain index.
  ASSERT_EQ(pw, c.width);
  ASSERT_EQ(ph, c.height);
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(pw) * ph);
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<std::uint32_t>(rgba[4 * i]) << 16 | static_cast<std::uint32_t>(rgba[4 * i + 1]) << 8 |
                  rgba[4 * i + 2];
  stbi_image_free(rgba);

  CoInitialize(nullptr);
  IClassFactory* factory = flashctl::NewFlashControlFactory();
  forms::RegisterFallbackClass(flashocx::kClassId, factory);
  factory->Release();
  {
    // The form away from the screen's corner, so that a frame drawn at the wrong place shows.
    constexpr int kLeft = 37, kTop = 23;
    HostForm form;
    form.HandleNeeded();
    SetWindowPos(form.Handle(), HWND_TOPMOST, kLeft, kTop, c.width, c.height, SWP_SHOWWINDOW);
    HWND control = form.flash->Handle();
    ASSERT_NE(control, nullptr);
    form.flash->SetMovie(movie);
    form.flash->Play();
    RECT r;
    // Waits until the form and the control inside it have reached their place and size. The last
    // rectangle read stays in r and later tells ScreenPixels where to look.
    ASSERT_TRUE(PumpUntil(10000, [&] {
      GetWindowRect(control, &r);
      return r.left == kLeft && r.top == kTop && r.right - r.left == c.width && r.bottom - r.top == c.height;
    })) << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
    // Drawn once the centre shows what the snapshot has there.
    const std::uint32_t centre = expected[static_cast<std::size_t>(c.height / 2) * c.width + c.width / 2];
    const COLORREF want = RGB((centre >> 16) & 255, (centre >> 8) & 255, centre & 255);
    ASSERT_TRUE(PumpUntil(10000, [&] { return PixelOf(control, c.width / 2, c.height / 2) == want; }))
        << std::hex << PixelOf(control, c.width / 2, c.height / 2) << " wanted " << want;

    const std::vector<std::uint32_t> shot = ScreenPixels(r);
    int different = 0, first = -1;
    for (std::size_t i = 0; i < shot.size(); ++i)
      if (shot[i] != expected[i]) {
        // Keeps the index of the first difference, which the message turns into a position: at a
        // width of 600, index 1210 is column 10 of row 2.
        if (first < 0) first = static_cast<int>(i);
        ++different;
      }
    EXPECT_EQ(different, 0) << "pixels unlike the snapshot's, the first at " << first % c.width << ","
                            << first / c.width;
  }
  CoUninitialize();
}

// The same movie runs at two sizes. In the 520 by 360 case the margins are compared too, because
// swfplay receives the same size and draws them into its snapshot.
INSTANTIATE_TEST_SUITE_P(
    Movies, FlashControlCorpus,
    testing::Values(CorpusCase{"visual/gradient_issue_9892", 600, 600, "AtTheStageSize"},
                    // Another shape than the stage's: the stage fits inside, centred, with margins.
                    CorpusCase{"visual/gradient_issue_9892", 520, 360, "Letterboxed"},
                    // Anti-aliased edges: a frame drawn at another quality or place differs.
                    CorpusCase{"visual/simple_shapes/overlaps", 550, 400, "Overlaps"}),
    [](const testing::TestParamInfo<CorpusCase>& info) { return std::string(info.param.name); });

}  // namespace
