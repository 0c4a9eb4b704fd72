// The drawing API: how script calls become layers of geometry, and how they reach the stage.
#include "display/drawing.h"

#include <gtest/gtest.h>

#include "assembler.h"
#include "avm1/bitmap_pixels.h"
#include "display/drawing_styles.h"
#include "display/clip_geometry.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "render/renderer.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

// The movie the SWF bytes hold; null (and a failure naming the reason) when they do not parse.
std::shared_ptr<swf::Movie> parsedMovie(const std::vector<uint8_t>& bytes) {
    std::string err;
    std::shared_ptr<swf::Movie> movie = swf::parseMovie(bytes.data(), bytes.size(), err);
    if (!movie) ADD_FAILURE() << err;
    return movie;
}

// The player's stage (20 x 20 pixels) drawn aliased, so that chosen pixels have exact colours.
render::PixelBuffer drawAliased(Player& player) {
    render::Renderer r;
    r.setQuality(render::Quality::Low);
    render::PixelBuffer buf(20, 20);
    player.render(r, buf.view());
    return buf;
}

render::LineStyle hairline() {
    render::LineStyle l;
    l.width = 0;
    return l;
}

struct Seg {
    double x0, y0, x1, y1;
    uint16_t fill, line;
    bool operator==(const Seg& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && fill == o.fill && line == o.line;
    }
};
std::ostream& operator<<(std::ostream& os, const Seg& s) {
    return os << "(" << s.x0 << "," << s.y0 << ")->(" << s.x1 << "," << s.y1 << ") f" << s.fill << " l" << s.line;
}
std::vector<Seg> segs(const render::ShapeGeometry& g) {
    std::vector<Seg> out;
    for (const render::Edge& e : g.edges) out.push_back({e.x0, e.y0, e.x1, e.y1, e.fill1, e.line});
    return out;
}

