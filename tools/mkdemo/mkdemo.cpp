// mkdemo: writes the demo movie, a colourful animation made with our SWF writer, used by the
// README's run command and by tests.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "swf_writer.h"

using namespace swfwriter;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 640, kHeight = 480, kFrames = 180, kBalls = 12;

// Character ids, by which the placements refer to the definitions. The petal is used only inside
// the flower.
enum : std::uint16_t { kSun = 1, kStar = 2, kBall = 3, kStripe = 4, kFlower = 5, kPetal = 6 };

// Turns and scales about the shape's own origin, then moves it to a place given in pixels. The
// translation is in twips, 20 to a pixel, so an x of 320 becomes 6400.
Matrix RotateScale(double angle, double scale, double x_px, double y_px) {
  Matrix m;
  m.a = scale * std::cos(angle);
  m.b = scale * std::sin(angle);
  m.c = -scale * std::sin(angle);
  m.d = scale * std::cos(angle);
  m.tx = static_cast<std::int32_t>(std::lround(x_px * 20));
  m.ty = static_cast<std::int32_t>(std::lround(y_px * 20));
  return m;
}

Bytes Sun() {
  ShapeBuilder s;
  Matrix g;
  g.a = g.d = 100.0 * 20 / 16384;  // gradient square to a radius of 100 pixels
  // The last stop has alpha 0, so the sun fades out towards the edge of its circle.
  const int fill = s.AddFill(FillStyle::Radial(g, {{0, {255, 250, 200, 255}},
                                                   {120, {255, 190, 40, 255}},
                                                   {255, {230, 60, 20, 0}}}));
  s.Circle(0, 0, 100 * 20, fill);
  return s.DefineShapeTag(kSun);
}

Bytes Star() {
  ShapeBuilder s;
  Matrix g;
  // The ramp reaches 140 pixels to each side, but the star only 70, so just the middle half of the
  // colours is seen.
  g.a = g.d = 140.0 * 20 / 16384;
  const int fill = s.AddFill(FillStyle::Linear(g, {{0, {80, 200, 255, 255}},
                                                   {128, {200, 80, 255, 255}},
                                                   {255, {255, 80, 140, 255}}}));
  const int line = s.AddLine({3 * 20, {255, 255, 255, 200}});
  s.SetStyles(0, fill, line);
  // Corners alternate between radius 70 and 28 in steps of 36 degrees, beginning at the top. The
  // eleventh point, i = 10, falls on the first again and closes the outline.
  for (int i = 0; i <= 10; ++i) {
    const double r = (i % 2 ? 28 : 70) * 20.0, a = -kPi / 2 + i * kPi / 5;
    const auto x = static_cast<std::int32_t>(std::lround(r * std::cos(a)));
    const auto y = static_cast<std::int32_t>(std::lround(r * std::sin(a)));
    if (i == 0) s.MoveTo(x, y); else s.LineTo(x, y);
  }
  return s.DefineShapeTag(kStar);
}

Bytes Ball() {
  ShapeBuilder s;
  Matrix g;
  g.a = g.d = 18.0 * 20 / 16384;
  // Moves the bright centre 6 pixels left and up, which makes the flat circle look like a lit
  // ball.
  g.tx = -6 * 20;
  g.ty = -6 * 20;
  const int fill = s.AddFill(FillStyle::Radial(g, {{0, {255, 255, 255, 255}}, {255, {40, 120, 255, 255}}}));
  s.Circle(0, 0, 14 * 20, fill);
  return s.DefineShapeTag(kBall);
}

Bytes Stripe() {
  ShapeBuilder s;
  Matrix g;
  // The gradient square is 32768 units wide and is stretched over the stage's 12800 twips. As it
  // is centred on its origin, it is moved right by half of that, 6400.
  g.a = kWidth * 20.0 / 32768;
  g.tx = kWidth * 10;
  FillStyle f = FillStyle::Linear(g, {{0, {20, 10, 60, 255}}, {128, {30, 60, 120, 255}}, {255, {20, 10, 60, 255}}});
  const int fill = s.AddFill(f);
  s.Rect(0, 0, kWidth * 20, kHeight * 20, fill);
  return s.DefineShapeTag(kStripe);
}

// Two curves run from the origin to a tip 60 pixels to the right and back. The shape starts at the
// origin so that turning it swings the petal around the flower's centre.
Bytes Petal() {
  ShapeBuilder s;
  const int fill = s.AddFill(FillStyle::Solid({255, 120, 200, 170}));
  s.SetStyles(0, fill, 0);
  s.MoveTo(0, 0);
  s.CurveTo(30 * 20, -12 * 20, 60 * 20, 0);
  s.CurveTo(30 * 20, 12 * 20, 0, 0);
  return s.DefineShapeTag(kPetal);
}

