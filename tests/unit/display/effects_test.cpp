// Filters, blend modes and the other visual effects, drawn by the display layer from movies made
// with the SWF writer and checked at chosen pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <zlib.h>

#include "display/player.h"
#include "render/renderer.h"
#include "swf/movie.h"
#include "swf_writer.h"

namespace flash::display {
namespace {

namespace w = swfwriter;

constexpr int kTw = 20;  // twips per pixel

struct Rgb {
    int r, g, b;
};

// A movie of width x height pixels on white, frame 1 built by `build`.
template <class Build>
std::shared_ptr<swf::Movie> makeMovie(int width, int height, Build build) {
    w::TagStream tags;
    tags.SetBackground({255, 255, 255, 255});
    build(tags);
    tags.ShowFrame();
    w::MovieHeader h;
    h.width_px = width;
    h.height_px = height;
    w::Bytes bytes = w::WriteMovie(h, tags);
    std::string err;
    std::shared_ptr<swf::Movie> m = swf::parseMovie(bytes.data(), bytes.size(), err);
    EXPECT_TRUE(m) << err;
    return m;
}

// A filled rectangle character, in pixels.
void defineRect(w::TagStream& tags, uint16_t id, int x0, int y0, int x1, int y1, Rgb c, uint8_t alpha = 255) {
    w::ShapeBuilder s;
    int fill = s.AddFill(w::FillStyle::Solid({uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), alpha}));
    s.Rect(x0 * kTw, y0 * kTw, x1 * kTw, y1 * kTw, fill);
    tags.Tag(32, s.DefineShapeTag(id));
}

w::PlaceObject place(uint16_t depth, int id) {
    w::PlaceObject p;
    p.depth = depth;
    p.character = id;
    p.has_matrix = true;
    return p;
}

struct Picture {
    render::PixelBuffer buf;
    Rgb at(int x, int y) const {
        render::Pixel p = buf.pixels()[static_cast<size_t>(y) * buf.width() + x];
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }
};

Picture draw(const std::shared_ptr<swf::Movie>& m, int width, int height, int frames = 1) {
    Player p(m);
    p.start();
    for (int i = 1; i < frames; ++i) p.advance();
    render::Renderer r;
    Picture pic{render::PixelBuffer(width, height)};
    p.render(r, pic.buf.view());
    return pic;
}

::testing::AssertionResult near(Rgb got, Rgb want, int tol = 1) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// D = (200, 100, 50) at x 0..30, S = (100, 150, 250) at x 10..40 with the blend mode on top. The
// overlap shows blend(D, S); the right end shows blend(white, S).
TEST(Effects, BlendModesCompositeTheObjectOntoWhatLiesBeneath) {
    struct Case {
        int mode;
        const char* name;
        Rgb overlap, overWhite;
    } cases[] = {
        {1, "normal", {100, 150, 250}, {100, 150, 250}},
        {2, "layer", {100, 150, 250}, {100, 150, 250}},
        {3, "multiply", {78, 59, 49}, {100, 150, 250}},
        {4, "screen", {222, 191, 251}, {255, 255, 255}},
        {5, "lighten", {200, 150, 250}, {255, 255, 255}},
        {6, "darken", {100, 100, 50}, {100, 150, 250}},
        {7, "difference", {100, 50, 200}, {155, 105, 5}},
        {8, "add", {255, 250, 255}, {255, 255, 255}},
        {9, "subtract", {100, 0, 0}, {155, 105, 5}},
        {10, "invert", {55, 155, 205}, {0, 0, 0}},
        // Alpha and erase need a layer under them; straight on the stage they show nothing.
        {11, "alpha", {200, 100, 50}, {255, 255, 255}},
        {12, "erase", {200, 100, 50}, {255, 255, 255}},
        {13, "overlay", {188, 118, 98}, {255, 255, 255}},
        {14, "hardlight", {157, 127, 247}, {200, 255, 255}},
    };
    for (const Case& c : cases) {
        auto m = makeMovie(40, 20, [&](w::TagStream& t) {
            defineRect(t, 1, 0, 0, 30, 20, {200, 100, 50});
            defineRect(t, 2, 10, 0, 40, 20, {100, 150, 250});
            t.Place(place(1, 1));
            w::PlaceObject top = place(2, 2);
            top.blend_mode = c.mode;
            t.Place(top);
        });
        Picture pic = draw(m, 40, 20);
        EXPECT_TRUE(near(pic.at(20, 10), c.overlap)) << c.name;
        EXPECT_TRUE(near(pic.at(35, 10), c.overWhite)) << c.name;
        EXPECT_TRUE(near(pic.at(5, 10), {200, 100, 50})) << c.name;  // the layer stays in its bounds
    }
}

TEST(Effects, EraseInsideALayerCutsThroughItsParent) {
    auto m = makeMovie(40, 20, [&](w::TagStream& t) {
        defineRect(t, 1, 0, 0, 40, 20, {255, 0, 0});
        defineRect(t, 2, 0, 0, 20, 20, {0, 0, 255});
        w::TagStream sprite;
        sprite.Place(place(1, 1));
        w::PlaceObject eraser = place(2, 2);
        eraser.blend_mode = 12;
        sprite.Place(eraser);
        sprite.ShowFrame();
        t.DefineSprite(3, sprite);
        w::PlaceObject group = place(1, 3);
        group.blend_mode = 2;  // layer
        t.Place(group);
    });
    Picture pic = draw(m, 40, 20);
    EXPECT_TRUE(near(pic.at(5, 10), {255, 255, 255}));  // erased to the stage's white
    EXPECT_TRUE(near(pic.at(30, 10), {255, 0, 0}));
}

// A blue 10 x 10 square at 15..25 on a 40 x 40 stage, with one filter list.
Picture squareWithFilters(const w::Bytes& filters, int scale = 1) {
    auto m = makeMovie(40, 40, [&](w::TagStream& t) {
        defineRect(t, 1, 15, 15, 25, 25, {0, 0, 255});
        w::PlaceObject p = place(1, 1);
        p.filters = filters;
        t.Place(p);
    });
    return draw(m, 40 * scale, 40 * scale);
}

bool white(Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }

TEST(Effects, BlurSpreadsTheObjectBeyondItsEdges) {
    Picture pic = squareWithFilters(w::FilterList({w::BlurFilterRecord(6, 6)}));
    EXPECT_TRUE(near(pic.at(20, 20), {0, 0, 255}));  // the middle is wider than the blur
    Rgb edge = pic.at(13, 20);                         // 2 px outside: partly blue
    EXPECT_GT(edge.r, 40);
    EXPECT_LT(edge.r, 215);
    EXPECT_TRUE(white(pic.at(5, 20)));
}

TEST(Effects, DropShadowsGlowsAndBevelsDrawAroundAndInsideTheObject) {
    const double kQuarter = 0.785398163;
    struct Case {
        const char* name;
        w::Bytes filter;
        int x, y;
        Rgb want;
        int tol;
    } cases[] = {
        // A sharp black shadow 4 px to the right, under the object.
        {"shadow right of the object", w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4), 27, 20, {0, 0, 0}, 0},
        {"shadow under the object", w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4), 20, 20, {0, 0, 255}, 0},
        {"shadow not on the left", w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4), 13, 20, {255, 255, 255}, 0},
        {"knockout hides the object", w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4, 1, false, true), 20, 20,
         {255, 255, 255}, 0},
        {"knockout keeps the shadow", w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4, 1, false, true), 27, 20,
         {0, 0, 0}, 0},
        // An outer glow of 3 px at full strength: solid red right outside, white further out.
        {"glow just outside", w::GlowFilterRecord({255, 0, 0, 255}, 3, 3, 10), 25, 20, {255, 0, 0}, 0},
        {"glow far outside", w::GlowFilterRecord({255, 0, 0, 255}, 3, 3, 10), 30, 20, {255, 255, 255}, 0},
        {"inner glow inside", w::GlowFilterRecord({255, 0, 0, 255}, 3, 3, 10, true), 15, 20, {255, 0, 0}, 0},
        {"inner glow not outside", w::GlowFilterRecord({255, 0, 0, 255}, 3, 3, 10, true), 13, 20, {255, 255, 255}, 0},
        // Light from the top left: white inside the top-left edges, black inside the bottom-right ones.
        {"bevel highlight", w::BevelFilterRecord({255, 255, 255, 255}, {0, 0, 0, 255}, 0, 0, kQuarter, 2), 15, 15,
         {255, 255, 255}, 0},
        {"bevel shadow", w::BevelFilterRecord({255, 255, 255, 255}, {0, 0, 0, 255}, 0, 0, kQuarter, 2), 24, 24,
         {0, 0, 0}, 0},
        {"bevel flat middle", w::BevelFilterRecord({255, 255, 255, 255}, {0, 0, 0, 255}, 0, 0, kQuarter, 2), 20, 20,
         {0, 0, 255}, 0},
    };
    for (const Case& c : cases) {
        Picture pic = squareWithFilters(w::FilterList({c.filter}));
        EXPECT_TRUE(near(pic.at(c.x, c.y), c.want, c.tol)) << c.name;
    }
}

