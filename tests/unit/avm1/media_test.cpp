// BitmapData and its pixel code, ColorTransform, Transform, Stage, System and the device
// classes, through the VM's C++ API and directly on avm1::pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "avm1/bitmap_pixels.h"
#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "run_helpers.h"

using avm1::Args;
using avm1::String;
using avm1::Value;
using avm1test::Rig;
namespace px = avm1::pixels;

namespace {

// A host whose window is larger than the movie's stage.
struct WideHost : avm1test::StubHost {
    using StubHost::StubHost;
    // Both sizes exceed the 550 pixel stage width the tests expect under showAll, so a test can
    // tell from Stage.width alone whether the window or the movie was measured.
    double viewportWidth() override { return 900; }
    double viewportHeight() override { return 700; }
    // The field is read on each call, so a test may change it after the VM is built. The tests
    // below use 0 for a movie limited to local files and 1 for one with network access.
    std::uint32_t movieFileAttributes() override { return attributes; }
    std::uint32_t attributes = 0;
};

// Wraps a host and a VM so tests can reach script objects from C++ without assembling bytecode.
// The host is declared before the VM because the VM is built from it. Members are destroyed in
// reverse order, so the host also outlives the VM. The host is attached only once both exist.
struct Api {
    explicit Api(int version = 8) : host(version), vm(host, version) { host.attach(vm); }
    WideHost host;
    avm1::Vm vm;
    // Walks a dotted name from the global object with one getMember per part, so "a.b" looks up
    // "a" on the global and then "b" on the result. These are ordinary script reads: a property
    // computed on access is computed afresh by each call, which the sandboxType checks depend on.
    Value path(const std::string& dotted) {
        Value v(vm.global());
        std::size_t start = 0;
        while (start <= dotted.size()) {
            std::size_t dot = dotted.find('.', start);
            std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            v = vm.getMember(v, String(part));
            // The last part has no dot after it. Without this exit, npos + 1 would wrap start to 0
            // and the walk would begin again.
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return v;
    }
    // The arguments are taken by value, so the storage that Args points into lives until the
    // method has returned.
    Value call(const Value& obj, const char* method, std::vector<Value> args = {}) {
        return vm.callMethod(obj, String(method), Args{args.data(), args.size()});
    }
    // Looks the class up by name each time, so a class that a test has replaced in the global tree
    // is the one constructed. A refused construction comes back as a value that is not an object,
    // which several tests check.
    Value construct(const std::string& cls, std::vector<Value> args = {}) {
        return vm.construct(path(cls), Args{args.data(), args.size()});
    }
    Value get(const Value& o, const char* name) { return vm.getMember(o, String(name)); }
    void set(const Value& o, const char* name, const Value& v) { vm.setMember(o, String(name), v); }
    std::string str(const Value& v) { return vm.toString(v).str(); }
    double num(const Value& v) { return vm.toNumber(v); }
};

}  // namespace

// ---- pixels --------------------------------------------------------------------------------

TEST(Pixels, PremultipliedStorageLosesPrecisionLikeTheReferencePlayer) {
    struct Case { std::uint32_t in, out; };
    // Worked example for 0x44444444: a channel of 68 at alpha 68 is stored as 68 * 68 / 255 =
    // 18.13, so 18. Reading it back gives 18 * 255 / 68 = 67.5, which comes out as 67, or 0x43.
    const Case cases[] = {
        {0xAABBCCDDu, 0xAABBCCDCu},  // translucent: channels round to the stored precision
        {0x220000ACu, 0x220000ACu},
        {0x44444444u, 0x44434343u},
        {0x10101010u, 0x10101010u},
        {0xFF123456u, 0xFF123456u},  // opaque pixels keep their colour
        {0x00FFFFFFu, 0x00000000u},  // fully transparent pixels lose their colour
    };
    for (const Case& c : cases) {
        // A new bitmap for each case, written at its last pixel, so no case sees what another
        // stored.
        px::Bitmap b(2, 2, true, 0);
        b.setPixel32(1, 1, c.in);
        EXPECT_EQ(b.getPixel32(1, 1), c.out) << std::hex << c.in;
    }
}

TEST(Pixels, OpaqueBitmapsIgnoreAlphaAndOutsideReadsAreZero) {
    // The fill colour has alpha 0 but reads back with alpha 0xFF and its colour intact: an opaque
    // bitmap must not premultiply by the alpha it is given, or this fill would turn black.
    px::Bitmap b(3, 2, false, 0x00112233u);
    EXPECT_EQ(b.getPixel32(0, 0), 0xFF112233u);
    b.setPixel32(2, 1, 0x10FFFFFFu);
    EXPECT_EQ(b.getPixel32(2, 1), 0xFFFFFFFFu);
    // Column 3 is one past the right edge of a row of three. A check of the flat index alone would
    // let it through as the first pixel of the next row and return 0xFF112233. The 0 shows that x
    // is checked against the width.
    EXPECT_EQ(b.getPixel32(3, 0), 0u);
    EXPECT_EQ(b.getPixel32(-1, 0), 0u);
    b.setPixel32(5, 5, 0xFF000000u);  // outside: ignored, no write past the buffer
    // 3 x 2 pixels: the write outside must not have grown the buffer either.
    EXPECT_EQ(b.data().size(), 6u);
}

TEST(Pixels, FillRectAndCopyPixelsClipToBothBitmaps) {
    px::Bitmap dst(4, 4, true, 0xFF000000u);
    // The rectangle spans -2 to 1 on both axes, so clipping has to shorten it as well as move its
    // corner. If only the corner moved to 0, the fill would cover all 4x4 pixels and reach (2, 2).
    dst.fillRect({-2, -2, 4, 4}, 0xFFFF0000u);  // only the top-left 2x2 lies inside
    EXPECT_EQ(dst.getPixel32(1, 1), 0xFFFF0000u);
    EXPECT_EQ(dst.getPixel32(2, 2), 0xFF000000u);

    px::Bitmap src(3, 3, true, 0xFF00FF00u);
    dst.copyPixels(src, {1, 1, 10, 10}, 3, 3, false);  // 2x2 left of the source, 1x1 fits
    EXPECT_EQ(dst.getPixel32(3, 3), 0xFF00FF00u);
    EXPECT_EQ(dst.getPixel32(2, 3), 0xFF000000u);
    // The first two source columns and rows fall off the destination, so source pixel (2, 2) lands
    // on (0, 0) and nothing else is copied. Pixel (1, 1) would need source pixel (3, 3), which
    // does not exist, and so keeps the red of the earlier fill.
    dst.copyPixels(src, {0, 0, 3, 3}, -2, -2, false);  // negative destination moves the source
    EXPECT_EQ(dst.getPixel32(0, 0), 0xFF00FF00u);
    EXPECT_EQ(dst.getPixel32(1, 1), 0xFFFF0000u);
}

// The same half transparent white goes over opaque black twice, and only the last argument
// differs. Without merging, the source pixel replaces the destination along with its alpha. With
// merging, the result stays opaque and each colour channel is 255 * 128 / 255 = 128, or 0x80.
TEST(Pixels, CopyPixelsMergesTranslucentSourcesOnlyWhenAsked) {
    px::Bitmap src(1, 1, true, 0x80FFFFFFu);
    px::Bitmap replaced(1, 1, true, 0xFF000000u), merged(1, 1, true, 0xFF000000u);
    replaced.copyPixels(src, {0, 0, 1, 1}, 0, 0, false);
    merged.copyPixels(src, {0, 0, 1, 1}, 0, 0, true);
    EXPECT_EQ(replaced.getPixel32(0, 0) >> 24, 0x80u);
    EXPECT_EQ(merged.getPixel32(0, 0) >> 24, 0xFFu);
    EXPECT_EQ(merged.getPixel32(0, 0) & 0xFF, 0x80u);
}

TEST(Pixels, FloodFillStopsAtOtherColoursAndHandlesLargeAreas) {
    px::Bitmap b(5, 5, true, 0xFFFFFFFFu);
    // The wall runs the full height, so the right part cannot be reached from the left one. The
    // fill must get to (1, 4) in the far corner of its side, yet leave both the wall and the white
    // at (3, 0) alone.
    for (int y = 0; y < 5; ++y) b.setPixel32(2, y, 0xFF000000u);  // a wall
    b.floodFill(0, 0, 0xFFFF0000u);
    EXPECT_EQ(b.getPixel32(1, 4), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel32(2, 2), 0xFF000000u);
    EXPECT_EQ(b.getPixel32(3, 0), 0xFFFFFFFFu);

    // This is 1,152,000 connected pixels of one colour. A fill that recursed once per pixel could
    // exhaust the call stack here.
    px::Bitmap big(2880, 400, false, 0);  // no recursion: a large area fills in one go
    big.floodFill(100, 100, 0xFF00FF00u);
    EXPECT_EQ(big.getPixel32(2879, 399), 0xFF00FF00u);
}

TEST(Pixels, ColorBoundsAndCompare) {
    px::Bitmap b(6, 4, true, 0xFFFFFFFFu);
    b.setPixel32(1, 2, 0xFFFF0000u);
    b.setPixel32(4, 1, 0xFFFF0000u);
    // The arguments are the mask, the colour and whether to look for pixels that match it. The
    // result is the smallest rectangle holding both red pixels: columns 1 to 4 give a width of 4
    // and rows 1 to 2 a height of 2. Its own corner (1, 1) is not red, so the bounds must be
    // gathered per axis.
    px::IntRect r = b.colorBounds(0xFFFFFFFFu, 0xFFFF0000u, true);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 1);
    EXPECT_EQ(r.w, 4);
    EXPECT_EQ(r.h, 2);

