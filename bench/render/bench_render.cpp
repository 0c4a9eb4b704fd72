// Prints the median milliseconds per frame, at 1920 x 1080, of a full-frame clear and of
// synthetic scenes, and each scene's cost relative to the clear; beside it the median processor
// time per frame (std::clock: on a loaded machine it moves less than the wall clock does).
//   bench_render [--frames N] [--png DIR] [--only K] [--no-cache]
// --png writes each scene's last frame, to look at; --only runs the clear and scene K;
// --no-cache turns the coverage cache off (every scene but the typical frame is static, so
// with the cache on they measure redrawing unchanged shapes).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "render/stage.h"

using namespace flash::render;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// Shape coordinates, line widths and fill matrices are in twentieths of a pixel, so 960 px is
// written as 19200. Helpers that take pixels multiply by this, and px() undoes it when drawing.
constexpr double kTw = 20;

// Deterministic pseudo-random numbers (no library dependence).
struct Rng {
    // The fixed seed gives each run the same scenes. All the scene data comes from one sequence,
    // so an added, removed or moved draw changes every shape built after it, and timings from
    // before and after no longer compare.
    uint32_t s = 12345;
    double next() {
        // The unsigned product wraps modulo 2^32, which the generator depends on.
        s = s * 1664525u + 1013904223u;
        // Keeps the upper 24 bits and divides by 2^24, so the result is at least 0 and always
        // below 1. byte() needs that bound: 256 times the result never reaches 256.
        return (s >> 8) / 16777216.0;
    }
    double range(double a, double b) { return a + (b - a) * next(); }
    uint8_t byte() { return static_cast<uint8_t>(next() * 256); }
};

// A circle as 8 quadratic edges (the way authoring tools store circles), centre and radius in px.
void addCircle(ShapeGeometry& g, double cx, double cy, double r, uint16_t fill0, uint16_t fill1, uint16_t line) {
    const double k = 0.41421356237;  // tan(22.5 deg)
    const double dirs[8][2] = {{1, 0}, {0.70710678, 0.70710678}, {0, 1}, {-0.70710678, 0.70710678},
                               {-1, 0}, {-0.70710678, -0.70710678}, {0, -1}, {0.70710678, -0.70710678}};
    // Each pass adds the arc from direction i to the next, and the modulo joins the eighth arc to
    // the first.
    for (int i = 0; i < 8; ++i) {
        const double* a = dirs[i];
        const double* b = dirs[(i + 1) % 8];
        // Control point: the tangents' intersection, at r / cos(22.5) along the bisector.
        double mx = a[0] + b[0], my = a[1] + b[1];
        // The sum of two unit vectors points along their bisector; dividing by its length leaves
        // the direction alone.
        double ml = std::sqrt(mx * mx + my * my);
        // sqrt(1 + tan²) equals 1 / cos, so a radius of 100 puts the control points about 108.24
        // from the centre.
        double cr = r * std::sqrt(1 + k * k);
        g.edges.push_back(Edge::curve((cx + a[0] * r) * kTw, (cy + a[1] * r) * kTw, (cx + mx / ml * cr) * kTw,
                                      (cy + my / ml * cr) * kTw, (cx + b[0] * r) * kTw, (cy + b[1] * r) * kTw, fill0,
                                      fill1, line));
    }
}

void addRect(ShapeGeometry& g, double x0, double y0, double x1, double y1, uint16_t f0, uint16_t f1, uint16_t l = 0) {
    // The corners run clockwise on screen, where y grows downwards, as do the arcs of addCircle.
    // With this direction f1 is the fill inside and f0 the one outside; reversing the order would
    // swap them.
    double p[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i)
        g.edges.push_back(Edge::straight(p[i][0] * kTw, p[i][1] * kTw, p[(i + 1) % 4][0] * kTw, p[(i + 1) % 4][1] * kTw,
                                         f0, f1, l));
}

// Takes nine numbers from rng for three opaque colours, whatever the kind.
FillStyle gradient(PaintKind kind, double cx, double cy, double size, Rng& rng) {
    FillStyle f;
    f.kind = kind;
    f.gradient.stops = {{0, {rng.byte(), rng.byte(), rng.byte(), 255}},
                        {128, {rng.byte(), rng.byte(), rng.byte(), 255}},
                        {255, {rng.byte(), rng.byte(), rng.byte(), 255}}};
    // Set for all kinds, though only a focal gradient has a use for it.
    f.gradient.focalPoint = 0.6;
    // A gradient is defined on a square 32768 units wide, centred on the origin. A size of 1920 px
    // gives 38400 / 32768 = 1.171875.
    double s = size * kTw / 32768;
    // The factors 0.9 and 0.3 turn the gradient by about 18 degrees and shrink it to about 0.95 of
    // its size, so colour bands do not line up with pixel rows.
    f.matrix = {s * 0.9, s * 0.3, -s * 0.3, s * 0.9, cx * kTw, cy * kTw};
    return f;
}