TEST(Effects, ColourMatrixAndFilterChainsRunInOrder) {
    const float swapRB[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    Picture one = squareWithFilters(w::FilterList({w::ColorMatrixFilterRecord(swapRB)}));
    EXPECT_TRUE(near(one.at(20, 20), {255, 0, 0}, 0));
    // The shadow is made from the already swapped image and lies under it; then the colours swap
    // back, the black shadow staying black.
    Picture chain = squareWithFilters(w::FilterList({w::ColorMatrixFilterRecord(swapRB),
                                                     w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4),
                                                     w::ColorMatrixFilterRecord(swapRB)}));
    EXPECT_TRUE(near(chain.at(20, 20), {0, 0, 255}, 0));
    EXPECT_TRUE(near(chain.at(27, 20), {0, 0, 0}, 0));
}

TEST(Effects, FiltersScaleWithTheStage) {
    // At twice the size the 4 px shadow lies 8 device pixels away: 50..58 instead of 50..54.
    Picture pic = squareWithFilters(w::FilterList({w::DropShadowFilterRecord({0, 0, 0, 255}, 0, 0, 0, 4)}), 2);
    EXPECT_TRUE(near(pic.at(56, 40), {0, 0, 0}, 0));
    EXPECT_TRUE(near(pic.at(59, 40), {255, 255, 255}, 0));
}