    // The second bitmap differs from the first in width alone and the third in height alone, so
    // each error code has one cause. The default constructed diff has no chosen size; the
    // comparison that finds a difference has to give it one.
    px::Bitmap same(6, 4, true, 0xFFFFFFFFu), narrow(5, 4, true, 0), low(6, 3, true, 0), diff;
    EXPECT_EQ(px::compareBitmaps(same, same, &diff), 0);
    EXPECT_EQ(px::compareBitmaps(same, narrow, &diff), -3);
    EXPECT_EQ(px::compareBitmaps(same, low, &diff), -4);
    // Result 1 means the sizes agree and some pixel differs, and only then is diff examined. The
    // ASSERT ends the test otherwise, since the reads below would have no meaning.
    ASSERT_EQ(px::compareBitmaps(b, same, &diff), 1);
    // Per channel this minus other, modulo 256: red 0xFF-0xFF, green and blue 0x00-0xFF.
    EXPECT_EQ(diff.getPixel32(1, 2), 0xFF000101u);
    // Equal pixels become fully transparent, which sets them apart from differing ones.
    EXPECT_EQ(diff.getPixel32(0, 0), 0u);
}

TEST(Pixels, ThresholdCountsAndWritesPassingPixels) {
    px::Bitmap src(4, 1, true, 0);
    // Only the blue byte varies, and 0x20 is itself among the values, so the strict and the
    // inclusive comparisons give different counts.
    const std::uint32_t values[] = {0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u};
    for (int x = 0; x < 4; ++x) src.setPixel32(x, 0, values[x]);
    struct Case { int op; int count; };
    // Each row is an operator number and how many of 0x10, 0x20, 0x30 and 0x40 satisfy it against
    // 0x20. For example, operator 1 is <= and accepts 0x10 and 0x20, giving 2. The numbers select
    // the operator, so their order is part of the contract of threshold().
    const Case cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 1}, {5, 3}};  // < <= > >= == != 0x20
    for (const Case& c : cases) {
        px::Bitmap dst(4, 1, true, 0);
        // The mask 0x000000FF keeps the blue byte and drops the opaque alpha, which would
        // otherwise put each of the pixels far above 0x20. Failing pixels are copied from the
        // source here, but the count covers passing ones only.
        EXPECT_EQ(dst.threshold(src, {0, 0, 4, 1}, 0, 0, c.op, 0x20, 0xFFFF0000u, 0x000000FFu, true), c.count) << c.op;
    }
    px::Bitmap dst(4, 1, true, 0);
    dst.threshold(src, {0, 0, 4, 1}, 0, 0, 0, 0x20, 0xFFFF0000u, 0x000000FFu, false);
    // 0x10 is below 0x20, so the pixel takes the replacement colour. 0x20 is not below itself, so
    // the next pixel fails and keeps the destination's 0.
    EXPECT_EQ(dst.getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dst.getPixel32(1, 0), 0u);  // failed and not copied
}

// Equal seeds must give equal buffers and a different seed a different one. Whole buffers are
// compared, so one differing pixel is enough to fail the equality.
TEST(Pixels, NoiseAndPerlinNoiseAreDeterministic) {
    px::Bitmap a(16, 16, true, 0), b(16, 16, true, 0), c(16, 16, true, 0);
    a.noise(42, 0, 255, 7, false);
    b.noise(42, 0, 255, 7, false);
    c.noise(43, 0, 255, 7, false);
    EXPECT_EQ(a.data(), b.data());
    EXPECT_NE(a.data(), c.data());
    px::PerlinParams p;
    p.baseX = p.baseY = 8;
    p.octaves = 3;
    p.seed = 7;
    p.fractal = true;
    // Both bitmaps get the same parameters, so any state kept from the first call to the second
    // would show as a difference.
    px::perlinNoise(a, p);
    px::perlinNoise(b, p);
    EXPECT_EQ(a.data(), b.data());
}