TagStream Flower() {
  TagStream t;
  for (int i = 0; i < 6; ++i) {
    PlaceObject p;
    // A depth holds one character at a time, so each petal needs its own, 1 to 6.
    p.depth = static_cast<std::uint16_t>(i + 1);
    p.character = kPetal;
    p.has_matrix = true;
    p.matrix = RotateScale(i * kPi / 3, 1, 0, 0);
    t.Place(p);
  }
  t.ShowFrame();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mkdemo OUT.swf\n";
    return 2;
  }
  TagStream t;
  t.SetBackground({10, 8, 30, 255});
  // Definitions come before the first frame that places them, and the petal before the sprite
  // built from it.
  t.Tag(32, Stripe());
  t.Tag(32, Sun());
  t.Tag(32, Star());
  t.Tag(32, Ball());
  t.Tag(32, Petal());
  t.DefineSprite(kFlower, Flower());

  for (int f = 0; f < kFrames; ++f) {
    // One full turn over the movie. The motions below use whole multiples of phase, so frame 180
    // would equal frame 0 and the loop has no jump. Keep the factors whole when changing them.
    const double phase = 2 * kPi * f / kFrames;
    const bool first = f == 0;
    PlaceObject bg;
    bg.depth = 1;
    // The first frame places the character. Later frames give -1 with move set, which changes what
    // already stands at that depth.
    bg.character = first ? kStripe : -1;
    bg.move = !first;
    bg.has_matrix = true;
    bg.matrix = Matrix::Translate(static_cast<std::int32_t>(std::lround(std::sin(phase) * 60 * 20)), 0);
    if (first) t.Place(bg); else t.Place(bg);

    PlaceObject sun;
    sun.depth = 2;
    sun.character = first ? kSun : -1;
    sun.move = !first;
    sun.has_matrix = true;
    // The sun pulses between 0.75 and 1.25 of its size, three times in a loop.
    sun.matrix = RotateScale(0, 1.0 + 0.25 * std::sin(3 * phase), kWidth / 2.0, kHeight / 2.0);
    t.Place(sun);

    for (int i = 0; i < kBalls; ++i) {
      // The balls stand 30 degrees apart and go round twice in a loop. Their radius swings between
      // 140 and 200 pixels, and the factor 0.8 below flattens the circle to an ellipse.
      const double a = phase * 2 + i * 2 * kPi / kBalls;
      const double r = 170 + 30 * std::sin(phase * 4 + i);
      PlaceObject b;
      b.depth = static_cast<std::uint16_t>(10 + i);
      b.character = first ? kBall : -1;
      b.move = !first;
      b.has_matrix = true;
      b.matrix = RotateScale(0, 1, kWidth / 2.0 + r * std::cos(a), kHeight / 2.0 + r * 0.8 * std::sin(a));
      b.has_color = true;
      // A hue that turns with the ball's place on the circle.
      const double h = a;
      // The multipliers stay within 1 to 255, and the three channels are a third of a turn apart.
      // At h = 0 red is 255 while green and blue are about 64.
      b.color.mul_r = static_cast<std::int16_t>(128 + 127 * std::cos(h));
      b.color.mul_g = static_cast<std::int16_t>(128 + 127 * std::cos(h + 2 * kPi / 3));
      b.color.mul_b = static_cast<std::int16_t>(128 + 127 * std::cos(h + 4 * kPi / 3));
      b.color.add_r = b.color.add_g = b.color.add_b = 40;
      t.Place(b);
    }

    PlaceObject star;
    star.depth = 30;
    star.character = first ? kStar : -1;
    star.move = !first;
    star.has_matrix = true;
    star.matrix = RotateScale(phase, 1, kWidth / 2.0, kHeight / 2.0);
    t.Place(star);

    for (int k = 0; k < 2; ++k) {
      PlaceObject fl;
      // Depths give the stacking order: stripe 1, sun 2, balls 10 to 21, star 30, flowers 40 and
      // 41 on top.
      fl.depth = static_cast<std::uint16_t>(40 + k);
      fl.character = first ? kFlower : -1;
      fl.move = !first;
      fl.has_matrix = true;
      fl.matrix = RotateScale((k ? -2 : 2) * phase, 1.2, k ? 540 : 100, k ? 380 : 100);
      t.Place(fl);
    }
    t.ShowFrame();
  }
  t.End();

  MovieHeader h;
  h.version = 6;
  h.width_px = kWidth;
  h.height_px = kHeight;
  // 180 frames at this rate make a loop of six seconds.
  h.frame_rate = 30;
  h.compressed = true;
  const Bytes movie = WriteMovie(h, t);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  // Also catches a file that could not be opened, as the stream then stays in its failed state.
  if (!out) {
    std::cerr << "mkdemo: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