TEST(Effects, ObjectsPartlyOffTheStageStillFilterWhatShows) {
    // The square straddles the left edge; its glow on the visible side is still drawn.
    auto m = makeMovie(40, 40, [&](w::TagStream& t) {
        defineRect(t, 1, -5, 15, 5, 25, {0, 0, 255});
        w::PlaceObject p = place(1, 1);
        p.filters = w::FilterList({w::GlowFilterRecord({255, 0, 0, 255}, 3, 3, 10)});
        t.Place(p);
    });
    Picture pic = draw(m, 40, 40);
    EXPECT_TRUE(near(pic.at(2, 20), {0, 0, 255}, 0));
    EXPECT_TRUE(near(pic.at(5, 20), {255, 0, 0}, 0));
}

TEST(Effects, LayersUnderAMaskShowOnlyThroughIt) {
    // A mask over the left half; under it a glowing square across the middle.
    auto m = makeMovie(40, 40, [&](w::TagStream& t) {
        defineRect(t, 1, 0, 0, 20, 40, {0, 0, 0});
        defineRect(t, 2, 10, 10, 30, 30, {0, 0, 255});
        w::PlaceObject mask = place(1, 1);
        mask.clip_depth = 2;
        t.Place(mask);
        w::PlaceObject p = place(2, 2);
        p.filters = w::FilterList({w::GlowFilterRecord({255, 0, 0, 255}, 3, 3, 10)});
        t.Place(p);
    });
    Picture pic = draw(m, 40, 40);
    EXPECT_TRUE(near(pic.at(15, 20), {0, 0, 255}, 0));
    EXPECT_TRUE(near(pic.at(9, 20), {255, 0, 0}, 0));       // the glow, inside the mask
    EXPECT_TRUE(near(pic.at(25, 20), {255, 255, 255}, 0));  // masked away
    EXPECT_TRUE(near(pic.at(15, 5), {255, 255, 255}, 0));
}

TEST(Effects, BlendModesUnderAMaskBlendOnlyThroughIt) {
    // Multiply under a mask over the left half: blended there, untouched beside it.
    auto m = makeMovie(40, 20, [&](w::TagStream& t) {
        defineRect(t, 1, 0, 0, 20, 20, {0, 0, 0});
        defineRect(t, 2, 0, 0, 40, 20, {200, 100, 50});
        defineRect(t, 3, 10, 0, 30, 20, {100, 150, 250});
        t.Place(place(1, 2));
        w::PlaceObject mask = place(2, 1);
        mask.clip_depth = 3;
        t.Place(mask);
        w::PlaceObject top = place(3, 3);
        top.blend_mode = 3;
        t.Place(top);
    });
    Picture pic = draw(m, 40, 20);
    EXPECT_TRUE(near(pic.at(15, 10), {78, 59, 49}));
    EXPECT_TRUE(near(pic.at(25, 10), {200, 100, 50}, 0));
}