// An outline that does not return to its start is closed by an edge that follows it (and is
// stroked with it); the next edge replaces that closing edge, a moveTo makes it final.
TEST(Drawing, OpenFillOutlinesAreClosedEdgeByEdge) {
    struct Case {
        const char* name;
        void (*draw)(Drawing&);
        std::vector<Seg> want;
    };
    const Case cases[] = {
        {"two edges and the closing one",
         [](Drawing& d) {
             d.beginFill(render::FillStyle::solid({}));
             d.lineTo(100, 0);
             d.lineTo(100, 100);
         },
         {{0, 0, 100, 0, 1, 0}, {100, 0, 100, 100, 1, 0}, {100, 100, 0, 0, 1, 0}}},
        {"the closing edge is stroked and replaced",
         [](Drawing& d) {
             d.setLineStyle(hairline());
             d.beginFill(render::FillStyle::solid({}));
             d.lineTo(100, 0);
             d.lineTo(100, 100);
             d.lineTo(0, 100);
         },
         {{0, 0, 100, 0, 1, 1}, {100, 0, 100, 100, 1, 1}, {100, 100, 0, 100, 1, 1}, {0, 100, 0, 0, 1, 1}}},
        {"an outline back at its start needs no closing edge",
         [](Drawing& d) {
             d.beginFill(render::FillStyle::solid({}));
             d.lineTo(100, 0);
             d.lineTo(0, 100);
             d.lineTo(0, 0);
         },
         {{0, 0, 100, 0, 1, 0}, {100, 0, 0, 100, 1, 0}, {0, 100, 0, 0, 1, 0}}},
        {"moveTo closes one outline and starts another",
         [](Drawing& d) {
             d.beginFill(render::FillStyle::solid({}));
             d.lineTo(10, 0);
             d.lineTo(10, 10);
             d.moveTo(50, 50);
             d.lineTo(60, 50);
             d.lineTo(60, 60);
         },
         {{0, 0, 10, 0, 1, 0}, {10, 0, 10, 10, 1, 0}, {10, 10, 0, 0, 1, 0}, {50, 50, 60, 50, 1, 0},
          {60, 50, 60, 60, 1, 0}, {60, 60, 50, 50, 1, 0}}},
        {"after endFill edges are strokes only, from where the fill closed",
         [](Drawing& d) {
             d.setLineStyle(hairline());
             d.moveTo(5, 5);
             d.beginFill(render::FillStyle::solid({}));
             d.lineTo(10, 5);
             d.lineTo(10, 10);
             d.endFill();
             d.lineTo(0, 0);
         },
         {{5, 5, 10, 5, 1, 1}, {10, 5, 10, 10, 1, 1}, {10, 10, 5, 5, 1, 1}, {5, 5, 0, 0, 0, 1}}},
        {"without a line style or a fill edges only move the pen",
         [](Drawing& d) {
             d.lineTo(10, 10);
             d.setLineStyle(hairline());
             d.lineTo(20, 10);
             d.setLineStyle(std::nullopt);
             d.lineTo(30, 30);
         },
         {{10, 10, 20, 10, 0, 1}}},
        {"clear drops the line style and the pen goes home",
         [](Drawing& d) {
             d.setLineStyle(hairline());
             d.lineTo(20, 10);
             d.clear();
             d.lineTo(30, 30);
             d.setLineStyle(hairline());
             d.lineTo(40, 30);
         },
         {{30, 30, 40, 30, 0, 1}}},
    };
    for (const Case& c : cases) {
        Drawing d;
        c.draw(d);
        std::vector<Seg> got;
        for (const render::ShapeGeometry& g : d.layers())
            for (const Seg& s : segs(g)) got.push_back(s);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// Each fill is a layer of its own above what was drawn before it; strokes drawn while it is open
// belong to it (they cover it), strokes after it stay above it.
TEST(Drawing, FillsStartLayersInPaintersOrder) {
    Drawing d;
    d.setLineStyle(hairline());
    d.lineTo(100, 100);  // under the fill
    d.beginFill(render::FillStyle::solid({255, 0, 0, 255}));
    d.moveTo(0, 0);
    d.lineTo(100, 0);
    d.lineTo(0, 100);
    d.endFill();
    d.moveTo(0, 50);
    d.lineTo(100, 50);  // over the fill
    ASSERT_EQ(d.layers().size(), 2u);
    EXPECT_TRUE(d.layers()[0].fills.empty());
    EXPECT_EQ(d.layers()[0].edges.size(), 1u);
    ASSERT_EQ(d.layers()[1].fills.size(), 1u);
    EXPECT_EQ(d.layers()[1].edges.size(), 4u);
    EXPECT_EQ(d.layers()[1].edges.back().fill1, 0);
}

TEST(Drawing, EdgesStopAtTheLimit) {
    Drawing d;
    d.setLineStyle(hairline());
    for (std::size_t i = 0; i < Drawing::kMaxEdges + 10; ++i) d.lineTo(double(i % 7), double(i % 5));
    std::size_t n = 0;
    for (const render::ShapeGeometry& g : d.layers()) n += g.edges.size();
    EXPECT_EQ(n, Drawing::kMaxEdges);
}

// A bitmap fill shows its script bitmap as it is when drawn: later changes show, and a disposed
// (emptied) bitmap paints nothing.
TEST(Drawing, BitmapFillsFollowTheirScriptBitmap) {
    auto pixels = std::make_shared<avm1::pixels::Bitmap>(2, 1, true, 0xFF00FF00u);
    Drawing d;
    d.beginFill(bitmapFill(avm1::BitmapFill{}), pixels);
    d.lineTo(20, 0);
    d.lineTo(20, 20);
    auto shown = [&]() { return d.layers().at(0).fills.at(0).bitmap; };
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->pixels, (std::vector<uint32_t>{0xFF00FF00u, 0xFF00FF00u}));
    pixels->setPixel32(1, 0, 0xFFFF0000u);
    EXPECT_EQ(shown()->pixels, (std::vector<uint32_t>{0xFF00FF00u, 0xFFFF0000u}));
    // Another drawing filling with the same bitmap shares the one copy of its pixels.
    Drawing other;
    other.beginFill(bitmapFill(avm1::BitmapFill{}), pixels);
    other.lineTo(20, 0);
    other.lineTo(20, 20);
    EXPECT_EQ(other.layers().at(0).fills.at(0).bitmap, shown());
    *pixels = avm1::pixels::Bitmap();
    EXPECT_FALSE(shown());
}

// hitTest with shapeFlag: inside a fill (even-odd: a second loop of one fill is a hole), on a
// stroke; a fill's bare outline counts half-open (its top-left corner out, its left edge in).
TEST(HitTest, PointsOnFillsAndStrokes) {
    Drawing d;
    d.beginFill(render::FillStyle::solid({}));
    d.moveTo(0, 0);
    d.lineTo(400, 0), d.lineTo(400, 400), d.lineTo(0, 400), d.lineTo(0, 0);
    d.moveTo(100, 100);
    d.lineTo(200, 100), d.lineTo(200, 200), d.lineTo(100, 200), d.lineTo(100, 100);
    d.endFill();
    render::LineStyle thick;
    thick.width = 40;
    d.setLineStyle(thick);
    d.moveTo(600, 0);
    d.curveTo(700, 200, 800, 0);
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {{50, 50, true},    {300, 300, true},  {150, 150, false}, {500, 50, false},
                 {0, 0, false},     {0, 200, true},    {400, 200, false}, {700, 100, true},  {700, 130, false}};
    for (const Case& c : cases) {
        bool hit = false;
        for (const render::ShapeGeometry& g : d.layers()) hit = hit || geometryContains(g, c.x, c.y);
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y;
    }
}

TEST(DrawingStyles, ScriptLineStylesBecomeRendererStyles) {
    avm1::LineStyle s;
    s.none = false;
    s.thickness = 2.5;
    s.rgb = 0x102030;
    s.alpha = 50;
    s.caps = "square";
    s.joints = "miter";
    s.scaleMode = "horizontal";
    std::optional<render::LineStyle> l = toLineStyle(s);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->width, 50);
    EXPECT_EQ(l->color, (render::Rgba{0x10, 0x20, 0x30, 127}));
    EXPECT_EQ(l->startCap, render::CapStyle::Square);
    EXPECT_EQ(l->join, render::JoinStyle::Miter);
    EXPECT_TRUE(l->noHScale);
    EXPECT_FALSE(l->noVScale);
    s.none = true;
    EXPECT_FALSE(toLineStyle(s));
}