// Pixels the reference player gives for a 3x3 bitmap: the lattice gradient noise seeded by a
// Park-Miller generator (turbulence, and stitched fractal noise), and the rule that each
// computed channel takes the next gradient table (red alone and green alone look the same).
TEST(Pixels, PerlinNoiseMatchesTheReferencePlayer) {
    // The rows array lists the nine pixels row by row: entry i belongs to x = i % 3, y = i / 3.
    struct Case {
        double base;
        double baseY;
        bool stitch, fractal;
        int channels;
        std::uint32_t rows[9];
    };
    // The last three cases differ only in their channels: 7 is red, green and blue, 1 is red and 2
    // is green. At the second pixel the first of them has red 0x85 and green 0x77. Green alone
    // gives 0x85 there, because it now takes the table that red took before. A generator that tied
    // tables to fixed channels would fail the last case.
    const Case cases[] = {
        {3, 3, false, false, 7,
         {0xff000000, 0xff412335, 0xff5e2643, 0xff32852d, 0xff435511, 0xff38745a, 0xff226647, 0xff49696e, 0xff812b26}},
        {100, 80, true, true, 7,
         {0xff7f7f7f, 0xff85776d, 0xff8a8783, 0xff6f6879, 0xff887078, 0xff799d5e, 0xff8da677, 0xff866e9d, 0xff6b8180}},
        {100, 80, true, true, 1,
         {0xff7f0000, 0xff850000, 0xff8a0000, 0xff6f0000, 0xff880000, 0xff790000, 0xff8d0000, 0xff860000, 0xff6b0000}},
        {100, 80, true, true, 2,
         {0xff007f00, 0xff008500, 0xff008a00, 0xff006f00, 0xff008800, 0xff007900, 0xff008d00, 0xff008600, 0xff006b00}},
    };
    for (const Case& c : cases) {
        // The starting colour has no zero channel, so a channel that is not selected must be
        // cleared and not merely left as it was.
        px::Bitmap b(3, 3, false, 0xFFAABBCCu);
        px::PerlinParams p;
        p.baseX = c.base;
        p.baseY = c.baseY;
        p.octaves = 4;
        p.seed = 100;
        p.stitch = c.stitch;
        p.fractal = c.fractal;
        p.channels = c.channels;
        px::perlinNoise(b, p);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(b.getPixel32(i % 3, i / 3), c.rows[i]) << c.base << " channels " << c.channels << " pixel " << i;
    }
}

// draw() of a bitmap: each destination pixel takes the source pixel under its centre through
// the matrix, inside the clip only; translucent pixels blend over the destination.
TEST(Pixels, DrawBitmapMapsPixelCentresInsideTheClip) {
    // Four different source colours, so a swapped axis or an offset of one pixel shows up as the
    // wrong colour.
    px::Bitmap src(2, 2, true, 0);
    src.setPixel32(0, 0, 0xFFFF0000u);
    src.setPixel32(1, 0, 0xFF00FF00u);
    src.setPixel32(0, 1, 0xFF0000FFu);
    src.setPixel32(1, 1, 0x80FFFFFFu);
    px::Bitmap dst(10, 10, false, 0x000000);
    // The order is a, b, c, d, tx, ty: the source is doubled and moved to (3, 3), covering 3 to 6
    // on both axes. Going back, pixel (5, 3) has its centre at (5.5, 3.5), which maps to ((5.5 -
    // 3) / 2, (3.5 - 3) / 2) = (1.25, 0.25) and so takes source pixel (1, 0), the green one.
    const double scale2At3[6] = {2, 0, 0, 2, 3, 3};
    // The clip ends at column 6, inside the scaled drawing. Pixel (6, 3) would otherwise map to
    // (1.75, 0.25) and turn green.
    px::drawBitmap(dst, src, scale2At3, {0, 0, 6, 10});
    struct Case { int x, y; std::uint32_t argb; } cases[] = {
        {3, 3, 0xFFFF0000u}, {4, 4, 0xFFFF0000u}, {5, 3, 0xFF00FF00u}, {3, 5, 0xFF0000FFu},
        {2, 2, 0xFF000000u},  // left of the drawing
        {6, 3, 0xFF000000u},  // right of the clip
        {5, 5, 0xFF808080u},  // half white over black
    };
    for (const Case& c : cases) EXPECT_EQ(dst.getPixel32(c.x, c.y), c.argb) << c.x << "," << c.y;
    // A matrix of zeros has no inverse, so no destination pixel can be mapped back to a source
    // pixel. The draw must then leave the destination as it is, which the copy taken beforehand
    // proves for the whole buffer.
    const double singular[6] = {0, 0, 0, 0, 1, 1};
    px::Bitmap before = dst;
    px::drawBitmap(dst, src, singular, dst.bounds());
    EXPECT_EQ(dst.data(), before.data());
}

// The dissolve order visits every pixel of a rectangle once before it repeats, for any count.
TEST(Pixels, DissolveOrderCoversEveryPixelOnce) {
    // The counts include 1, powers of two and their neighbours, such as 7, 8 and 9 or 1023, 1024
    // and 1025, where a sequence built on a number of bits would change length or need to skip
    // values.
    for (std::uint64_t count : {1u, 2u, 3u, 7u, 8u, 9u, 100u, 300u, 1023u, 1024u, 1025u, 65537u, 300000u}) {
        px::DissolveOrder order(count);
        std::vector<bool> seen(count, false);
        // States run from 1 to count, not from 0, so the pixel index is the state minus 1.
        std::uint32_t state = 1;
        for (std::uint64_t i = 0; i < count; ++i) {
            // The range is asserted before the state is used as an index: a state of 0 would wrap
            // to a huge index in seen, and one above count would read past its end.
            ASSERT_GE(state, 1u);
            ASSERT_LE(state, count);
            ASSERT_FALSE(seen[state - 1]) << count << " repeats at step " << i;
            seen[state - 1] = true;
            state = order.next(state);
        }
        EXPECT_EQ(state, 1u) << count;  // and then starts over
    }
}

// Each call writes the pixel its seed names and numPixels more; the seed it returns names the
// last one, so a chain of calls adds numPixels new pixels per call until all are written.
TEST(Pixels, PixelDissolveChainsWithoutGaps) {
    // The number of calls exceeds what is needed to fill the rectangle, except where n is 0, so
    // the end of the order is tested too. For 10x10 with n = 1, call k leaves 1 + k black pixels,
    // all 100 are black after call 99, and the other 21 calls must change nothing.
    struct Case { int w, h, n, calls; } cases[] = {{10, 10, 1, 120}, {10, 10, 3, 40}, {7, 9, 5, 20}, {10, 10, 0, 3}};
    for (const Case& c : cases) {
        px::Bitmap b(c.w, c.h, false, 0xFFFFFF);
        // The seed is larger than either rectangle's pixel count, so the first call has to bring
        // it into range itself.
        std::int32_t seed = 12345;
        const int total = c.w * c.h;
        for (int k = 1; k <= c.calls; ++k) {
            // Source and destination are the same white bitmap, so black can only come from the
            // fill colour. The returned seed goes into the next call, which starts by writing that
            // pixel again. That is why the expected count is 1 + n * k and not (1 + n) * k, and
            // why n = 0 stays at one pixel forever.
            seed = px::pixelDissolve(b, b, {0, 0, c.w, c.h}, 0, 0, seed, c.n, 0xFF000000u, true);
            int black = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) black += b.getPixel32(x, y) == 0xFF000000u;
            ASSERT_EQ(black, std::min(total, 1 + c.n * k)) << c.w << "x" << c.h << " n=" << c.n << " call " << k;
        }
    }
}