TEST(Effects, OpaqueBackgroundFillsTheObjectsBounds) {
    auto m = makeMovie(40, 20, [&](w::TagStream& t) {
        // Two small squares in one sprite, 20 px apart: the background spans the gap.
        defineRect(t, 1, 0, 5, 5, 10, {0, 0, 255});
        defineRect(t, 2, 20, 10, 25, 15, {0, 0, 255});
        w::TagStream sprite;
        sprite.Place(place(1, 1));
        sprite.Place(place(2, 2));
        sprite.ShowFrame();
        t.DefineSprite(3, sprite);
        w::PlaceObject p = place(1, 3);
        p.has_background = true;
        p.background = {0, 255, 0, 255};
        t.Place(p);
    });
    Picture pic = draw(m, 40, 20);
    EXPECT_TRUE(near(pic.at(12, 8), {0, 255, 0}, 0));
    EXPECT_TRUE(near(pic.at(2, 7), {0, 0, 255}, 0));
    EXPECT_TRUE(near(pic.at(30, 8), {255, 255, 255}, 0));
    EXPECT_TRUE(near(pic.at(12, 2), {255, 255, 255}, 0));

    // Edges halfway across a pixel round down, on every side: the object moved by 10.5 px
    // spans 10.5 .. 35.5 and 5.5 .. 15.5, its background columns 10 .. 34 and rows 5 .. 14.
    auto half = makeMovie(40, 20, [&](w::TagStream& t) {
        defineRect(t, 1, 0, 0, 25, 10, {0, 0, 255}, 0);
        w::PlaceObject p = place(1, 1);
        p.matrix = w::Matrix::Translate(10 * kTw + kTw / 2, 5 * kTw + kTw / 2);
        p.has_background = true;
        p.background = {0, 255, 0, 255};
        t.Place(p);
    });
    Picture h = draw(half, 40, 20);
    for (auto [x, y, bg] : {std::tuple{10, 10, true}, {9, 10, false}, {34, 10, true}, {35, 10, false},
                            {20, 5, true}, {20, 4, false}, {20, 14, true}, {20, 15, false}})
        EXPECT_TRUE(near(h.at(x, y), bg ? Rgb{0, 255, 0} : Rgb{255, 255, 255}, 0)) << x << "," << y;
}

TEST(Effects, CacheAsBitmapDrawsLikeTheObjectItself) {
    auto plain = makeMovie(40, 20, [&](w::TagStream& t) {
        defineRect(t, 1, 3, 3, 31, 17, {10, 120, 230}, 200);
        t.Place(place(1, 1));
    });
    auto cached = makeMovie(40, 20, [&](w::TagStream& t) {
        defineRect(t, 1, 3, 3, 31, 17, {10, 120, 230}, 200);
        w::PlaceObject p = place(1, 1);
        p.cache_as_bitmap = 1;
        t.Place(p);
    });
    Picture a = draw(plain, 40, 20), b = draw(cached, 40, 20);
    EXPECT_EQ(a.buf.pixels(), b.buf.pixels());
}