// A gradient box in pixels maps the gradient square onto the box, in twips.
TEST(DrawingStyles, GradientMatrixMapsTheSquareOntoTheBox) {
    avm1::GradientFill g;
    g.colors = {16711680, 0x0000FF};
    g.alphas = {100, 100};
    g.ratios = {0, 255};
    const double box[6] = {200 / 1638.4, 0, 0, 100 / 1638.4, 150 + 100, 10 + 50};  // 200 x 100 at (150, 10)
    std::copy(box, box + 6, g.matrix);
    render::FillStyle f = gradientFill(g);
    EXPECT_EQ(f.kind, render::PaintKind::LinearGradient);
    EXPECT_NEAR(f.matrix.applyX(-16384, -16384), 150 * 20, 1e-6);
    EXPECT_NEAR(f.matrix.applyY(-16384, -16384), 10 * 20, 1e-6);
    EXPECT_NEAR(f.matrix.applyX(16384, 16384), 350 * 20, 1e-6);
    EXPECT_NEAR(f.matrix.applyY(16384, 16384), 110 * 20, 1e-6);
    g.radial = true;
    g.focalPointRatio = 0.5;
    EXPECT_EQ(gradientFill(g).kind, render::PaintKind::FocalGradient);
}

namespace t = swf::test;
using Bytes = std::vector<uint8_t>;

Bytes doAction(const std::string& source) {
    Bytes code = avm1test::assemble(source);
    code.push_back(0);
    return t::tag(12, code);
}