// Script numbers that make no lattice coordinate (NaN or infinite frequencies and offsets, bases
// so small that the stitch period overflows) draw what a zero frequency draws.
// A base or offset that is not a number makes every sample not a number: the channels come out
// 0, as the reference player draws perlinNoise(null, ...). Infinite coordinates are sampled at
// the lattice origin (zero-frequency noise).
TEST(Pixels, PerlinNoiseWithUnusableNumbers) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Leaves the bases, offsets, stitching and channels at their defaults. Every case starts from
    // a copy of it, so the cases differ from the reference drawing only in the fields they set.
    px::PerlinParams plain;
    plain.octaves = 2;
    plain.seed = 3;
    plain.fractal = true;
    px::Bitmap zeroFrequency(8, 8, true, 0);
    px::perlinNoise(zeroFrequency, plain);
    const px::Bitmap black(8, 8, true, 0xFF000000u);
    // The expected bitmap is held by reference, so both reference bitmaps must be declared before
    // the table and outlive it.
    struct Case { double baseX, baseY; double offset; bool stitch; const px::Bitmap& expected; };
    // The result depends on what frequency times offset gives. A base of 0 stands for frequency 0,
    // and 0 * infinity is not a number, so the drawing is black. A base of 1e-300 gives a huge but
    // finite frequency, and its product with infinity is infinite, so the drawing equals the zero
    // frequency one.
    const Case cases[] = {
        {nan, nan, 0, false, black},     {nan, 3, 0, true, black},    {3, nan, 0, false, black},
        {1e-300, 1e-300, nan, true, black}, {0, 0, nan, false, black},   {0, 0, inf, false, black},  // 0 * inf
        {1e-300, 1e-300, inf, false, zeroFrequency}, {1e-300, 1e-300, -inf, true, zeroFrequency},
    };
    for (const Case& c : cases) {
        px::PerlinParams p = plain;
        p.baseX = c.baseX;
        p.baseY = c.baseY;
        p.stitch = c.stitch;
        p.offsets = {c.offset, c.offset, c.offset, c.offset};
        px::Bitmap b(8, 8, true, 0);
        px::perlinNoise(b, p);
        EXPECT_EQ(b.data(), c.expected.data()) << c.baseX << " " << c.baseY << " " << c.offset << " " << c.stitch;
    }
}

// Reading a translucent pixel divides by its alpha through a truncated 8.8 reciprocal, as the
// reference player does (perlinNoise stores its channels as they come, so every stored value
// can be read back).
TEST(Pixels, TranslucentReadsUseTheReferenceReciprocal) {
    // The first value is the premultiplied pixel as stored and the second is what a reader gets.
    // Calling unpremultiply directly lets the table hold stored values of its own choosing,
    // including a channel larger than its alpha.
    struct Case { std::uint32_t stored, read; };
    // First row worked through: 255 * 256 / 121 is cut to 539, and 90 * 539 / 256 = 189.49, which
    // rounds to 189. Exact division would give 189.67 and round to 190. Replacing the reciprocal
    // with a plain rounded division therefore breaks this row, and the second in the same way.
    const Case cases[] = {
        {0x795A0000u, 0x79BD0000u},  // 90 * 255 / 121 = 189.67 reads 189
        {0x873A0000u, 0x876D0000u},  // 58 at 135 = 109.56 reads 109
        {0x6B110000u, 0x6B290000u},  // 17 at 107 = 40.51 reads 41
        {0x41030000u, 0x410C0000u},  // 3 at 65 = 11.77 reads 12
        {0x10101010u, 0x10FFFFFFu},  // a channel at the alpha reads full
        {0x80FF0000u, 0x80FF0000u},  // above the alpha: clamped
    };
    for (const Case& c : cases) EXPECT_EQ(px::unpremultiply(c.stored), c.read) << std::hex << c.stored;
}

// ---- BitmapData --------------------------------------------------------------------------

TEST(BitmapData, SizeLimitsDependOnTheSwfVersion) {
    struct Case { int version; double w, h; bool made; };
    // Up to version 9 the rows put the limit at 2880 per side. Version 10 has two limits: 8191 per
    // side, and a total. 8191 x 2048 is 16,775,168 pixels and fits, 4096 x 4097 is 16,781,312 and
    // does not, and 8192 x 1 fails on its side alone.
    const Case cases[] = {
        {8, 2880, 2880, true},   {8, 2881, 1, false},     {8, 1, 2881, false}, {8, 0, 5, false},
        {8, 5, -1, false},       {9, 2880, 1, true},      {10, 8191, 2048, true}, {10, 8192, 1, false},
        {10, 4096, 4097, false},  // more than 16,777,215 pixels
        {8, 2.9, 1.9, true},      // fractions are cut
    };
    for (const Case& c : cases) {
        // The version is fixed when the VM is built, so each case needs its own.
        Api api(c.version);
        Value b = api.construct("flash.display.BitmapData", {Value(c.w), Value(c.h)});
        EXPECT_EQ(b.isObject(), c.made) << c.version << " " << c.w << "x" << c.h;
    }
    Api api(8);
    // The height has no default: leaving it out makes the constructor yield undefined.
    EXPECT_TRUE(api.construct("flash.display.BitmapData", {Value(5)}).isUndefined());
}

// The error codes of hitTest and pixelDissolve name the argument that is wrong.
TEST(BitmapData, ArgumentErrorsNameTheArgument) {
    Api api;
    Value b = api.construct("flash.display.BitmapData", {Value(4), Value(4)});
    Value other = api.construct("flash.display.BitmapData", {Value(4), Value(4)});
    Value p = api.construct("flash.geom.Point", {Value(0), Value(0)});
    Value u;
    // A plain object with numeric x and y, to see where something that is not a flash.geom.Point
    // is accepted.
    avm1::Object* like = api.vm.newObject();
    api.vm.set(like, String("x"), Value(0));
    api.vm.set(like, String("y"), Value(0));
    Value pointLike(like);
    // The arguments are the first point, its alpha threshold, the object to test against, that
    // object's point and its threshold. The order of the checks shows in the third and fourth
    // rows: a plain object as the first point is answered with -2 while the second point is
    // missing, yet the test runs and hits once both points are given.
    struct Case { std::vector<Value> args; double code; } hits[] = {
        {{u, u, u, u, u}, -2},             // no first point
        {{p, Value(0), other, u, u}, -4},  // against a bitmap without its point
        {{pointLike, Value(0), other, u, u}, -2},
        {{pointLike, Value(0), other, pointLike, u}, 1},
        {{p, Value(0), other, Value::null(), u}, -4},
        {{p, Value(0), Value::null(), u, u}, -3},
    };
    // Codes and the hit result are compared as numbers, and the message prints the row's index in
    // the table.
    for (const Case& c : hits) EXPECT_EQ(api.num(api.call(b, "hitTest", c.args)), c.code) << &c - hits;
    // A null source gives -1 and a null rectangle gives -4; the other arguments are valid, so each
    // code has a single cause.
    EXPECT_EQ(api.num(api.call(b, "pixelDissolve", {Value::null(), api.get(b, "rectangle"), p, Value(0), Value(1)})), -1);
    EXPECT_EQ(api.num(api.call(b, "pixelDissolve", {other, Value::null(), p, Value(0), Value(1)})), -4);
}

// rectangle is made by whatever flash.geom.Rectangle holds when it is read.
TEST(BitmapData, RectangleComesFromTheCurrentRectangleClass) {
    Api api;
    Value b = api.construct("flash.display.BitmapData", {Value(20), Value(30)});
    // The original class is saved before it is overwritten, because the last check puts it back.
    Value geom = api.path("flash.geom"), original = api.path("flash.geom.Rectangle");
    // A number cannot be constructed, so the read gives -1, the same value as on a disposed
    // bitmap.
    api.set(geom, "Rectangle", Value(2));
    EXPECT_EQ(api.num(api.get(b, "rectangle")), -1);
    // The getter passes x, y, width and height to whatever constructor it finds. Point takes the
    // first two, so 0, 0, 20, 30 becomes (x=0, y=0).
    api.set(geom, "Rectangle", api.path("flash.geom.Point"));
    EXPECT_EQ(api.str(api.get(b, "rectangle")), "(x=0, y=0)");
    api.set(geom, "Rectangle", original);
    EXPECT_EQ(api.str(api.get(b, "rectangle")), "(x=0, y=0, w=20, h=30)");
}