// An object drawn as a bitmap (cached or filtered) is moved by less than a pixel so that the
// left and top of its bounds lie on the nearest whole pixel; a blend mode alone leaves it in
// place. A 10 px wide rectangle starting at x0 (in twips), drawn anti-aliased: the red channel
// of pixels 10 and 20 shows how much of each the rectangle covers (0 full, 255 none).
TEST(Effects, CachedAndFilteredObjectsLieOnWholePixels) {
    const float identity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    struct Case {
        const char* name;
        int x0;  // twips
        int cache, blend;
        bool filter;
        int red10, red20;
    } cases[] = {
        {"plain, a quarter in", 205, -1, -1, false, 64, 191},
        {"cached, rounded down", 205, 1, -1, false, 0, 255},
        {"cached, rounded up", 215, 1, -1, false, 255, 0},
        {"cached, a half rounds up", 210, 1, -1, false, 255, 0},
        {"filtered, rounded down", 205, -1, -1, true, 0, 255},
        {"blend mode alone, in place", 205, -1, 2, false, 64, 191},
    };
    for (const Case& c : cases) {
        auto m = makeMovie(40, 20, [&](w::TagStream& t) {
            w::ShapeBuilder s;
            int fill = s.AddFill(w::FillStyle::Solid({0, 0, 255, 255}));
            s.Rect(c.x0, 5 * kTw, c.x0 + 10 * kTw, 15 * kTw, fill);
            t.Tag(32, s.DefineShapeTag(1));
            w::PlaceObject p = place(1, 1);
            p.cache_as_bitmap = c.cache;
            p.blend_mode = c.blend;
            if (c.filter) p.filters = w::FilterList({w::ColorMatrixFilterRecord(identity)});
            t.Place(p);
        });
        Picture pic = draw(m, 40, 20);
        EXPECT_NEAR(pic.at(10, 10).r, c.red10, 2) << c.name;
        EXPECT_NEAR(pic.at(20, 10).r, c.red20, 2) << c.name;
        EXPECT_EQ(pic.at(15, 10).r, 0) << c.name;
    }
}

TEST(Effects, DeepNestingOfLayersStaysBounded) {
    // Forty sprites inside one another, each with a blur: the deepest layers are drawn without
    // their effects, and the whole frame still draws.
    auto m = makeMovie(40, 20, [&](w::TagStream& t) {
        defineRect(t, 1, 10, 5, 30, 15, {0, 0, 255});
        uint16_t inner = 1;
        for (uint16_t id = 2; id < 42; ++id) {
            w::TagStream s;
            w::PlaceObject p = place(1, inner);
            p.filters = w::FilterList({w::BlurFilterRecord(2, 2)});
            s.Place(p);
            s.ShowFrame();
            t.DefineSprite(id, s);
            inner = id;
        }
        t.Place(place(1, inner));
    });
    Picture pic = draw(m, 40, 20);
    EXPECT_TRUE(near(pic.at(20, 10), {0, 0, 255}, 8));
}

TEST(Effects, ScalingGridKeepsTheCornersOfAStretchedClip) {
    // A 20 x 20 clip: a red 5 x 5 corner and blue elsewhere; stretched twice as wide.
    auto movie = [](bool withGrid) {
        return makeMovie(40, 20, [&](w::TagStream& t) {
            defineRect(t, 1, 0, 0, 5, 5, {255, 0, 0});
            defineRect(t, 2, 5, 0, 20, 20, {0, 0, 255});
            defineRect(t, 3, 0, 5, 5, 20, {0, 0, 255});
            w::TagStream s;
            s.Place(place(1, 1));
            s.Place(place(2, 2));
            s.Place(place(3, 3));
            s.ShowFrame();
            t.DefineSprite(4, s);
            if (withGrid) {
                // DefineScalingGrid: the centre band 5..15 px on both axes.
                w::BitWriter g;
                g.U16(4);
                g.Bits(10, 5);
                for (int v : {5 * kTw, 15 * kTw, 5 * kTw, 15 * kTw}) g.SignedBits(v, 10);
                g.Align();
                t.Tag(78, g.Take());
            }
            w::PlaceObject p = place(1, 4);
            p.matrix.a = 2;
            t.Place(p);
        });
    };
    Picture plain = draw(movie(false), 40, 20), sliced = draw(movie(true), 40, 20);
    EXPECT_TRUE(near(plain.at(7, 2), {255, 0, 0}, 0));   // the corner stretched to 10 px
    EXPECT_TRUE(near(sliced.at(7, 2), {0, 0, 255}, 0));  // the corner kept at 5 px
    EXPECT_TRUE(near(sliced.at(3, 2), {255, 0, 0}, 0));
    EXPECT_TRUE(near(sliced.at(38, 18), {0, 0, 255}, 0));  // the content still spans 40 px
}

