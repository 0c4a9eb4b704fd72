// How fast the player ends on input, whatever the movie does: starts the real screensaver
// under Wine again and again, presses a key once it is showing, and times the process's end.
//
// usage: responsiveness_bench.exe [RUNS]     (run it with scripts/wine-run)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "swf_writer.h"

namespace {

// A movie whose every frame is heavy to draw: a thousand large translucent gradient circles,
// moving each frame so that nothing can be reused.
std::string HeavyMovie() {
  using namespace swfwriter;
  TagStream t;
  t.SetBackground({0, 0, 0, 255});
  ShapeBuilder s;
  Matrix g;
  g.a = g.d = 300.0 * 20 / 16384;
  const int fill = s.AddFill(FillStyle::Radial(g, {{0, {255, 255, 255, 160}}, {255, {40, 80, 255, 60}}}));
  s.Circle(0, 0, 300 * 20, fill, s.AddLine({40, {255, 255, 255, 128}}));
  t.Tag(32, s.DefineShapeTag(1));
  const int kCircles = 1000, kFrames = 60;
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < kCircles; ++i) {
      PlaceObject p;
      p.depth = static_cast<std::uint16_t>(i + 1);
      p.character = f == 0 ? 1 : -1;
      p.move = f != 0;
      p.has_matrix = true;
      p.matrix = Matrix::Translate(static_cast<std::int32_t>(((i * 37 + f * 13) % 800) * 20),
                                   static_cast<std::int32_t>(((i * 53 + f * 7) % 600) * 20));
      t.Place(p);
    }
    t.ShowFrame();
  }
  MovieHeader h;
  h.width_px = 800;
  h.height_px = 600;
  h.frame_rate = 30;
  h.compressed = true;
  const Bytes b = WriteMovie(h, t);
  return std::string(b.begin(), b.end());
}

// A movie whose every frame runs a script that never ends: a jump back onto itself, which only
// the script engine's budget stops.
std::string RunawayMovie() {
  using namespace swfwriter;
  TagStream t;
  t.SetBackground({40, 0, 0, 255});
  t.DoAction({0x99, 0x02, 0x00, 0xFB, 0xFF});  // ActionJump -5: to itself
  t.ShowFrame();
  t.DoAction({0x99, 0x02, 0x00, 0xFB, 0xFF});
  t.ShowFrame();
  MovieHeader h;
  h.width_px = 400;
  h.height_px = 300;
  const Bytes b = WriteMovie(h, t);
  return std::string(b.begin(), b.end());
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void Measure(const char* name, const std::string& movie, int runs) {
  const std::string scr = e2e::TempFolder() + "respond-bench.scr";
  e2e::MakeScreensaver(scr, movie, name, "{3D4E5F60-7182-4394-A5B6-C7D8E9FA0B1C}");
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    e2e::Process p(scr, "/s");
    if (!e2e::WaitForFullScreenPlayer(p.Id(), 30000)) {
      std::printf("%s: run %d: the player did not show\n", name, i);
      continue;
    }
    Sleep(300);  // let it play a few frames: the key comes while the movie is busy
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    e2e::SendKey(VK_SPACE, true);
    if (!p.WaitForExit(30000, nullptr)) {
      std::printf("%s: run %d: did not end\n", name, i);
      continue;
    }
    QueryPerformanceCounter(&t1);
    e2e::SendKey(VK_SPACE, false);
    ms.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart));
  }
  std::printf("{\"movie\": \"%s\", \"runs\": %zu, \"input_to_exit_ms_p50\": %.1f, \"p99\": %.1f, \"max\": %.1f}\n", name,
              ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
  e2e::DeleteIfExists(scr);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string demo = e2e::DemoMovie();
  if (demo.empty()) {
    std::printf("build the native tree first: its demo.swf is the first movie measured\n");
    return 1;
  }
  Measure("demo", demo, runs);
  Measure("heavy", HeavyMovie(), runs);
  Measure("runaway script", RunawayMovie(), runs);
  return 0;
}