// clone() gives the copy the original's prototype, whatever a script made it.
TEST(BitmapData, CloneKeepsTheOriginalsPrototype) {
    Api api;
    Value orig = api.construct("flash.display.BitmapData", {Value(10), Value(10)});
    avm1::Object* proto = api.vm.newObject();
    api.vm.set(proto, String("width"), Value(20));
    // Once __proto__ is replaced, the bitmap no longer inherits from BitmapData.prototype, so
    // clone has to be placed on the new prototype for the call below to find it.
    api.vm.set(proto, String("clone"), api.path("flash.display.BitmapData.prototype.clone"));
    api.set(orig, "__proto__", Value(proto));
    Value cl = api.call(orig, "clone");
    EXPECT_EQ(api.get(cl, "__proto__").objectOrNull(), proto);
    // The bitmap is 10 wide. A result of 20 shows that width is found through the prototype chain
    // and is not a property the clone owns.
    EXPECT_EQ(api.num(api.get(cl, "width")), 20);  // the prototype's, not the bitmap's
}

TEST(BitmapData, PropertiesPixelsAndDispose) {
    Api api;
    // The third argument makes the bitmap opaque and the fourth is the fill colour.
    Value b = api.construct("flash.display.BitmapData", {Value(20), Value(30), Value(false), Value(0xEEDDEE)});
    ASSERT_TRUE(b.isObject());
    EXPECT_EQ(api.num(api.get(b, "width")), 20);
    EXPECT_EQ(api.str(api.get(b, "rectangle")), "(x=0, y=0, w=20, h=30)");
    EXPECT_FALSE(api.vm.toBool(api.get(b, "transparent")));
    EXPECT_EQ(api.num(api.call(b, "getPixel", {Value(1), Value(1)})), 0xEEDDEE);
    // getPixel32 returns a signed 32-bit number. The pixel is 0xFFEEDDEE, and 0xFFEEDDEE -
    // 0x100000000 = -1122834.
    EXPECT_EQ(api.num(api.call(b, "getPixel32", {Value(1), Value(1)})), -1122834);
    // Column 20 is just outside. A live bitmap answers 0 there, while a disposed one answers -1
    // for any of the reads below.
    EXPECT_EQ(api.num(api.call(b, "getPixel", {Value(20), Value(1)})), 0);
    // Covers 2 to 4 on both axes, so (4, 4) is the last pixel filled and (5, 5) the first one left
    // alone.
    Value rect = api.construct("flash.geom.Rectangle", {Value(2), Value(2), Value(3), Value(3)});
    api.call(b, "fillRect", {rect, Value(0xFF0000)});
    EXPECT_EQ(api.num(api.call(b, "getPixel", {Value(4), Value(4)})), 0xFF0000);
    EXPECT_EQ(api.num(api.call(b, "getPixel", {Value(5), Value(5)})), 0xEEDDEE);

    // The clone must be taken before dispose(), since the later checks show that it owns its
    // pixels and can still be read.
    Value clone = api.call(b, "clone");
    api.call(b, "dispose");
    for (const char* p : {"width", "height", "transparent", "rectangle"}) EXPECT_EQ(api.num(api.get(b, p)), -1) << p;
    EXPECT_EQ(api.num(api.call(b, "getPixel", {Value(1), Value(1)})), -1);
    EXPECT_EQ(api.num(api.call(clone, "getPixel", {Value(4), Value(4)})), 0xFF0000);  // the clone keeps its pixels
    // The code tells which side is disposed: -2 for the argument and -1 for the object the method
    // is called on.
    EXPECT_EQ(api.num(api.call(clone, "compare", {b})), -2);
    EXPECT_EQ(api.num(api.call(b, "compare", {clone})), -1);
}

TEST(BitmapData, ScriptAllocationsAreChargedToTheMemoryLimit) {
    // Separates the two kinds of output: lines collects what the script traces, while logged
    // collects what the VM reports to the host. The text is copied because a string_view does not
    // own it.
    struct LogHost : avm1test::StubHost {
        void log(std::string_view line) override { logged.emplace_back(line); }
        std::vector<std::string> logged;
    } host;
    avm1::VmLimits limits;
    // 64 << 20 is 67,108,864 bytes. At 4 bytes per pixel a 2880 x 2880 bitmap takes 33,177,600, so
    // two need 66,355,200 and leave too little for a third. The script loops without an exit and
    // keeps each bitmap in an array, so garbage collection cannot free them and only the limit can
    // end it.
    limits.maxHeapBytes = 64u << 20;
    avm1::Vm vm(host, 8, limits);
    host.attach(vm);
    // Each 2880x2880 bitmap holds 33 MB; keeping them all must stop the script, not the player.
    vm.runActions(host.root.get(),
                  avm1test::assembleCode(
                      "push 0; push \"Array\"; newobject; store 1; pop; "
                      "loop: push 2880, 2880, 2; push \"flash\"; getvariable; push \"display\"; getmember; "
                      "push \"BitmapData\"; newmethod; push 1, r1; push \"push\"; callmethod; pop; "
                      "push \"made\"; trace; jump loop"));
    EXPECT_EQ(host.lines.size(), 2u);  // two fit in 64 MB, the third is refused
    // The stop has to be reported to the host as well, not just happen silently.
    EXPECT_FALSE(host.logged.empty());
}

// ---- ColorTransform and Transform ----------------------------------------------------------