TEST(Effects, QualityDecidesBitmapSmoothing) {
    // A 2 x 1 bitmap, red then blue, filling a 2 x 1 px shape drawn ten times larger.
    auto m = makeMovie(2, 1, [&](w::TagStream& t) {
        const uint8_t argb[] = {255, 255, 0, 0, 255, 0, 0, 255};
        uLongf n = compressBound(sizeof argb);
        std::vector<uint8_t> z(n);
        compress(z.data(), &n, argb, sizeof argb);
        w::Bytes body = {9, 0, 5, 2, 0, 1, 0};  // id 9, 32-bit, 2 x 1
        body.insert(body.end(), z.begin(), z.begin() + static_cast<long>(n));
        t.Tag(36, body);  // DefineBitsLossless2
        w::ShapeBuilder s;
        w::FillStyle f;
        f.kind = w::FillStyle::kClippedBitmap;  // smoothed when the quality allows
        f.bitmap_id = 9;
        f.matrix.a = f.matrix.d = kTw;
        int fill = s.AddFill(f);
        s.Rect(0, 0, 2 * kTw, kTw, fill);
        t.Tag(32, s.DefineShapeTag(1));
        t.Place(place(1, 1));
    });
    auto pixel = [&](Player::Quality q) {
        Player p(m);
        p.setQuality(q);
        p.start();
        render::Renderer r;
        Picture pic{render::PixelBuffer(20, 10)};
        p.render(r, pic.buf.view());
        return pic.at(8, 5);  // just left of the boundary between the two bitmap pixels
    };
    Rgb high = pixel(Player::Quality::High), low = pixel(Player::Quality::Low);
    EXPECT_GT(high.b, 20);                        // blended with its blue neighbour
    EXPECT_TRUE(near(low, {255, 0, 0}, 0));       // nearest pixel only
}

// Frame 2 drawn after frame 1 by one player (which may reuse frame 1's layers) must equal frame 2
// drawn by a fresh player.
void expectSecondFrameLikeFresh(const std::shared_ptr<swf::Movie>& m, const char* what) {
    Player p(m);
    p.start();
    render::Renderer r;
    render::PixelBuffer first(40, 40), again(40, 40);
    p.render(r, first.view());
    p.advance();
    p.render(r, again.view());
    Picture fresh = draw(m, 40, 40, 2);
    EXPECT_EQ(again.pixels(), fresh.buf.pixels()) << what;
    EXPECT_NE(again.pixels(), first.pixels()) << what << ": the frames should differ";
}

TEST(Effects, KeptLayersFollowMovesAndContentChanges) {
    auto sprite = [](w::TagStream& t) {
        defineRect(t, 1, 10, 10, 20, 20, {0, 0, 255});
        w::TagStream s;
        s.Place(place(1, 1));
        s.ShowFrame();
        t.DefineSprite(2, s);
    };
    const w::Bytes glow = w::FilterList({w::GlowFilterRecord({255, 0, 0, 255}, 4, 4, 2)});
    // Moved by whole pixels: the kept layer is placed anew.
    auto moved = makeMovie(40, 40, [&](w::TagStream& t) {
        sprite(t);
        w::PlaceObject p = place(1, 2);
        p.filters = glow;
        t.Place(p);
        t.ShowFrame();
        w::PlaceObject mv;
        mv.depth = 1;
        mv.move = true;
        mv.has_matrix = true;
        mv.matrix = w::Matrix::Translate(3 * kTw, 2 * kTw);
        t.Place(mv);
    });
    expectSecondFrameLikeFresh(moved, "whole-pixel move");
    // Moved by half a pixel: drawn again.
    auto half = makeMovie(40, 40, [&](w::TagStream& t) {
        sprite(t);
        w::PlaceObject p = place(1, 2);
        p.filters = glow;
        t.Place(p);
        t.ShowFrame();
        w::PlaceObject mv;
        mv.depth = 1;
        mv.move = true;
        mv.has_matrix = true;
        mv.matrix = w::Matrix::Translate(10, 0);
        t.Place(mv);
    });
    expectSecondFrameLikeFresh(half, "half-pixel move");
    // The child inside changes colour: drawn again.
    auto changed = makeMovie(40, 40, [&](w::TagStream& t) {
        defineRect(t, 1, 10, 10, 20, 20, {0, 0, 255});
        w::TagStream s;
        s.Place(place(1, 1));
        s.ShowFrame();
        w::PlaceObject recolour;
        recolour.depth = 1;
        recolour.move = true;
        recolour.has_color = true;
        recolour.color.mul_b = 0;
        recolour.color.add_g = 255;
        s.Place(recolour);
        s.ShowFrame();
        t.DefineSprite(2, s);
        w::PlaceObject p = place(1, 2);
        p.filters = glow;
        t.Place(p);
        t.ShowFrame();
    });
    expectSecondFrameLikeFresh(changed, "child colour change");
}

}  // namespace
}  // namespace flash::display