// draw has to call begin itself; the measuring loop calls end after it.
struct Scene {
    std::string name;
    std::function<void(Renderer&, int frame)> draw;
};

// Goes leftmost in each product, so it is applied last, after the moves and scales in shape units.
Matrix px() { return Matrix::scale(1 / kTw, 1 / kTw); }

}  // namespace

int main(int argc, char** argv) {
    int frames = 40;
    std::string pngDir;
    int only = -1;
    bool noCache = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-cache")) noCache = true;
        // At least one frame, since the median and the minimum are read from the lists without a
        // check for empty ones.
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) pngDir = argv[++i];
    }
    PixelBuffer buffer(kWidth, kHeight);
    Renderer renderer;
    if (noCache) renderer.setCoverageCacheBytes(0);
    Rng rng;

    // --- scene data, built once ---
    // A typical animation frame: gradient sky, ground, 40 shapes of a few hundred pixels with
    // outlines, a bitmap, a masked group.
    ShapeGeometry sky;
    sky.fills.push_back(gradient(PaintKind::LinearGradient, 960, 540, 1920, rng));
    // Replaces the tilted matrix with a quarter turn, so the colours change vertically. The half
    // width of 16384 times 1080 * 20 / 32768 is 10800 units, or 540 px each side of the middle:
    // exactly the frame's height.
    sky.fills[0].matrix = {0, 1080 * kTw / 32768, -1080 * kTw / 32768, 0, 960 * kTw, 540 * kTw};
    // Fill and line numbers on edges count from 1; 0 means none.
    addRect(sky, 0, 0, 1920, 1080, 0, 1);
    ShapeGeometry ground;
    ground.fills.push_back(FillStyle::solid({40, 140, 40, 255}));
    ground.fills.push_back(FillStyle::solid({90, 60, 20, 255}));
    // The four edges form a closed outline, clockwise like addRect: the curved top, the right
    // side, the bottom and the left side back to the start.
    ground.edges.push_back(Edge::curve(0, 800 * kTw, 960 * kTw, 600 * kTw, 1920 * kTw, 820 * kTw, 0, 1, 0));
    ground.edges.push_back(Edge::straight(1920 * kTw, 820 * kTw, 1920 * kTw, 1080 * kTw, 0, 1, 0));
    ground.edges.push_back(Edge::straight(1920 * kTw, 1080 * kTw, 0, 1080 * kTw, 0, 1, 0));
    ground.edges.push_back(Edge::straight(0, 1080 * kTw, 0, 800 * kTw, 0, 1, 0));
    addCircle(ground, 400, 950, 60, 1, 2, 0);  // a second fill inside the first
    std::vector<ShapeGeometry> actors;
    for (int i = 0; i < 40; ++i) {
        ShapeGeometry g;
        // Every third actor is translucent (alpha 180). Every fifth then swaps this fill for an
        // opaque gradient, so actors 0, 15 and 30 end up opaque after all.
        g.fills.push_back(FillStyle::solid({rng.byte(), rng.byte(), rng.byte(), i % 3 ? uint8_t(255) : uint8_t(180)}));
        if (i % 5 == 0) g.fills[0] = gradient(PaintKind::RadialGradient, 0, 0, 200, rng);
        LineStyle l;
        // 20 to 80 units, so outlines of 1 to 4 px.
        l.width = static_cast<uint16_t>(rng.range(20, 80));
        l.color = {0, 0, 0, 255};
        g.lines.push_back(l);
        // Odd actors are circles and even ones rectangles, all built around the origin, so the
        // scene can scale them in place before moving them.
        if (i % 2) addCircle(g, 0, 0, rng.range(40, 120), 0, 1, 1);
        else addRect(g, -rng.range(40, 120), -rng.range(40, 120), rng.range(40, 120), rng.range(40, 120), 0, 1, 1);
        actors.push_back(g);
    }
    auto photo = std::make_shared<Bitmap>();
    photo->width = 320;
    photo->height = 240;
    // Row by row from the top. The last channel switches between 200 and 40 in squares of 16
    // pixels: (16, 0) gives 200, (16, 16) gives 40.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            photo->pixels.push_back(packPixel(255, (x * 255) / 320, (y * 255) / 240, ((x ^ y) & 16) ? 200 : 40));
    photo->opaque = true;  // as the player marks the movie's decoded bitmaps
    ShapeGeometry picture;
    {
        FillStyle f;
        f.kind = PaintKind::Bitmap;
        f.bitmap = photo;
        f.smooth = true;
        // One bitmap pixel covers 20 units, so it is one screen pixel until the scene scales the
        // shape.
        f.matrix = {kTw, 0, 0, kTw, 0, 0};
        picture.fills.push_back(f);
        addRect(picture, 0, 0, 320, 240, 0, 1);
    }
    std::vector<Matrix> actorPos;
    // These offsets are in pixels, unlike the shapes; the scene multiplies them by kTw.
    for (int i = 0; i < 40; ++i) actorPos.push_back({1, 0, 0, 1, rng.range(100, 1820), rng.range(100, 980)});

    // Heavy: 400 translucent circles of radius 20..200.
    std::vector<ShapeGeometry> bubbles;
    for (int i = 0; i < 400; ++i) {
        ShapeGeometry g;
        g.fills.push_back(FillStyle::solid({rng.byte(), rng.byte(), rng.byte(), 128}));
        addCircle(g, rng.range(0, 1920), rng.range(0, 1080), rng.range(20, 200), 0, 1, 0);
        bubbles.push_back(g);
    }
    // Strokes: 1500 segments 3 px wide with round caps, in 100 paths.
    ShapeGeometry scribble;
    {
        LineStyle l;
        l.width = 60;
        l.color = {20, 20, 200, 255};
        scribble.lines.push_back(l);
        for (int p = 0; p < 100; ++p) {
            double x = rng.range(0, 1920), y = rng.range(0, 1080);
            // Each segment starts where the last one ended, which gives the path its joins. Both
            // fills are 0, so only the line is drawn.
            for (int s = 0; s < 15; ++s) {
                double nx = x + rng.range(-80, 80), ny = y + rng.range(-80, 80);
                scribble.edges.push_back(Edge::straight(x * kTw, y * kTw, nx * kTw, ny * kTw, 0, 0, 1));
                x = nx, y = ny;
            }
        }
    }
    // Text-like: 3000 small glyph shapes (a curved outline with a hole).
    ShapeGeometry glyph;
    glyph.fills.push_back(FillStyle::solid({0, 0, 0, 255}));
    addCircle(glyph, 0, 0, 7, 0, 1, 0);
    addCircle(glyph, 0, 0, 4, 0, 1, 0);  // even-odd: a hole
    // Gradients and bitmaps full screen.
    ShapeGeometry radialFull, focalFull, bitmapFull;
    radialFull.fills.push_back(gradient(PaintKind::RadialGradient, 960, 540, 1400, rng));
    // The gradient reaches about 664 px from the centre while the corners are about 1100 px away,
    // so the reflected part really is drawn.
    radialFull.fills[0].gradient.spread = SpreadMode::Reflect;
    addRect(radialFull, 0, 0, 1920, 1080, 0, 1);
    focalFull.fills.push_back(gradient(PaintKind::FocalGradient, 960, 540, 1400, rng));
    addRect(focalFull, 0, 0, 1920, 1080, 0, 1);
    {
        FillStyle f = picture.fills[0];
        f.repeat = true;
        // A scale of about 1.75 and a turn of about 13 degrees. One tile comes to roughly 559 by
        // 419 px, so repeat is needed to fill the frame.
        f.matrix = {kTw * 1.7, kTw * 0.4, -kTw * 0.4, kTw * 1.7, 0, 0};
        bitmapFull.fills.push_back(f);
        addRect(bitmapFull, 0, 0, 1920, 1080, 0, 1);
    }
    ShapeGeometry maskShape;
    maskShape.fills.push_back(FillStyle::solid({0, 0, 0, 255}));
    addCircle(maskShape, 960, 540, 500, 0, 1, 0);

    const Rgba bg{255, 255, 255, 255};
    // The order matters: --only and the PNG names use the index, and entry 0 must stay the clear,
    // which the other scenes are measured against. The lambdas hold references to the data above,
    // which therefore has to outlive this list.
    std::vector<Scene> scenes = {
        {"clear 1920x1080", [&](Renderer& r, int) { r.begin(buffer.view(), bg); }},
        {"typical frame (gradient sky, 40 outlined shapes, bitmap, mask)",
         [&](Renderer& r, int f) {
             r.begin(buffer.view(), bg);
             r.drawShape(sky, px());
             r.drawShape(ground, px());
             for (int i = 0; i < 40; ++i) {
                 Matrix m = actorPos[i];
                 // Moves each actor 7 px a frame and wraps within 50 px, so no actor stays in
                 // place from one frame to the next. m is a copy, so the stored positions do not
                 // drift.
                 m.tx += (f * 7 + i * 13) % 50;
                 Matrix s = Matrix::scale(1 + 0.3 * (i % 3), 1 + 0.3 * (i % 2));
                 // Read from right to left: scale around the actor's own origin, move in shape
                 // units, then convert to pixels.
                 r.drawShape(actors[i], px() * Matrix::translate(m.tx * kTw, m.ty * kTw) * s);
             }
             r.drawShape(picture, px() * Matrix::translate(1500 * kTw, 40 * kTw) * Matrix::scale(1.2, 1.2));
             // The shape drawn between pushMask and applyMask is the mask, and the two drawn
             // before popMask are clipped by it. The halved circle lands at (-20, 470) with a
             // radius of 250 px, so it also crosses the left edge of the frame.
             r.pushMask();
             r.drawShape(maskShape, px() * Matrix::translate(-500 * kTw, 200 * kTw) * Matrix::scale(0.5, 0.5));
             r.applyMask();
             r.drawShape(bubbles[0], px());
             r.drawShape(actors[1], px() * Matrix::translate(300 * kTw, 500 * kTw) * Matrix::scale(2, 2));
             r.popMask();
         }},
        {"400 translucent circles",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             for (const ShapeGeometry& g : bubbles) r.drawShape(g, px());
         }},
        {"1500 stroke segments, 3 px, round caps and joins",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             r.drawShape(scribble, px());
         }},
        {"3000 small glyphs",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             // 100 columns by 30 rows. The last glyph is centred at (1901, 1006) with a radius of
             // 7, so they all lie inside the frame.
             for (int i = 0; i < 3000; ++i)
                 r.drawShape(glyph, px() * Matrix::translate((20 + (i % 100) * 19) * kTw, (20 + (i / 100) * 34) * kTw));
         }},
        {"full-screen radial gradient (reflect)",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             r.drawShape(radialFull, px());
         }},
        {"full-screen focal gradient",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             r.drawShape(focalFull, px());
         }},
        {"full-screen rotated smoothed repeating bitmap",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             r.drawShape(bitmapFull, px());
         }},
        {"full-screen translucent solid + colour transform",
         [&](Renderer& r, int) {
             r.begin(buffer.view(), bg);
             ColorTransform cx;
             // Only alpha is scaled. The sky's opaque gradient becomes translucent, and each pixel
             // has to be mixed with the background.
             cx.aMult = 100;
             r.drawShape(sky, px(), cx);
         }},
    };

    std::printf("%-62s %9s %9s %8s %8s\n", "scene", "median ms", "min ms", "x clear", "cpu ms");
    double clearMs = 0;
    for (const Scene& s : scenes) {
        int index = static_cast<int>(&s - scenes.data());
        // The clear runs even with --only, because the ratio column needs its time.
        if (only >= 0 && index != 0 && index != only) continue;
        std::vector<double> times, cpu;
        for (int f = 0; f < frames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            std::clock_t c0 = std::clock();
            s.draw(renderer, f);
            // Inside the timed part, so work the renderer leaves until end() counts too. One
            // renderer serves all frames and scenes, so what it caches in a scene's first frame
            // can speed up the later ones.
            renderer.end();
            auto t1 = std::chrono::steady_clock::now();
            cpu.push_back(static_cast<double>(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
            times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        // With 40 frames this is the 21st smallest time, the upper of the two middle ones.
        double median = times[times.size() / 2];
        // Set by the first scene, the clear, whose own ratio is therefore 1.
        if (clearMs == 0) clearMs = median;
        std::printf("%-62s %9.3f %9.3f %8.2f %8.3f\n", s.name.c_str(), median, times[0], median / clearMs,
                    cpu[cpu.size() / 2]);
        // The buffer still holds this scene's last frame, as the next scene has not begun.
        if (!pngDir.empty()) {
            std::string name = pngDir + "/" + std::to_string(&s - scenes.data()) + ".png";
            writePng(buffer.view(), name);
        }
    }
    return 0;
}