TEST(ColorTransformClass, NativeFieldsRgbAndConcat) {
    Api api;
    Value ct = api.construct("flash.geom.ColorTransform", {Value(0.5), Value(0.5), Value(0.5), Value(0.5), Value(0),
                                                           Value(255), Value(0), Value(50)});
    EXPECT_EQ(api.str(ct), "(redMultiplier=0.5, greenMultiplier=0.5, blueMultiplier=0.5, alphaMultiplier=0.5, "
                           "redOffset=0, greenOffset=255, blueOffset=0, alphaOffset=50)");
    // Fewer than eight arguments give the identity.
    EXPECT_EQ(api.str(api.construct("flash.geom.ColorTransform", {Value(0), Value(2), Value(3)})),
              "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
              "greenOffset=0, blueOffset=0, alphaOffset=0)");
    // The field holds a number, so text that is not numeric is stored as NaN and the string itself
    // is lost.
    api.set(ct, "redMultiplier", Value("Test123"));
    EXPECT_TRUE(std::isnan(api.num(api.get(ct, "redMultiplier"))));
    // Setting rgb writes the three colour offsets and zeroes the colour multipliers, so the result
    // is that flat colour whatever the input was. The green multiplier was 0.5 before and reads 0
    // afterwards.
    api.set(ct, "rgb", Value(0x123456));
    EXPECT_EQ(api.num(api.get(ct, "rgb")), 0x123456);
    EXPECT_EQ(api.num(api.get(ct, "greenMultiplier")), 0);
    Value big = api.construct("flash.geom.ColorTransform");
    // 1000 * 65536 + 1000 * 256 + 1000 = 65793000. Cutting each offset to a byte first would use
    // 232 in place of 1000.
    for (const char* k : {"redOffset", "greenOffset", "blueOffset"}) api.set(big, k, Value(1000));
    EXPECT_EQ(api.num(api.get(big, "rgb")), 65793000);  // offsets are not masked

    Value a = api.construct("flash.geom.ColorTransform", {Value(0.5), Value(1), Value(1), Value(1), Value(10),
                                                          Value(0), Value(0), Value(0)});
    Value b = api.construct("flash.geom.ColorTransform", {Value(0.5), Value(1), Value(1), Value(1), Value(20),
                                                          Value(0), Value(0), Value(0)});
    // concat changes its receiver, and the argument's transform is applied first: 0.5 * (0.5 * x +
    // 20) + 10 = 0.25 * x + 20. The other order would give a red offset of 0.5 * 10 + 20 = 25, so
    // the offsets tell the two apart.
    api.call(a, "concat", {b});
    EXPECT_EQ(api.num(api.get(a, "redMultiplier")), 0.25);
    EXPECT_EQ(api.num(api.get(a, "redOffset")), 20);  // 10 + 20 * 0.5
    // The fields live on the prototype and an instance has no property of its own for them, which
    // a script can observe through hasOwnProperty.
    Value proto = api.path("flash.geom.ColorTransform.prototype");
    EXPECT_TRUE(api.vm.toBool(api.call(proto, "hasOwnProperty", {Value("alphaOffset")})));
    EXPECT_FALSE(api.vm.toBool(api.call(a, "hasOwnProperty", {Value("alphaOffset")})));
}

