// The displacement map filter: each pixel takes the source pixel displaced by the map's value.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/filters/filters.h"
#include "test_pixels.h"

namespace flash::render {
namespace {

// An 8 x 1 opaque source whose pixel i has blue i * 10 + 5, so every pixel is told apart.
PixelBuffer numberedRow() {
    PixelBuffer b(8, 1);
    for (int x = 0; x < 8; ++x) b.view().row(0)[x] = packPixel(255, 0, 0, static_cast<uint32_t>(x * 10 + 5));
    return b;
}

// Which source pixel each output pixel came from (-1: none of them).
std::vector<int> sources(const FilterResult& r) {
    std::vector<int> out;
    for (int x = 0; x < r.image.width(); ++x) {
        Pixel p = r.image.pixels()[static_cast<size_t>(x)];
        int b = static_cast<int>(p & 0xFF);
        out.push_back((p >> 24) == 255 && (p & 0xFFFF00) == 0 && b % 10 == 5 ? b / 10 : -1);
    }
    return out;
}

// A map of `width` x 1 opaque pixels of red `red`.
std::shared_ptr<Bitmap> redMap(int width, uint8_t red) {
    auto m = std::make_shared<Bitmap>();
    m->width = width;
    m->height = 1;
    m->pixels.assign(static_cast<size_t>(width), packPixel(255, red, 0, 0));
    return m;
}

TEST(DisplacementMap, MovesPixelsByTheMapAndTreatsTheEdgesByMode) {
    struct Case {
        const char* name;
        int mapWidth, red, mapPointX;
        uint8_t mode;
        double scale;  // device pixels per object pixel
        std::vector<int> want;
    } cases[] = {
        // Red 128 moves nothing; 129 with scale 256 takes the pixel one to the right.
        {"neutral map", 8, 128, 0, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"wrap", 8, 129, 0, 0, 1, {1, 2, 3, 4, 5, 6, 7, 0}},
        {"clamp", 8, 129, 0, 1, 1, {1, 2, 3, 4, 5, 6, 7, 7}},
        {"ignore keeps the pixel", 8, 129, 0, 2, 1, {1, 2, 3, 4, 5, 6, 7, 7}},
        {"colour fills in", 8, 129, 0, 3, 1, {1, 2, 3, 4, 5, 6, 7, -1}},
        {"left by two", 8, 126, 0, 1, 1, {0, 0, 0, 1, 2, 3, 4, 5}},
        // A map of 3 pixels placed at x 2 moves only pixels 2..4.
        {"outside the map nothing moves", 3, 129, 2, 0, 1, {0, 1, 3, 4, 5, 5, 6, 7}},
        // At twice the size each map pixel covers two device pixels and the move doubles.
        {"scaled with the stage", 2, 129, 1, 1, 2, {0, 1, 4, 5, 6, 7, 6, 7}},
    };
    for (const Case& c : cases) {
        DisplacementMapFilter f;
        f.map = redMap(c.mapWidth, static_cast<uint8_t>(c.red));
        f.mapPointX = c.mapPointX;
        f.componentX = 1;
        f.componentY = 4;  // blue: 0, but scaleY is 0, so no vertical move
        f.scaleX = 256;
        f.mode = c.mode;
        f.color = {0, 255, 0, 255};
        FilterOptions o;
        o.scale = c.scale;
        PixelBuffer src = numberedRow();
        FilterResult r = applyFilter(src.view(), f, o);
        EXPECT_EQ(r.offsetX, 0) << c.name;
        EXPECT_EQ(sources(r), c.want) << c.name;
    }
}

TEST(DisplacementMap, WithoutAMapOrWithAnEmptyOneTheImageStays) {
    PixelBuffer src = numberedRow();
    DisplacementMapFilter none;
    none.scaleX = 1e300;
    EXPECT_EQ(applyFilter(src.view(), none).image.pixels(), src.pixels());
    DisplacementMapFilter empty = none;
    empty.map = std::make_shared<Bitmap>();
    EXPECT_EQ(applyFilter(src.view(), empty).image.pixels(), src.pixels());
    // A map whose pixels fall short of its size is not read.
    DisplacementMapFilter broken = none;
    auto m = redMap(8, 200);
    m->height = 1000;
    broken.map = m;
    EXPECT_EQ(applyFilter(src.view(), broken).image.pixels(), src.pixels());
}

TEST(DisplacementMap, InAChainTheMapStaysOnTheObject) {
    // An invisible shadow 2 px to the left grows the image on the left and leaves the pixels
    // as they are; a one-pixel map at the object's origin must still move the object's first
    // pixel, now at x 2 of the grown image.
    DropShadowFilter grow;
    grow.color = {0, 0, 0, 0};
    grow.blurX = grow.blurY = 0;
    grow.angle = 0;
    grow.distance = -2;
    DisplacementMapFilter f;
    f.map = redMap(1, 129);
    f.componentX = 1;
    f.scaleX = 256;
    f.mode = 1;
    PixelBuffer src = numberedRow();
    FilterRunner runner;
    FilterResult r = runner.applyList(src.view(), {Filter{grow}, Filter{f}});
    ASSERT_EQ(r.offsetX, -2);
    std::vector<int> want = {-1, -1, 1, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(sources(r), want);
}

}  // namespace
}  // namespace flash::render