// A script draws a translucent filled triangle with a stroke that it never closes: the stage
// shows the fill, the closing stroke, and the clip's size counts the strokes.
TEST(DrawingApi, ScriptDrawingReachesTheStage) {
    // Arguments are pushed last first: lineTo(2, 18) pushes 18, 2 and the count.
    const char* script =
        "push 1, \"d\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 50, 16711680, 2, \"d\"; getvariable; push \"beginFill\"; callmethod; pop;"
        "push 100, 255, 3, 3, \"d\"; getvariable; push \"lineStyle\"; callmethod; pop;"
        "push 2, 2, 2, \"d\"; getvariable; push \"moveTo\"; callmethod; pop;"
        "push 18, 2, 2, \"d\"; getvariable; push \"lineTo\"; callmethod; pop;"
        "push 18, 18, 2, \"d\"; getvariable; push \"lineTo\"; callmethod; pop;"
        "push \"d\"; getvariable; push \"_width\"; getmember; trace";
    Bytes bytes = t::movie({doAction(script), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    std::vector<std::string> lines;
    scripts.setTraceSink([&](std::string_view l) { lines.emplace_back(l); });
    player.start();
    EXPECT_EQ(lines, (std::vector<std::string>{"19"}));  // 16 px of outline and 1.5 px each side
    render::PixelBuffer buf = drawAliased(player);
    auto at = [&](int x, int y) { return render::unpremultiply(buf.pixels()[y * 20 + x]); };
    render::Rgba inside = at(5, 13), outside = at(14, 6), diagonal = at(10, 10), side = at(2, 10);
    EXPECT_EQ(inside.r, 255);  // half red over the white background
    EXPECT_NEAR(inside.g, 128, 1);
    EXPECT_EQ(outside, (render::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(diagonal, (render::Rgba{0, 0, 255, 255}));  // the closing edge is stroked
    EXPECT_EQ(side, (render::Rgba{0, 0, 255, 255}));
}

// A duplicate keeps what scripts drew on the original (its size shows it).
TEST(DrawingApi, DuplicatesKeepTheDrawing) {
    const char* script =
        "push 1, \"d\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 0, 1, \"d\"; getvariable; push \"lineStyle\"; callmethod; pop;"
        "push 10, 30, 2, \"d\"; getvariable; push \"lineTo\"; callmethod; pop;"
        "push 2, \"e\", 2, \"d\"; getvariable; push \"duplicateMovieClip\"; callmethod; pop;"
        "push \"e\"; getvariable; push \"_width\"; getmember; trace";
    Bytes bytes = t::movie({doAction(script), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    std::vector<std::string> lines;
    scripts.setTraceSink([&](std::string_view l) { lines.emplace_back(l); });
    player.start();
    EXPECT_EQ(lines, (std::vector<std::string>{"30"}));
}

// setMask: the masked clip shows only under the mask's shape, and the mask itself is not drawn;
// setMask(null) brings both back.
TEST(DrawingApi, SetMaskClipsByTheMasksShape) {
    auto square = [](const char* clip, int color, int x0, int x1) {
        std::string c = std::string("\"") + clip + "\"";
        auto to = [&](int x, int y) {
            return "push " + std::to_string(y) + ", " + std::to_string(x) + ", 2, " + c +
                   "; getvariable; push \"lineTo\"; callmethod; pop;";
        };
        return "push " + std::to_string(x0) + ", " + std::to_string(x0) + ", 2, " + c +
               "; getvariable; push \"moveTo\"; callmethod; pop;"
               "push " + std::to_string(color) + ", 1, " + c + "; getvariable; push \"beginFill\"; callmethod; pop;" +
               to(x1, x0) + to(x1, x1) + to(x0, x1) + to(x0, x0);
    };
    std::string script =
        "push 1, \"a\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 2, \"m\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;" +
        square("a", 0xFF0000, 0, 20) + square("m", 0x0000FF, 4, 8) +
        "push \"m\"; getvariable; push 1, \"a\"; getvariable; push \"setMask\"; callmethod; pop";
    for (bool unmask : {false, true}) {
        std::string code = script;
        if (unmask) code += "; push null, 1, \"a\"; getvariable; push \"setMask\"; callmethod; pop";
        Bytes bytes = t::movie({doAction(code), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
        std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
        ASSERT_TRUE(movie);
        Player player(movie);
        ScriptRunner scripts(player, movie);
        player.start();
        render::PixelBuffer buf = drawAliased(player);
        auto at = [&](int x, int y) { return render::unpremultiply(buf.pixels()[y * 20 + x]); };
        const render::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
        EXPECT_EQ(at(5, 5), unmask ? blue : red) << unmask;
        EXPECT_EQ(at(12, 12), unmask ? red : white) << unmask;
    }
}

// hitTest(target) compares the clips' world boxes; hitTest(x, y, true) their drawn fills.
TEST(DrawingApi, HitTestsSeeTheDrawing) {
    auto make = [](const char* name, int depth) {
        std::string c = std::string("\"") + name + "\"";
        return "push " + std::to_string(depth) + ", " + c +
               ", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
               "push 255, 1, " + c + "; getvariable; push \"beginFill\"; callmethod; pop;"
               "push 0, 10, 2, " + c + "; getvariable; push \"lineTo\"; callmethod; pop;"
               "push 10, 10, 2, " + c + "; getvariable; push \"lineTo\"; callmethod; pop;"
               "push 10, 0, 2, " + c + "; getvariable; push \"lineTo\"; callmethod; pop;";
    };
    std::string script = make("p", 1) + make("q", 2) +
                         "push \"q\"; getvariable; push 1, \"p\"; getvariable; push \"hitTest\"; callmethod; trace;"
                         "push \"q\"; getvariable; push \"_x\", 30; setmember;"
                         "push \"q\"; getvariable; push 1, \"p\"; getvariable; push \"hitTest\"; callmethod; trace;"
                         "push true, 5, 35, 3, \"q\"; getvariable; push \"hitTest\"; callmethod; trace;"
                         "push true, 5, 5, 3, \"q\"; getvariable; push \"hitTest\"; callmethod; trace";
    Bytes bytes = t::movie({doAction(script), t::showFrame(), t::endTag()}, 8, 1, 50, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    std::vector<std::string> lines;
    scripts.setTraceSink([&](std::string_view l) { lines.emplace_back(l); });
    player.start();
    EXPECT_EQ(lines, (std::vector<std::string>{"true", "false", "true", "false"}));
}

// attachBitmap shows a BitmapData at a depth, with the changes made after attaching.
TEST(DrawingApi, AttachedBitmapsShowTheirPixelsLive) {
    const char* script =
        "push \"b\", 16711680, false, 2, 2, 4, \"flash\"; getvariable; push \"display\"; getmember;"
        "push \"BitmapData\"; newmethod; setvariable;"
        "push 1, \"b\"; getvariable; push 2, \"_root\"; getvariable; push \"attachBitmap\"; callmethod; pop;"
        "push 255, 1, 1, 3, \"b\"; getvariable; push \"setPixel\"; callmethod; pop";
    Bytes bytes = t::movie({doAction(script), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    player.start();
    render::Renderer r;
    render::PixelBuffer buf(20, 20);
    player.render(r, buf.view());
    auto at = [&](int x, int y) { return render::unpremultiply(buf.pixels()[y * 20 + x]); };
    EXPECT_EQ(at(0, 0), (render::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(1, 1), (render::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(5, 5), (render::Rgba{255, 255, 255, 255}));
}

// Pushes the clip at `path` ("a" or "a.m").
std::string clipRef(const std::string& path) {
    size_t dot = path.find('.');
    if (dot == std::string::npos) return "push \"" + path + "\"; getvariable;";
    return clipRef(path.substr(0, dot)) + " push \"" + path.substr(dot + 1) + "\"; getmember;";
}

// Fills the square from (x0, x0) to (x1, x1) in the clip at `path` with the drawing API.
std::string filledSquare(const std::string& path, int color, int x0, int x1) {
    auto call = [&](const std::string& args, int n, const char* method) {
        return "push " + args + ", " + std::to_string(n) + ";" + clipRef(path) + " push \"" + method +
               "\"; callmethod; pop;";
    };
    auto pt = [](int x, int y) { return std::to_string(y) + ", " + std::to_string(x); };
    return call(pt(x0, x0), 2, "moveTo") + call(std::to_string(color), 1, "beginFill") + call(pt(x1, x0), 2, "lineTo") +
           call(pt(x1, x1), 2, "lineTo") + call(pt(x0, x1), 2, "lineTo") + call(pt(x0, x0), 2, "lineTo");
}

// Masks a movie cannot break: a clip masking itself, two clips masking each other, a mask removed
// while it masks, a mask inside the clip it masks, and masks through bitmap caching. Each still
// draws (and draws the same twice), with the pixels the remaining mask allows.
TEST(DrawingApi, ScriptMasksSurviveHostileSetups) {
    const std::string two =
        "push 1, \"a\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 2, \"m\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;" +
        filledSquare("a", 0xFF0000, 0, 20) + filledSquare("m", 0x0000FF, 4, 8);
    auto setMask = [](const std::string& clip, const std::string& mask) {
        return (mask == "null" ? std::string("push null;") : clipRef(mask)) + " push 1;" + clipRef(clip) +
               " push \"setMask\"; callmethod; pop;";
    };
    const render::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    struct Case {
        const char* name;
        std::string script;
        render::Rgba inside, outside;  // at (5, 5) under the small square, and at (12, 12)
    };
    const Case cases[] = {
        {"self", two + setMask("a", "a"), blue, red},
        {"self after a mask", two + setMask("a", "m") + setMask("a", "a"), blue, red},
        {"cycle", two + setMask("a", "m") + setMask("m", "a"), white, white},
        {"removed mask", two + setMask("a", "m") +
                             "push 0; " + clipRef("m") + " push \"removeMovieClip\"; callmethod; pop;",
         red, red},
        {"mask moved to another clip", two + setMask("a", "m") +
                                           "push 3, \"b\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;" +
                                           setMask("b", "m"),
         red, red},
        {"mask inside the masked clip",
         "push 1, \"a\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
         "push 1, \"m\", 2; " + clipRef("a") + " push \"createEmptyMovieClip\"; callmethod; pop;" +
             filledSquare("a", 0xFF0000, 0, 20) + filledSquare("a.m", 0x0000FF, 4, 8) + setMask("a", "a.m"),
         red, white},
        {"removed again with null", two + setMask("a", "m") + setMask("a", "null"), blue, red},
        {"masked clip cached as a bitmap",
         two + clipRef("a") + " push \"cacheAsBitmap\", true; setmember;" + setMask("a", "m"), red, white},
        {"mask cached as a bitmap", two + clipRef("m") + " push \"cacheAsBitmap\", true; setmember;" + setMask("a", "m"),
         red, white},
    };
    for (const Case& c : cases) {
        Bytes bytes = t::movie({doAction(c.script), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
        std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
        ASSERT_TRUE(movie);
        Player player(movie);
        ScriptRunner scripts(player, movie);
        player.start();
        render::Renderer r;
        r.setQuality(render::Quality::Low);
        render::PixelBuffer first(20, 20), second(20, 20);
        player.render(r, first.view());
        player.render(r, second.view());
        auto at = [&](int x, int y) { return render::unpremultiply(first.pixels()[y * 20 + x]); };
        EXPECT_EQ(at(5, 5), c.inside) << c.name;
        EXPECT_EQ(at(12, 12), c.outside) << c.name;
        EXPECT_TRUE(first.pixels() == second.pixels()) << c.name;
    }
}

// hitTest with the shape flag sees a clip only where its script mask is, also when two clips
// mask each other, and the whole clip again once the mask is removed.
TEST(DrawingApi, ShapeHitTestIsCutByTheScriptMask) {
    auto setMask = [](const std::string& clip, const std::string& mask) {
        return (mask == "null" ? std::string("push null;") : clipRef(mask)) + " push 1;" + clipRef(clip) +
               " push \"setMask\"; callmethod; pop;";
    };
    auto hit = [](int x, int y) {
        return "push true, " + std::to_string(y) + ", " + std::to_string(x) + ", 3;" + clipRef("a") +
               " push \"hitTest\"; callmethod; trace;";
    };
    const std::string script =
        "push 1, \"a\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 2, \"m\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;" +
        filledSquare("a", 0xFF0000, 0, 20) + filledSquare("m", 0x0000FF, 4, 8) + setMask("a", "m") + hit(5, 5) +
        hit(12, 12) + setMask("m", "a") + hit(5, 5) + hit(12, 12) + setMask("a", "null") + hit(12, 12);
    Bytes bytes = t::movie({doAction(script), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    std::vector<std::string> lines;
    scripts.setTraceSink([&](std::string_view l) { lines.emplace_back(l); });
    player.start();
    EXPECT_EQ(lines, (std::vector<std::string>{"true", "false", "true", "false", "true"}));
}

// A bitmap-cached clip whose child is masked by a clip outside it follows the mask when the
// mask moves: the cached pixels are not reused.
TEST(DrawingApi, CachedClipFollowsAScriptMaskOutsideIt) {
    const std::string script =
        "push 1, \"a\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 1, \"c\", 2; " + clipRef("a") + " push \"createEmptyMovieClip\"; callmethod; pop;"
        "push 2, \"m\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;" +
        filledSquare("a.c", 0xFF0000, 0, 20) + filledSquare("m", 0x0000FF, 4, 8) + clipRef("a") +
        " push \"cacheAsBitmap\", true; setmember;" + clipRef("m") + " push 1;" + clipRef("a.c") +
        " push \"setMask\"; callmethod; pop;";
    Bytes bytes = t::movie({doAction(script), t::showFrame(), t::endTag()}, 8, 1, 20, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    player.start();
    render::Renderer r;
    r.setQuality(render::Quality::Low);
    render::PixelBuffer buf(20, 20);
    auto at = [&](int x, int y) { return render::unpremultiply(buf.pixels()[y * 20 + x]); };
    const render::Rgba red{255, 0, 0, 255}, white{255, 255, 255, 255};
    player.render(r, buf.view());
    EXPECT_EQ(at(5, 5), red);
    EXPECT_EQ(at(15, 15), white);
    DisplayObject* m = player.root().childByName("m");
    ASSERT_TRUE(m);
    m->matrix.tx += 200;  // 10 pixels right and down
    m->matrix.ty += 200;
    player.render(r, buf.view());
    EXPECT_EQ(at(5, 5), white);
    EXPECT_EQ(at(15, 15), red);
}

// A clip under a timeline mask (clip depth) that a script gives a mask of its own shows through
// the script mask only; the timeline mask still clips the other depths it covers.
TEST(DrawingApi, ScriptMaskReplacesTheTimelineMask) {
    auto place = [](uint16_t depth, int id, int32_t txy, const char* name, int clipDepth) {
        t::Place2 p;
        p.depth = depth;
        p.characterId = id;
        p.hasMatrix = true;
        p.tx = p.ty = txy;
        p.name = name;
        p.clipDepth = clipDepth;
        return t::placeObject2(p);
    };
    auto sprite = [](uint16_t id, int shape) {
        t::Place2 p;
        p.characterId = shape;
        return t::defineSprite(id, 1, {t::placeObject2(p), t::showFrame(), t::endTag()});
    };
    Bytes bytes = t::movie(
        {t::rectShape(1, 400, 400, 255, 0, 0), t::rectShape(2, 200, 400, 0, 0, 0), t::rectShape(3, 400, 100, 0, 255, 0),
         t::rectShape(4, 100, 100, 0, 0, 255), sprite(10, 1), sprite(11, 4),
         place(1, 2, 0, "", 3),       // timeline mask: the left half, over depths 2 and 3
         place(2, 10, 0, "a", -1),    // red, the whole stage
         place(3, 3, 0, "", -1),      // green, the top five rows
         place(4, 11, 240, "m", -1),  // the script mask: (12, 12) to (17, 17)
         doAction("push \"m\"; getvariable; push 1, \"a\"; getvariable; push \"setMask\"; callmethod; pop"),
         t::showFrame(), t::endTag()},
        8, 1, 20, 20);
    std::shared_ptr<swf::Movie> movie = parsedMovie(bytes);
    ASSERT_TRUE(movie);
    Player player(movie);
    ScriptRunner scripts(player, movie);
    player.start();
    render::PixelBuffer buf = drawAliased(player);
    auto at = [&](int x, int y) { return render::unpremultiply(buf.pixels()[y * 20 + x]); };
    const render::Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255};
    EXPECT_EQ(at(14, 14), red);    // in the script mask, outside the timeline one
    EXPECT_EQ(at(5, 10), white);   // in the timeline mask, outside the script one
    EXPECT_EQ(at(5, 2), green);    // the next depth is still clipped by the timeline mask
    EXPECT_EQ(at(15, 2), white);
}

}  // namespace
}  // namespace flash::display