TEST(TransformClass, NeedsAClip) {
    Api api;
    // Construction yields undefined both without an argument and with an object that is not a
    // clip; only the script object of a display node is accepted.
    EXPECT_TRUE(api.construct("flash.geom.Transform").isUndefined());
    EXPECT_TRUE(api.construct("flash.geom.Transform", {Value(api.vm.newObject())}).isUndefined());
    Value root(api.host.root->scriptObject());
    Value t = api.construct("flash.geom.Transform", {root});
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(api.str(api.get(t, "matrix")), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    EXPECT_EQ(api.str(api.get(t, "colorTransform")),
              "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
              "greenOffset=0, blueOffset=0, alphaOffset=0)");
    // A fresh object on every read.
    EXPECT_FALSE(api.vm.strictEquals(api.get(t, "matrix"), api.get(t, "matrix")));
}

// ---- Stage, System ----------------------------------------------------------------------

TEST(StageObject, AlignKeepsLettersInOrderAndScaleModeFallsBack) {
    Api api;
    Value stage = api.path("Stage");
    struct AlignCase { Value in; const char* out; };
    // The value is converted to a string and searched for the four letters in any case. Each one
    // found appears once, in the order L, T, R, B. So true becomes "true", whose t and r give
    // "TR", and undefined becomes "undefined", which contains none of them.
    const AlignCase aligns[] = {{Value("TL"), "LT"}, {Value("br"), "RB"}, {Value("TllLBbbtRrrlBr"), "LTRB"},
                                {Value("asdf"), ""}, {Value(true), "TR"}, {Value(), ""}};
    for (const AlignCase& c : aligns) {
        api.set(stage, "align", c.in);
        EXPECT_EQ(api.str(api.get(stage, "align")), c.out) << api.str(c.in);
    }
    struct ModeCase { const char* in; const char* out; };
    // Names match in any case and are read back in their standard spelling; an unknown name
    // selects showAll. The noScale row must stay last, because the width check after the loop
    // relies on that mode still being set.
    const ModeCase modes[] = {{"EXACTFIT", "exactFit"}, {"nonsense", "showAll"}, {"noborder", "noBorder"},
                              {"noScale", "noScale"}};
    for (const ModeCase& c : modes) {
        api.set(stage, "scaleMode", Value(c.in));
        EXPECT_EQ(api.str(api.get(stage, "scaleMode")), c.out) << c.in;
    }
    // noScale: the stage is as large as the window.
    EXPECT_EQ(api.num(api.get(stage, "width")), 900);
    // In showAll the size is that of the movie again, whatever the window measures.
    api.set(stage, "scaleMode", Value("showAll"));
    EXPECT_EQ(api.num(api.get(stage, "width")), 550);
}

TEST(StageObject, ResizeListenersHearTheSwitchToNoScale) {
    Rig rig(8);
    // Arguments are pushed last first, followed by their count, the object and the method name;
    // callmethod leaves the result, which pop discards. The onResize listener would print a line
    // before "done" if the switch to noScale raised an event during the assignment.
    std::string out = rig.run(
        "push \"l\", 0; push \"Object\"; newobject; setvariable; "
        "push \"l\"; getvariable; push \"onResize\"; function () { push \"resized\"; trace }; setmember; "
        "push \"l\"; getvariable; push 1; push \"Stage\"; getvariable; push \"addListener\"; callmethod; pop; "
        "push \"Stage\"; getvariable; push \"scaleMode\", \"noScale\"; setmember; push \"done\"; trace");
    // The stub host's window is the stage: nothing changes size, so no event.
    EXPECT_EQ(out, "done\n");
}

TEST(SystemObject, CapabilitiesAndSandbox) {
    Api api;
    Value caps = api.path("System.capabilities");
    std::string server = api.str(api.get(caps, "serverString"));
    // The server string is URL encoded: %20 is a space and %2C a comma, so this part reads "WIN
    // 9,0,124,0".
    EXPECT_NE(server.find("V=WIN%209%2C0%2C124%2C0"), std::string::npos) << server;
    EXPECT_NE(server.find("&PR=f"), std::string::npos);
    EXPECT_EQ(api.str(api.path("System.security.sandboxType")), "localWithFile");
    // Only the host's flag changes here. The next lookup must give the new sandbox, so the
    // property cannot be a value fixed when the VM was built.
    api.host.attributes = 1;
    EXPECT_EQ(api.str(api.path("System.security.sandboxType")), "localWithNetwork");
    Value security = api.path("System.security");
    // With no domain named there is nothing to allow, and the call returns false.
    EXPECT_FALSE(api.vm.toBool(api.call(security, "allowDomain")));
    EXPECT_TRUE(api.vm.toBool(api.call(security, "allowDomain", {Value("example.com")})));
}

TEST(Devices, NothingIsEverReachable) {
    Api api;
    Value cm = api.construct("ContextMenu");
    // The items are switched off in the builtInItems object, not removed, so print still exists
    // and reads false.
    api.call(cm, "hideBuiltInItems");
    EXPECT_FALSE(api.vm.toBool(api.get(api.get(cm, "builtInItems"), "print")));
    Value copy = api.call(cm, "copy");
    // The copy shares the item set: later changes to it show in both.
    EXPECT_TRUE(api.vm.strictEquals(api.get(copy, "builtInItems"), api.get(cm, "builtInItems")));

    // The host's file attributes are 0 here, so connect is refused at once. The socket test near
    // the end covers the case where it fails later.
    Value socket = api.construct("XMLSocket");
    EXPECT_FALSE(api.vm.toBool(api.call(socket, "connect", {Value("localhost"), Value(1024)})));
    Value nc = api.construct("NetConnection");
    EXPECT_FALSE(api.vm.toBool(api.call(nc, "connect", {Value("rtmp://example.com/app")})));
    // A null address asks for no server, and this is the one connect on a NetConnection that
    // succeeds here.
    EXPECT_TRUE(api.vm.toBool(api.call(nc, "connect", {Value::null()})));
    Value lc = api.construct("LocalConnection");
    EXPECT_TRUE(api.vm.toBool(api.call(lc, "connect", {Value("channel")})));
    EXPECT_FALSE(api.vm.toBool(api.call(lc, "connect", {Value("other")})));  // already connected
    EXPECT_EQ(api.str(api.call(lc, "domain")), "localhost");
    Value cam = api.call(api.path("Camera"), "get");
    EXPECT_TRUE(api.vm.toBool(api.get(cam, "muted")));
    // Each call to get returns the same camera object, so properties a script sets on it are still
    // there after the next get.
    EXPECT_TRUE(api.vm.strictEquals(cam, api.call(api.path("Camera"), "get")));
    Value job = api.construct("PrintJob");
    EXPECT_FALSE(api.vm.toBool(api.call(job, "start")));
}

TEST(ExternalInterfaceClass, NeverAvailableButMarshals) {
    Api api;
    Value ei = api.path("flash.external.ExternalInterface");
    EXPECT_FALSE(api.vm.toBool(api.get(ei, "available")));
    // The call returns null and does not throw when there is no container to receive it.
    EXPECT_TRUE(api.call(ei, "call", {Value("alert"), Value("hi")}).isNull());
    EXPECT_FALSE(api.vm.toBool(api.call(ei, "addCallback", {Value("f"), Value::null(), Value()})));
    struct Case { Value in; const char* xml; };
    Value obj(api.vm.newObject());
    // The value holds the markup characters <, & and >, so the table below can check that they are
    // escaped in property values.
    api.set(obj, "x", Value("<a&b>"));
    Value arr(api.vm.newArray({Value(1), Value()}));
    // An empty string is written as the text null inside a string element, unlike the null value,
    // which has an element of its own.
    const Case cases[] = {
        {Value(), "<undefined/>"},
        {Value::null(), "<null/>"},
        {Value(true), "<true/>"},
        {Value(-2.5), "<number>-2.5</number>"},
        {Value("it's"), "<string>it&apos;s</string>"},
        {Value(""), "<string>null</string>"},
        {obj, "<object><property id=\"x\"><string>&lt;a&amp;b&gt;</string></property></object>"},
        {arr, "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><undefined/></property></array>"},
    };
    for (const Case& c : cases) EXPECT_EQ(api.str(api.call(ei, "_toXML", {c.in})), c.xml) << api.str(c.in);
    // The first argument is the function's name.
    EXPECT_EQ(api.str(api.call(ei, "_argumentsToXML", {arr})), "<arguments><undefined/></arguments>");
    // A structure that contains itself ends instead of recursing without bound.
    api.set(obj, "self", obj);
    EXPECT_NE(api.str(api.call(ei, "_toXML", {obj})).find("<null/>"), std::string::npos);
}

TEST(SelectionObject, FocusMovesOnlyToFocusableObjectsAndTellsBothSides) {
    Rig rig(8);
    avm1test::StubClip* clip = rig.host.root->addChild("mc", 1);
    // The node needs its script object before the run, because the script sets focusEnabled and
    // the two handlers on it.
    rig.vm.bindNode(clip);
    std::string out = rig.run(
        "push \"r\", \"mc\"; push 1; push \"Selection\"; getvariable; push \"setFocus\"; callmethod; setvariable; "
        "push \"r\"; getvariable; trace; "
        "push \"mc\"; getvariable; push \"focusEnabled\", true; setmember; "
        "push \"mc\"; getvariable; push \"onSetFocus\"; function (old) { push \"set, old \"; push \"old\"; getvariable; add2; trace }; setmember; "
        "push \"mc\"; getvariable; push \"onKillFocus\"; function (nu) { push \"kill, new \"; push \"nu\"; getvariable; add2; trace }; setmember; "
        "push \"mc\"; push 1; push \"Selection\"; getvariable; push \"setFocus\"; callmethod; trace; "
        "push 0; push \"Selection\"; getvariable; push \"getFocus\"; callmethod; trace; "
        "push 0; push \"Selection\"; getvariable; push \"getBeginIndex\"; callmethod; trace; "
        "push null; push 1; push \"Selection\"; getvariable; push \"setFocus\"; callmethod; trace; "
        "push 0; push \"Selection\"; getvariable; push \"getFocus\"; callmethod; trace");
    // The first setFocus fails because focusEnabled is not set yet. Afterwards the handler lines
    // come before the "true" of their setFocus, so the handlers run inside the call. A side
    // without an object is passed as null, getFocus returns the target path as text, and
    // getBeginIndex is -1 since the focus is on a clip.
    EXPECT_EQ(out, "false\nset, old null\ntrue\n_level0.mc\n-1\nkill, new null\ntrue\nnull\n");
}

TEST(LocalConnectionClass, MessagesInsideTheMovieArriveAtTheEndOfTheFrame) {
    Rig rig(8);
    // With the arguments in reverse, the first send is send("CHAN", "hello", 7). The sender's own
    // connect fails because "Chan" is taken, yet it can still send. Sending to "nobody" returns
    // true as well, since the missing receiver only comes to light when messages are delivered.
    std::string out = rig.run(
        "push \"rec\", 0; push \"LocalConnection\"; newobject; setvariable; "
        "push \"snd\", 0; push \"LocalConnection\"; newobject; setvariable; "
        "push \"rec\"; getvariable; push \"hello\"; function (a) { push \"hello \"; push \"a\"; getvariable; add2; trace }; setmember; "
        "push \"snd\"; getvariable; push \"onStatus\"; function (info) { push \"info\"; getvariable; push \"level\"; getmember; trace }; setmember; "
        "push \"Chan\"; push 1; push \"rec\"; getvariable; push \"connect\"; callmethod; trace; "
        "push \"chan\"; push 1; push \"snd\"; getvariable; push \"connect\"; callmethod; trace; "
        "push 7, \"hello\", \"CHAN\"; push 3; push \"snd\"; getvariable; push \"send\"; callmethod; trace; "
        "push \"hello\", \"nobody\"; push 2; push \"snd\"; getvariable; push \"send\"; callmethod; trace; "
        "push \"x\", \"close\", \"chan\"; push 3; push \"snd\"; getvariable; push \"send\"; callmethod; trace");
    // Names are taken once, in any case; the connection's own methods are refused.
    EXPECT_EQ(out, "true\nfalse\ntrue\ntrue\nfalse\n");
    // Clearing the lines leaves only what delivery produces. The sender's onStatus prints before
    // the receiver's method runs, and the message to "nobody" ends in "error". The refused "close"
    // queued nothing, so it adds no line.
    rig.host.lines.clear();
    rig.vm.runTimers();
    EXPECT_EQ(rig.host.joined(), "status\nhello 7\nerror\n");
}

TEST(MovieClipLoaderClass, ALoadFailsAfterTheFrameWithUrlNotFoundOnly) {
    Rig rig(8);
    rig.host.root->addChild("clip", 1);
    // The calls are loadClip("a.swf", "clip"), loadClip("b.swf", 0), loadClip("c.swf", "nowhere"),
    // loadClip("d.swf") and loadClip(9, "clip"). The start and init handlers are installed only to
    // show that a failed load never calls them.
    std::string out = rig.run(
        "push \"l\", 0; push \"MovieClipLoader\"; newobject; setvariable; "
        "push \"l\"; getvariable; push \"onLoadStart\"; function (t) { push \"start\"; trace }; setmember; "
        "push \"l\"; getvariable; push \"onLoadInit\"; function (t) { push \"init\"; trace }; setmember; "
        "push \"l\"; getvariable; push \"onLoadError\"; function (t, e, s) { push \"t\"; getvariable; push \" \"; add2; "
        "  push \"e\"; getvariable; add2; push \" \"; add2; push \"s\"; getvariable; add2; trace }; setmember; "
        "push \"clip\", \"a.swf\", 2, \"l\"; getvariable; push \"loadClip\"; callmethod; trace; "
        "push 0, \"b.swf\", 2, \"l\"; getvariable; push \"loadClip\"; callmethod; trace; "
        "push \"nowhere\", \"c.swf\", 2, \"l\"; getvariable; push \"loadClip\"; callmethod; trace; "
        "push \"d.swf\", 1, \"l\"; getvariable; push \"loadClip\"; callmethod; trace; "
        "push \"clip\", 9, 2, \"l\"; getvariable; push \"loadClip\"; callmethod; trace");
    // Nothing is heard while the frame's script runs; a target that names nothing, a missing
    // target and a URL that is no string are refused.
    EXPECT_EQ(out, "true\ntrue\nfalse\nfalse\nfalse\n");
    rig.host.lines.clear();
    // The two accepted loads fail in the order they were made. The error handler receives the
    // target clip, the error name and the status 0, and level 0 is reported as _level0.
    rig.vm.runTimers();
    EXPECT_EQ(rig.host.joined(), "_level0.clip URLNotFound 0\n_level0 URLNotFound 0\n");
    rig.host.lines.clear();
    // A second pass must stay silent, so each failure leaves the queue once it has been reported.
    rig.vm.runTimers();
    EXPECT_TRUE(rig.host.lines.empty());
}

TEST(MovieClipLoaderClass, GetProgressNeedsAClipAPathOrALevel) {
    Rig rig(8);
    rig.host.root->addChild("clip", 1);
    struct Case { const char* arg; const char* out; };
    // Each row gives the code that pushes the argument and the expected type, followed by
    // bytesTotal where there is an object. A plain object is refused like null, but a path or
    // level that names nothing still gives an object whose bytesTotal is undefined. The number 0.9
    // is cut to level 0.
    const Case cases[] = {
        {"", "undefined"},
        {"push null", "undefined"},
        {"push 0; initobject", "undefined"},
        {"push \"clip\"", "object 1"},
        {"push \"clip\"; getvariable", "object 1"},
        {"push \"missing\"", "object undefined"},
        {"push 0.9", "object 1"},  // _level0
        {"push 3", "object undefined"},
    };
    for (const Case& c : cases) {
        int argc = *c.arg ? 1 : 0;
        // The pieces push the argument, its count and a new loader. The result is duplicated so
        // that one copy goes to typeof and the other to the bytesTotal lookup, which gives
        // undefined when the result itself is undefined.
        std::string code = std::string(c.arg) + (argc ? "; " : "") + "push " + std::to_string(argc) +
            ", 0, \"MovieClipLoader\"; newobject; push \"getProgress\"; callmethod; pushduplicate; typeof; trace; "
            "push \"bytesTotal\"; getmember; trace";
        std::string got = rig.run(code);
        // Turns the short form into the two traced lines. "object " is seven characters long, so
        // "object 1" becomes "object", a line break and "1".
        std::string want = std::string(c.out);
        if (want == "undefined") want = "undefined\nundefined";
        else want = "object\n" + want.substr(7);
        EXPECT_EQ(got, want + "\n") << c.arg;
    }
}

TEST(Devices, WhichVersionsSeeTheLoaderImeAndStyleSheetClasses) {
    struct Case { int version; const char* code; const char* out; };
    // Of the three classes only StyleSheet depends on the version: it is missing in 5 and 6 and
    // appears in 7. The other two are already visible in version 5.
    const Case cases[] = {
        {5, "push \"MovieClipLoader\"; getvariable; typeof; trace", "function"},
        {5, "push \"System\"; getvariable; push \"IME\"; getmember; typeof; trace", "object"},
        {5, "push \"TextField\"; getvariable; push \"StyleSheet\"; getmember; typeof; trace", "undefined"},
        {6, "push \"TextField\"; getvariable; push \"StyleSheet\"; getmember; typeof; trace", "undefined"},
        {7, "push \"TextField\"; getvariable; push \"StyleSheet\"; getmember; typeof; trace", "function"},
        // Without an input method editor nothing can be switched on.
        {8, "push 0, \"System\"; getvariable; push \"IME\"; getmember; push \"getConversionMode\"; callmethod; trace; "
            "push true, 1, \"System\"; getvariable; push \"IME\"; getmember; push \"setEnabled\"; callmethod; trace; "
            "push \"System\"; getvariable; push \"IME\"; getmember; push \"KOREAN\"; getmember; trace",
         "UNKNOWN\nfalse\nKOREAN"},
    };
    for (const Case& c : cases) {
        // A new VM for each row, because the set of visible names follows the version it is built
        // with.
        Rig rig(c.version);
        EXPECT_EQ(rig.run(c.code), std::string(c.out) + "\n") << c.version << ": " << c.code;
    }
}

TEST(Devices, ASocketFailsAtOnceWithoutNetworkAccessAndLaterWithIt) {
    struct Case { std::uint32_t attributes; const char* now; const char* later; };
    // Without network access connect returns false and no event follows. With it connect returns
    // true, and the failure arrives as onConnect(false) when the timers run, so a script has to
    // handle both ways.
    const Case cases[] = {
        {0, "false\n", ""},
        {1, "true\n", "onConnect false\n"},
    };
    for (const Case& c : cases) {
        Api api;
        // Set before the script runs, because connect decides between the two outcomes during the
        // call.
        api.host.attributes = c.attributes;
        api.vm.setMember(Value(api.vm.global()), String("s"), api.construct("XMLSocket"));
        avm1::Vm& vm = api.vm;
        api.host.lines.clear();
        vm.runActions(api.host.root.get(), avm1test::assembleCode(
            "push \"s\"; getvariable; push \"onConnect\"; function (ok) { push \"onConnect \", \"ok\"; getvariable; add2; trace }; setmember; "
            "push 1024, \"localhost\", 2, \"s\"; getvariable; push \"connect\"; callmethod; trace", 8));
        EXPECT_EQ(api.host.joined(), c.now) << c.attributes;
        // Drops the result of connect, so the last check sees only what the timers bring.
        api.host.lines.clear();
        vm.runTimers();
        EXPECT_EQ(api.host.joined(), c.later) << c.attributes;
    }
}
