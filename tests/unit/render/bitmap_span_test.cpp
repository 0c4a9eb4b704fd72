// The bitmap span generator runs four pixels at a time where the texels allow; it must give
// exactly the pixels of the plain model: pixel i of a span samples at the span's start plus i
// steps in 16.16 fixed point (wrapped into the bitmap when it repeats), bilinear weights in
// 1/256, horizontal then vertical, each rounded to nearest; along an upright span (no vertical
// step) of at most two texels per pixel vertical then horizontal, since there every texel
// column is blended vertically once for all the pixels that use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/paint.h"

namespace flash::render::test {
namespace {

std::shared_ptr<Bitmap> noiseBitmap(int w, int h, bool opaque) {
    auto bm = std::make_shared<Bitmap>();
    bm->width = w;
    bm->height = h;
    uint32_t s = 99;
    for (int i = 0; i < w * h; ++i) {
        s = s * 1664525u + 1013904223u;
        uint32_t a = opaque ? 255 : (s >> 24);
        uint32_t r = ((s >> 8) & 0xFF) * a / 255, g = ((s >> 16) & 0xFF) * a / 255, b = (s & 0xFF) * a / 255;
        bm->pixels.push_back(packPixel(a, r, g, b));
    }
    return bm;
}

Pixel lerp(Pixel a, Pixel b, uint32_t t) {
    Pixel out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t p = (a >> sh) & 0xFF, q = (b >> sh) & 0xFF;
        out |= ((p * (256 - t) + q * t + 128) >> 8) << sh;
    }
    return out;
}

// The model's span, for a bitmap fill mapped to the device by `full`.
std::vector<Pixel> modelSpan(const Bitmap& bm, const Matrix& full, bool repeat, bool smooth, int x, int y, int len) {
    Matrix inv;
    EXPECT_TRUE(full.invert(&inv));
    const int w = bm.width, h = bm.height;
    double u = inv.a * (x + 0.5) + inv.c * (y + 0.5) + inv.tx, v = inv.b * (x + 0.5) + inv.d * (y + 0.5) + inv.ty;
    double du = inv.a, dv = inv.b;
    if (smooth) u -= 0.5, v -= 0.5;
    if (repeat) {
        u -= std::floor(u / w) * w;
        v -= std::floor(v / h) * h;
        du -= std::floor(du / w) * w;
        dv -= std::floor(dv / h) * h;
    }
    auto fixed = [](double t) { return static_cast<int64_t>(std::floor(t * 65536.0)); };
    const int64_t W = int64_t(w) << 16, H = int64_t(h) << 16;
    int64_t U = fixed(u), V = fixed(v), dU = fixed(du), dV = fixed(dv);
    if (repeat) U = std::clamp<int64_t>(U, 0, W - 1), V = std::clamp<int64_t>(V, 0, H - 1);
    auto texel = [&](int64_t ix, int64_t iy) {
        if (repeat) ix = ((ix % w) + w) % w, iy = ((iy % h) + h) % h;
        else ix = std::clamp<int64_t>(ix, 0, w - 1), iy = std::clamp<int64_t>(iy, 0, h - 1);
        return bm.pixels[static_cast<size_t>(iy * w + ix)];
    };
    std::vector<Pixel> out;
    for (int i = 0; i < len; ++i) {
        int64_t ix = U >> 16, iy = V >> 16;
        if (!smooth) {
            out.push_back(texel(ix, iy));
        } else {
            uint32_t wx = static_cast<uint32_t>(U >> 8) & 0xFF, wy = static_cast<uint32_t>(V >> 8) & 0xFF;
            const int64_t step = repeat && dU > W / 2 ? dU - W : dU;  // a repeat's step just short of a period runs back
            const bool upright = dV == 0 && std::abs(step) <= 0x20000;
            if (upright)
                out.push_back(lerp(lerp(texel(ix, iy), texel(ix, iy + 1), wy), lerp(texel(ix + 1, iy), texel(ix + 1, iy + 1), wy), wx));
            else
                out.push_back(lerp(lerp(texel(ix, iy), texel(ix + 1, iy), wx), lerp(texel(ix, iy + 1), texel(ix + 1, iy + 1), wx), wy));
        }
        U += dU, V += dV;
        if (repeat) {
            if (U >= W) U -= W;
            if (V >= H) V -= H;
        }
    }
    return out;
}

struct BitmapCase {
    const char* name;
    Matrix matrix;
    bool repeat, smooth;
    int w, h;
};

TEST(BitmapSpans, MatchThePlainFixedPointModel) {
    const BitmapCase cases[] = {
        {"rotated repeat", {20 * 1.7, 20 * 0.4, -20 * 0.4, 20 * 1.7, 0, 0}, true, true, 37, 23},
        {"rotated repeat, shrunk", {20 * 0.3, 20 * 0.2, -20 * 0.2, 20 * 0.3, 7, 3}, true, true, 16, 9},
        {"rotated clamp, crossing the edges", {20 * 2.1, -20 * 0.7, 20 * 0.7, 20 * 2.1, 200, 300}, false, true, 30, 40},
        {"upright clamp", {20 * 3, 0, 0, 20 * 3, 100, 100}, false, true, 20, 20},
        {"upright repeat", {20 * 1.25, 0, 0, 20 * 1.25, -33, 0}, true, true, 13, 7},
        {"mirrored repeat", {-20 * 1.5, 20 * 0.5, 20 * 0.5, 20 * 1.5, 0, 0}, true, true, 11, 17},
        {"nearest rotated", {20 * 1.3, 20 * 0.6, -20 * 0.6, 20 * 1.3, 0, 0}, true, false, 19, 21},
        {"upright mirrored clamp", {-20 * 1.6, 0, 0, 20 * 1.3, 900, 100}, false, true, 23, 19},
        {"upright mirrored repeat", {-20 * 2.5, 0, 0, 20 * 0.9, 0, 0}, true, true, 9, 14},
        {"upright shrunk a little", {20 * 0.6, 0, 0, 20 * 0.6, 5, 0}, true, true, 40, 40},
        {"upright shrunk more across (horizontal first again)", {20 * 0.4, 0, 0, 20 * 0.8, 0, 0}, false, true, 90, 90},
    };
    const Matrix toDevice = Matrix::scale(1.0 / 20, 1.0 / 20);
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool opaque : {true, false}) {
            FillStyle f;
            f.kind = PaintKind::Bitmap;
            f.bitmap = noiseBitmap(c.w, c.h, opaque);
            f.repeat = c.repeat;
            f.smooth = c.smooth;
            f.matrix = c.matrix;
            PreparedPaint p;
            p.prepare(f, toDevice, ColorTransform());
            for (int y : {0, 5, 17, 40}) {
                std::vector<Pixel> got(150);
                p.generate(-13, y, 150, got.data());
                std::vector<Pixel> want = modelSpan(*f.bitmap, toDevice * f.matrix, c.repeat, c.smooth, -13, y, 150);
                for (int i = 0; i < 150; ++i) ASSERT_EQ(got[i], want[i]) << "pixel " << i << " of row " << y;
            }
        }
    }
}

}  // namespace
}  // namespace flash::render::test
