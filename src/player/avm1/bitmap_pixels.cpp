/*
 * Implements the drawing, filling, filtering and noise operations of a 32-bit bitmap whose pixels
 * are stored as ARGB with the colours already multiplied by alpha. Colours from callers arrive
 * unmultiplied and pass through premultiply() on the way in; channel arithmetic goes through
 * unpremultiply() first and back afterwards. The member operations that take a source bitmap clip
 * with clipCopy(), then read from a snapshot if source and destination are the same object. Noise
 * and dissolve are deterministic: the same seed and arguments give the same pixels, so the order
 * of generator steps is part of the result.
 */
#include "avm1/bitmap_pixels.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace avm1::pixels {

namespace {

std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 255; }
std::uint32_t pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
std::uint32_t clampByte(double v) {
    // Written as a negated test so that NaN also lands here; the cast below then sees only values
    // between 0 and 255. Fractions are cut off: 254.9 gives 254.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint32_t>(v);
}

// The generator of noise() and pixelDissolve(): the minimal standard generator, which keeps
// the same numbers on every platform.
struct Lcg {
    std::uint32_t state;
    explicit Lcg(std::int32_t seed) {
        // Widened to 64 bits because the most negative 32-bit seed has no positive counterpart in
        // 32 bits.
        std::int64_t s = seed;
        if (s < 0) s = -s;
        s %= 2147483647;
        // Zero would stay zero under multiplication, so it is replaced by 1. The state therefore
        // stays within 1 to 2147483646, and seeds 0 and 1 give the same sequence.
        state = static_cast<std::uint32_t>(s == 0 ? 1 : s);
    }
    std::uint32_t next() {
        // The product needs 64 bits before the remainder is taken. From state 1 the first number
        // is 16807.
        state = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * 16807u) % 2147483647u);
        return state;
    }
};

}  // namespace

// Multiplies each colour by alpha / 255, rounded to nearest, so no result exceeds the alpha.
// 0x80FF0000 becomes 0x80800000: (255 * 128 + 127) / 255 = 128. With alpha 0 the colour is lost
// altogether, which is why callers settle the alpha before calling.
std::uint32_t premultiply(std::uint32_t argb) {
    std::uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    auto m = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return pack(a, m(channel(argb, 16)), m(channel(argb, 8)), m(channel(argb, 0)));
}

std::uint32_t unpremultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 255 || a == 0) return a == 0 ? 0 : p;
    // Through a truncated reciprocal of the alpha in 8.8 fixed point, as the reference player's
    // pixels show: c * 255 / a, rounded, except that fractions just above a half can fall
    // short (90 at alpha 121 reads 189, not 190).
    const std::uint32_t inverse = 0xFF00 / a;
    // The cap matters for stored pixels whose colour is above their alpha: 200 at alpha 100 has
    // inverse 652 and would come out as 509.
    auto u = [inverse](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * inverse + 127) >> 8); };
    return pack(a, u(channel(p, 16)), u(channel(p, 8)), u(channel(p, 0)));
}

Bitmap::Bitmap(int width, int height, bool transparent, std::uint32_t fill)
    : width_(width), height_(height), transparent_(transparent) {
    // Must come before premultiply(): a fill of 0x00FF0000 would otherwise collapse to 0 instead
    // of becoming opaque red.
    if (!transparent) fill |= 0xFF000000u;
    // The factors are widened before multiplying so the pixel count is not computed in int.
    // Neither dimension may be negative, as the cast would turn it into a huge count.
    px_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), premultiply(fill));
}

std::uint32_t Bitmap::getPixel32(int x, int y) const {
    if (!contains(x, y)) return 0;
    // Opaque bitmaps hand out what they hold.
    if (!transparent_) return raw(x, y);
    return unpremultiply(raw(x, y));
}

// Storing premultiplied loses precision at low alpha, so getPixel32() need not return what was
// set: at alpha 1 a channel of 100 is stored as 0 and reads back as 0, while 200 is stored as 1
// and reads back as 255.
void Bitmap::setPixel32(int x, int y, std::uint32_t argb) {
    if (!contains(x, y)) return;
    if (!transparent_) argb |= 0xFF000000u;
    setRaw(x, y, premultiply(argb));
}

void Bitmap::setPixel(int x, int y, std::uint32_t rgb) {
    if (!contains(x, y)) return;
    // Only the colour is replaced and the pixel keeps its alpha. On a fully transparent pixel the
    // new colour therefore vanishes in premultiply() and the pixel stays 0.
    std::uint32_t a = unpremultiply(raw(x, y)) & 0xFF000000u;
    setRaw(x, y, premultiply(a | (rgb & 0xFFFFFFu)));
}

static IntRect intersect(IntRect r, const IntRect& b) {
    int x0 = std::max(r.x, b.x), y0 = std::max(r.y, b.y);
    int x1 = std::min(r.x + r.w, b.x + b.w), y1 = std::min(r.y + r.h, b.y + b.h);
    // Also taken for a rectangle of negative width or height, since its far edge then lies before
    // its near one.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void Bitmap::fillRect(IntRect r, std::uint32_t argb) {
    r = intersect(r, bounds());
    if (!transparent_) argb |= 0xFF000000u;
    // Converted once for the whole rectangle. The fill replaces what is there and does not blend,
    // even when the colour is translucent.
    std::uint32_t p = premultiply(argb);
    for (int y = r.y; y < r.y + r.h; ++y)
        std::fill(px_.begin() + static_cast<std::size_t>(y) * width_ + r.x,
                  px_.begin() + static_cast<std::size_t>(y) * width_ + r.x + r.w, p);
}

void Bitmap::floodFill(int x, int y, std::uint32_t argb) {
    if (!contains(x, y)) return;
    if (!transparent_) argb |= 0xFF000000u;
    // Matching is done on stored values, so all fully transparent pixels written through
    // premultiply() count as the same colour.
    std::uint32_t from = raw(x, y), to = premultiply(argb);
    // The loop relies on filled pixels no longer matching the old colour. With equal colours,
    // neighbouring rows would keep pushing each other and the fill might never end.
    if (from == to) return;
    // Scanline fill with an explicit stack: no recursion, bounded by the pixel count.
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        // The same run can be pushed from the row above and from the row below, so it may already
        // be filled when its turn comes.
        if (raw(sx, sy) != from) continue;
        int l = sx, r = sx;
        while (l > 0 && raw(l - 1, sy) == from) --l;
        while (r + 1 < width_ && raw(r + 1, sy) == from) ++r;
        for (int i = l; i <= r; ++i) setRaw(i, sy, to);
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= height_) continue;
            bool open = false;
            // Pushes one starting point for each unbroken run of matching pixels next to the span.
            // For a span of columns 2 to 6 where only column 4 differs, that is columns 2 and 5.
            // The run is widened past the span when popped. Only columns l to r are examined, so
            // the fill does not spread diagonally.
            for (int i = l; i <= r; ++i) {
                bool match = raw(i, ny) == from;
                if (match && !open) stack.push_back({i, ny});
                open = match;
            }
        }
    }
}

void Bitmap::scroll(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // A shift by the full size or more leaves no old pixel inside the bitmap, and the contents
    // stay as they are rather than being cleared.
    if (dx >= width_ || dx <= -width_ || dy >= height_ || dy <= -height_) return;
    // Source and destination overlap, so reading from the live pixels would pick up values already
    // moved.
    std::vector<std::uint32_t> old = px_;
    for (int y = 0; y < height_; ++y) {
        int sy = y - dy;
        if (sy < 0 || sy >= height_) continue;
        for (int x = 0; x < width_; ++x) {
            int sx = x - dx;
            // Pixels whose source lies outside keep their old value: after a scroll by dx = 2,
            // columns 0 and 1 still show what they held.
            if (sx < 0 || sx >= width_) continue;
            px_[static_cast<std::size_t>(y) * width_ + x] = old[static_cast<std::size_t>(sy) * width_ + sx];
        }
    }
}

// Both arrays run red, green, blue, alpha, and the arithmetic is done on unmultiplied channels:
// 100 with multiplier 1.5 and offset -20 gives 130. A fully transparent pixel enters as 0 in all
// four channels, so raising its alpha shows black plus the colour offsets.
void Bitmap::colorTransform(IntRect r, const double mult[4], const double offset[4]) {
    r = intersect(r, bounds());
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            std::uint32_t c = unpremultiply(raw(x, y));
            std::uint32_t ch[4] = {channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24)};
            std::uint32_t out[4];
            for (int i = 0; i < 4; ++i) out[i] = clampByte(std::floor(ch[i] * mult[i] + offset[i]));
            if (!transparent_) out[3] = 255;
            setRaw(x, y, premultiply(pack(out[3], out[0], out[1], out[2])));
        }
}

// Cuts the rectangle to the source (sw by sh) and to the destination (dw by dh), shifting both
// origins together so that each remaining pixel keeps its partner. A source x of -3 with width 10
// and dx 5 becomes x 0, width 7, dx 8. On false nothing is left to copy, though the arguments may
// already have been changed.
bool clipCopy(IntRect& r, int& dx, int& dy, int sw, int sh, int dw, int dh) {
    if (r.x < 0) { dx -= r.x; r.w += r.x; r.x = 0; }
    if (r.y < 0) { dy -= r.y; r.h += r.y; r.y = 0; }
    // Follows the source cuts because it can only raise r.x, so the source's left edge stays
    // respected: dx -4 with x 0 and width 7 becomes dx 0, x 4, width 3.
    if (dx < 0) { r.x -= dx; r.w += dx; dx = 0; }
    if (dy < 0) { r.y -= dy; r.h += dy; dy = 0; }
    r.w = std::min({r.w, sw - r.x, dw - dx});
    r.h = std::min({r.h, sh - r.y, dh - dy});
    return r.w > 0 && r.h > 0;
}

void Bitmap::copyPixels(const Bitmap& src, IntRect r, int dx, int dy, bool mergeAlpha) {
    if (!clipCopy(r, dx, dy, src.width_, src.height_, width_, height_)) return;
    const bool same = &src == this;
    std::vector<std::uint32_t> copy;
    // Copying a bitmap onto itself reads from the snapshot, since an overlapping rectangle would
    // otherwise read pixels already written. For another bitmap the reference binds directly to
    // its pixels and nothing is copied.
    const std::vector<std::uint32_t>& s = same ? (copy = px_) : src.px_;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            std::uint32_t p = s[static_cast<std::size_t>(r.y + y) * src.width_ + r.x + x];
            if (!src.transparent_) p |= 0xFF000000u;
            std::uint32_t a = p >> 24;
            // Decides between blending and replacing. With two transparent bitmaps, mergeAlpha
            // chooses; without it the pixel is replaced, alpha included. An opaque destination
            // blends translucent sources whatever mergeAlpha says, through the branch below.
            if (mergeAlpha && a != 255 && transparent_) {
                std::uint32_t d = raw(dx + x, dy + y);
                // The source is already multiplied, so only the destination is scaled. Source 128
                // at alpha 128 over 255 gives 128 + 127 = 255. The sum fits a byte as long as the
                // source colour is not above its alpha.
                auto over = [a](std::uint32_t sc, std::uint32_t dc) { return sc + (dc * (255 - a) + 127) / 255; };
                p = pack(over(a, d >> 24), over(channel(p, 16), channel(d, 16)), over(channel(p, 8), channel(d, 8)),
                         over(channel(p, 0), channel(d, 0)));
            } else if (!transparent_ && a != 255) {
                // Into an opaque bitmap: the source colour over the destination.
                std::uint32_t d = raw(dx + x, dy + y);
                auto over = [a](std::uint32_t sc, std::uint32_t dc) { return sc + (dc * (255 - a) + 127) / 255; };
                p = pack(255, over(channel(p, 16), channel(d, 16)), over(channel(p, 8), channel(d, 8)),
                         over(channel(p, 0), channel(d, 0)));
            }
            setRaw(dx + x, dy + y, p);
        }
}

void Bitmap::copyChannel(const Bitmap& src, IntRect r, int dx, int dy, int srcChannel, int dstChannel) {
    // A source that is not exactly one channel reads as 0; the destination must be one.
    auto shiftOf = [](int c) { return c == 1 ? 16 : c == 2 ? 8 : c == 4 ? 0 : c == 8 ? 24 : -1; };
    int ss = shiftOf(srcChannel);
    int ds = shiftOf(dstChannel);
    if (ds < 0) return;
    const std::uint32_t dstMask = 255u << ds;
    if (!clipCopy(r, dx, dy, src.width_, src.height_, width_, height_)) return;
    std::vector<std::uint32_t> copy;
    const std::vector<std::uint32_t>& s = &src == this ? (copy = px_) : src.px_;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            std::uint32_t sp = unpremultiply(s[static_cast<std::size_t>(r.y + y) * src.width_ + r.x + x]);
            if (!src.transparent_) sp |= 0xFF000000u;
            std::uint32_t v = ss < 0 ? 0 : channel(sp, ss);
            // Works on the unmultiplied pixel so that changing the alpha leaves the visible colour
            // alone. A destination with alpha 0 yields black here, and a colour channel copied
            // into it is lost again in premultiply().
            std::uint32_t d = unpremultiply(raw(dx + x, dy + y));
            d = (d & ~dstMask) | (v << ds);
            if (!transparent_) d |= 0xFF000000u;
            setRaw(dx + x, dy + y, premultiply(d));
        }
}

// Finds the smallest rectangle around the pixels that equal the colour under the mask, or, with
// findColor false, around those that differ from it.
IntRect Bitmap::colorBounds(std::uint32_t mask, std::uint32_t color, bool findColor) const {
    // The box starts inside out so that the first hit sets all four edges; x1 still at -1
    // afterwards means there was no hit.
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            bool eq = (unpremultiply(raw(x, y)) & mask) == (color & mask);
            if (eq != findColor) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    // The edges are inclusive, hence the + 1: hits in columns 3 to 7 give width 5.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void Bitmap::noise(std::int32_t seed, int low, int high, int channels, bool gray) {
    Lcg rng(seed);
    low = std::clamp(low, 0, 255);
    high = std::clamp(high, 0, 255);
    if (high < low) std::swap(low, high);
    std::uint32_t range = static_cast<std::uint32_t>(high - low + 1);
    // Range is 1 to 256, so the remainder stays within low to high inclusive. With low 10 and high
    // 12, a draw of 16807 leaves 1 and gives 11.
    auto pick = [&] { return static_cast<std::uint32_t>(low) + rng.next() % range; };
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            std::uint32_t r = 0, g = 0, b = 0, a = 255;
            if (gray) {
                r = g = b = pick();
            } else {
                // Each selected channel uses one draw, in the order red, green, blue, alpha.
                // Adding or dropping a channel therefore changes the values of the others too.
                if (channels & 1) r = pick();
                if (channels & 2) g = pick();
                if (channels & 4) b = pick();
            }
            if (channels & 8) a = pick();
            // Overrides the alpha only after it was drawn, so an opaque bitmap consumes the same
            // sequence as a transparent one.
            if (!transparent_) a = 255;
            setRaw(x, y, premultiply(pack(a, r, g, b)));
        }
}

// Writes the given colour where the masked source pixel passes the comparison and returns how many
// passed. Failing pixels leave the destination alone unless copySource is set.
int Bitmap::threshold(const Bitmap& src, IntRect r, int dx, int dy, int op, std::uint32_t value, std::uint32_t color,
                      std::uint32_t mask, bool copySource) {
    if (!clipCopy(r, dx, dy, src.width_, src.height_, width_, height_)) return 0;
    std::vector<std::uint32_t> copy;
    const std::vector<std::uint32_t>& s = &src == this ? (copy = px_) : src.px_;
    int count = 0;
    // Both sides are masked, so bits of value outside the mask have no effect. The comparison is
    // between whole unsigned numbers, in which higher channels outweigh lower ones.
    std::uint32_t want = value & mask;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            // The test and the copy work on the stored (premultiplied) values, as in the
            // reference player.
            std::uint32_t sp = s[static_cast<std::size_t>(r.y + y) * src.width_ + r.x + x];
            std::uint32_t v = sp & mask;
            bool pass = false;
            // An op outside 0 to 5 passes no pixel, so the count stays 0 and only copySource can
            // still change anything.
            switch (op) {
                case 0: pass = v < want; break;
                case 1: pass = v <= want; break;
                case 2: pass = v > want; break;
                case 3: pass = v >= want; break;
                case 4: pass = v == want; break;
                case 5: pass = v != want; break;
            }
            if (pass) {
                ++count;
                setRaw(dx + x, dy + y, premultiply(color));
            } else if (copySource) {
                // Already in stored form, so it must not go through premultiply() a second time.
                setRaw(dx + x, dy + y, sp);
            }
        }
    return count;
}

// Mixes source and destination channel by channel, with weights in the order red, green, blue,
// alpha.
void Bitmap::merge(const Bitmap& src, IntRect r, int dx, int dy, const int mult[4]) {
    if (!clipCopy(r, dx, dy, src.width_, src.height_, width_, height_)) return;
    std::vector<std::uint32_t> copy;
    const std::vector<std::uint32_t>& s = &src == this ? (copy = px_) : src.px_;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            std::uint32_t sp = unpremultiply(s[static_cast<std::size_t>(r.y + y) * src.width_ + r.x + x]);
            std::uint32_t dp = unpremultiply(raw(dx + x, dy + y));
            const int shifts[4] = {16, 8, 0, 24};
            std::uint32_t out = 0;
            for (int i = 0; i < 4; ++i) {
                int sc = static_cast<int>(channel(sp, shifts[i])), dc = static_cast<int>(channel(dp, shifts[i]));
                int m = std::clamp(mult[i], 0, 256);
                // A weight of 256 takes the source alone and 0 keeps the destination. Source 200
                // and destination 100 at weight 64 give (12800 + 19200) / 256 = 125.
                int v = (sc * m + dc * (256 - m)) / 256;
                out |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << shifts[i];
            }
            if (!transparent_) out |= 0xFF000000u;
            setRaw(dx + x, dy + y, premultiply(out));
        }
}

// Looks up each source channel in its own table, in the order red, green, blue, alpha. A null
// table passes the channel through; any other must hold 256 entries.
void Bitmap::paletteMap(const Bitmap& src, IntRect r, int dx, int dy, const std::uint32_t* tables[4]) {
    if (!clipCopy(r, dx, dy, src.width_, src.height_, width_, height_)) return;
    std::vector<std::uint32_t> copy;
    const std::vector<std::uint32_t>& s = &src == this ? (copy = px_) : src.px_;
    const int shifts[4] = {16, 8, 0, 24};
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            std::uint32_t sp = unpremultiply(s[static_cast<std::size_t>(r.y + y) * src.width_ + r.x + x]);
            std::uint32_t out = 0;
            for (int i = 0; i < 4; ++i) {
                std::uint32_t c = channel(sp, shifts[i]);
                // Entries are added as whole 32-bit numbers, so a table can feed any channel: a
                // red table entry of 0x10 adds 16 to blue.
                out += tables[i] ? tables[i][c] : (c << shifts[i]);
            }
            if (!transparent_) out |= 0xFF000000u;
            setRaw(dx + x, dy + y, premultiply(out));
        }
}

// Returns -3 for different widths, -4 for different heights, 0 for equal pixels and 1 otherwise.
// Only the last case writes to diff.
int compareBitmaps(const Bitmap& a, const Bitmap& b, Bitmap* diff) {
    if (a.width() != b.width()) return -3;
    if (a.height() != b.height()) return -4;
    bool any = false;
    // Starts fully transparent, so equal pixels need no write and remain 0.
    Bitmap d(a.width(), a.height(), true, 0);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            std::uint32_t p = a.getPixel32(x, y), q = b.getPixel32(x, y);
            if (p == q) continue;
            any = true;
            if ((p & 0xFFFFFFu) == (q & 0xFFFFFFu)) {
                // Only alpha differs: white with the alpha difference.
                std::uint32_t da = (channel(p, 24) - channel(q, 24)) & 255;
                // The alpha difference cannot be 0 here, as the pixels differ and their colours
                // are the same.
                d.setRaw(x, y, premultiply((da << 24) | 0xFFFFFFu));
            } else {
                // Differences wrap modulo 256 instead of going negative: 10 against 20 gives 246.
                std::uint32_t dr = (channel(p, 16) - channel(q, 16)) & 255, dg = (channel(p, 8) - channel(q, 8)) & 255,
                              db = (channel(p, 0) - channel(q, 0)) & 255;
                d.setRaw(x, y, premultiply(pack(255, dr, dg, db)));
            }
        }
    if (!any) return 0;
    *diff = std::move(d);
    return 1;
}

// ---- perlinNoise ------------------------------------------------------------------------------
//
// The reference player's perlinNoise is the classic lattice gradient noise that SVG's
// turbulence filter also uses: 256 lattice points with a shuffled selector and a gradient
// table per channel, both filled from a Park-Miller generator seeded with the script's seed;
// octaves double the frequency and halve the weight; stitching adjusts the frequencies so
// that the noise tiles over the bitmap.

namespace {

constexpr int kLattice = 0x100;
constexpr int kLatticeMask = 0xFF;
constexpr int kOffset = 0x1000;  // keeps lattice coordinates positive

// Twice the lattice size plus two, with the second half repeating the first. A selector value plus
// a masked coordinate reaches at most 255 + 255 = 510, so noise2() can index without masking
// again.
struct NoiseTables {
    int selector[kLattice + kLattice + 2];
    double gradient[4][kLattice + kLattice + 2][2];
};

// Park-Miller "minimal standard" generator (multiplier 16807, modulus 2^31 - 1).
constexpr std::int64_t kRandM = 2147483647, kRandA = 16807, kRandQ = 127773, kRandR = 2836;

// Brings the seed into the generator's range of 1 to 2147483646: 0 becomes 1 and -5 becomes 6.
std::int64_t firstSeed(std::int64_t s) {
    if (s <= 0) s = -(s % (kRandM - 1)) + 1;
    if (s > kRandM - 1) s = kRandM - 1;
    return s;
}
// Computes 16807 * s modulo 2^31 - 1 by splitting s, which keeps the intermediate values small.
// For s = 127773 the first term is 0 and the second 2836, so the modulus is added and the result
// is 2147480811.
std::int64_t nextRandom(std::int64_t s) {
    std::int64_t r = kRandA * (s % kRandQ) - kRandR * (s / kRandQ);
    if (r <= 0) r += kRandM;
    return r;
}

// Gradients are drawn first and the selector is shuffled afterwards from the same running
// generator, so any change in the number or order of draws alters the noise of every seed.
void fillTables(NoiseTables& t, std::int32_t seed) {
    std::int64_t s = firstSeed(seed);
    int i = 0;
    for (int k = 0; k < 4; ++k)
        for (i = 0; i < kLattice; ++i) {
            t.selector[i] = i;
            for (int j = 0; j < 2; ++j) {
                s = nextRandom(s);
                // Maps the draw to -1 up to just below 1: 16807 leaves 423 modulo 512, giving 167
                // / 256. The pair is scaled to unit length below.
                t.gradient[k][i][j] = static_cast<double>((s % (kLattice + kLattice)) - kLattice) / kLattice;
            }
            double len = std::sqrt(t.gradient[k][i][0] * t.gradient[k][i][0] + t.gradient[k][i][1] * t.gradient[k][i][1]);
            // Both components can come out as 0; such a gradient stays zero instead of being
            // divided by zero.
            if (len != 0) {
                t.gradient[k][i][0] /= len;
                t.gradient[k][i][1] /= len;
            }
        }
    // Enters with i at 256 from the loop above, so it swaps entries 255 down to 1 with randomly
    // chosen ones. The selector remains a permutation of 0 to 255.
    while (--i) {
        int k = t.selector[i];
        s = nextRandom(s);
        int j = static_cast<int>(s % kLattice);
        t.selector[i] = t.selector[j];
        t.selector[j] = k;
    }
    // Must run upwards: the last two steps read entries 256 and 257, which the first two have just
    // written.
    for (i = 0; i < kLattice + 2; ++i) {
        t.selector[kLattice + i] = t.selector[i];
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 2; ++j) t.gradient[k][kLattice + i][j] = t.gradient[k][i][j];
    }
}

// The tile measured in lattice cells at the current octave. The wrap values are kOffset plus the
// size, the coordinate from which noise2() steps back by one tile.
struct Stitch {
    int width, height, wrapX, wrapY;
};

// A lattice coordinate from a script-scaled number: saturated so that the conversion to int
// is defined for NaN, infinite and huge values.
int latticeInt(double v) {
    if (!(v == v)) return 0;
    // The bound of 2^30 also leaves room for the + 1 that noise2() adds to reach the next lattice
    // point.
    return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0));
}

// Eases the blend between lattice points: it is flat at 0 and 1, so neighbouring cells join
// without a crease. 0.25 gives 0.15625.
double sCurve(double t) { return t * t * (3. - 2. * t); }
double lerp(double t, double a, double b) { return a + t * (b - a); }

// A coordinate no lattice point stands for (NaN, infinite or beyond the int range, from odd
// script numbers) is taken as 0.
double usableCoordinate(double v) { return std::fabs(v) < 1073741824.0 ? v : 0; }

// Samples gradient noise at one point: it finds the four surrounding lattice points, takes the dot
// product of each one's gradient with the offset from it, and blends the four, first along x and
// then along y. On a lattice point itself the result is 0.
double noise2(const NoiseTables& tb, int channel, double vx, double vy, const Stitch* st) {
    // A base size that is not a number (null, undefined, an object) makes every sample not a
    // number, and the pixels come out 0.
    if (vx != vx || vy != vy) return vx + vy;
    vx = usableCoordinate(vx);
    vy = usableCoordinate(vy);
    double t = vx + kOffset;
    int bx0 = latticeInt(t);
    int bx1 = bx0 + 1;
    // Offsets from the left and right lattice points. For vx = 2.25, t is 4098.25, so bx0 is 4098,
    // rx0 is 0.25 and rx1 is -0.75.
    double rx0 = t - latticeInt(t), rx1 = rx0 - 1.0;
    t = vy + kOffset;
    int by0 = latticeInt(t);
    int by1 = by0 + 1;
    double ry0 = t - latticeInt(t), ry1 = ry0 - 1.0;
    // Has to happen before masking, while coordinates still carry kOffset. With a tile 5 cells
    // wide, coordinate 4101 goes back to 4096, so the far edge uses the gradients of the near one.
    if (st) {
        if (bx0 >= st->wrapX) bx0 -= st->width;
        if (bx1 >= st->wrapX) bx1 -= st->width;
        if (by0 >= st->wrapY) by0 -= st->height;
        if (by1 >= st->wrapY) by1 -= st->height;
    }
    // kOffset is a multiple of 256, so masking removes it again: 4098 becomes 2.
    bx0 &= kLatticeMask, bx1 &= kLatticeMask, by0 &= kLatticeMask, by1 &= kLatticeMask;
    int i = tb.selector[bx0], j = tb.selector[bx1];
    // The y coordinate is added to the value selected by x and looked up again, which gives each
    // corner its own gradient index.
    int b00 = tb.selector[i + by0], b10 = tb.selector[j + by0];
    int b01 = tb.selector[i + by1], b11 = tb.selector[j + by1];
    double sx = sCurve(rx0), sy = sCurve(ry0);
    const double* q = tb.gradient[channel][b00];
    double u = rx0 * q[0] + ry0 * q[1];
    q = tb.gradient[channel][b10];
    double v = rx1 * q[0] + ry0 * q[1];
    double a = lerp(sx, u, v);
    q = tb.gradient[channel][b01];
    u = rx0 * q[0] + ry1 * q[1];
    q = tb.gradient[channel][b11];
    v = rx1 * q[0] + ry1 * q[1];
    double b = lerp(sx, u, v);
    return lerp(sy, a, b);
}

// A stitched frequency: the nearer of the two that fit a whole number of periods in the tile.
double stitchedFrequency(double f, double tile) {
    // Zero would make both candidates zero and the comparison below 0 / 0.
    if (f == 0) return f;
    double lo = std::floor(tile * f) / tile, hi = std::ceil(tile * f) / tile;
    // Nearness is measured as a ratio. For f = 1/30 and a tile of 100, 0.03 is off by 1.11 and
    // 0.04 by 1.2, so 0.03 wins. If less than one period fits, lo is 0, its ratio is infinite and
    // hi is taken.
    return f / lo < hi / f ? lo : hi;
}

}  // namespace

// A channel from the octave sum: turbulence is sum * 255 rounded; fractal noise maps -1..1 to
// 0..255 as (round(sum * 255) + 255) / 2 in integers (so 0 gives 127).
std::uint32_t channelByte(double sum, bool fractal) {
    if (sum != sum) return 0;
    // Limits the value before the conversion to integer, which is undefined for numbers out of
    // range.
    double t = std::clamp(sum * 255, -1e6, 1e6);
    long long v = static_cast<long long>(std::floor(t + 0.5));
    // A sum of 0.5 rounds to 128 and gives (128 + 255) / 2 = 191.
    if (fractal) v = (v + 255) / 2;
    return static_cast<std::uint32_t>(std::clamp<long long>(v, 0, 255));
}

void perlinNoise(Bitmap& bmp, const PerlinParams& p) {
    const int w = bmp.width(), h = bmp.height();
    // With 0 octaves the sum stays 0, so wanted channels are 127 for fractal noise and 0 for
    // turbulence.
    const int octaves = std::clamp(p.octaves, 0, 32);
    // Kept on the heap because the gradients alone take about 32 KB.
    auto tables = std::make_unique<NoiseTables>();
    fillTables(*tables, p.seed);
    // A negative base size gives the same noise as the positive one.
    double baseFx = p.baseX != 0 ? 1 / std::fabs(p.baseX) : 0, baseFy = p.baseY != 0 ? 1 / std::fabs(p.baseY) : 0;
    Stitch first{};
    if (p.stitch) {
        baseFx = stitchedFrequency(baseFx, w);
        baseFy = stitchedFrequency(baseFy, h);
        // A base size tiny enough to push the frequency to infinity is treated like a base size of
        // 0: the coordinate no longer varies along that axis.
        if (std::isinf(baseFx)) baseFx = 0;
        if (std::isinf(baseFy)) baseFy = 0;
        // The product is whole apart from rounding error after stitching, so adding 0.5 before
        // truncation recovers the exact cell count.
        first.width = latticeInt(w * baseFx + 0.5);
        first.wrapX = latticeInt(kOffset + first.width);
        first.height = latticeInt(h * baseFy + 0.5);
        first.wrapY = latticeInt(kOffset + first.height);
    }
    const int chans[4] = {1, 2, 4, 8};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Channels that are not wanted keep these values: black for the colours, opaque for
            // alpha.
            std::uint32_t out[4] = {0, 0, 0, 255};
            // Each computed channel takes the next gradient table: green alone uses the first.
            int table = 0;
            for (int c = 0; c < 4; ++c) {
                // Grey noise is the red channel's, whatever the channel options say.
                bool wanted = p.gray ? (c == 0 || (c == 3 && (p.channels & 8))) : (p.channels & chans[c]) != 0;
                if (!wanted) continue;
                const int t = table++;
                // A fresh copy for every channel and pixel, since the octave loop doubles it.
                Stitch st = first;
                double sum = 0, ratio = 1, fx = baseFx, fy = baseFy;
                for (int o = 0; o < octaves; ++o) {
                    double ox = 2 * static_cast<std::size_t>(o) < p.offsets.size() ? p.offsets[2 * o] : 0;
                    double oy = 2 * static_cast<std::size_t>(o) + 1 < p.offsets.size() ? p.offsets[2 * o + 1] : 0;
                    double n = noise2(*tables, t, (x + ox) * fx, (y + oy) * fy, p.stitch ? &st : nullptr);
                    // Octaves are weighted 1, 1/2, 1/4 and so on. Turbulence takes the absolute
                    // value of each octave, not of the sum.
                    sum += (p.fractal ? n : std::fabs(n)) / ratio;
                    fx *= 2, fy *= 2, ratio *= 2;
                    if (p.stitch) {
                        st.width *= 2;
                        // Keeps wrapX equal to kOffset plus the width just doubled: a width of 3
                        // goes from 4099 to 4102, which is 4096 + 6.
                        st.wrapX = 2 * st.wrapX - kOffset;
                        st.height *= 2;
                        st.wrapY = 2 * st.wrapY - kOffset;
                    }
                }
                out[c] = channelByte(sum, p.fractal);
            }
            if (p.gray) out[1] = out[2] = out[0];
            // Must precede the limiting below, or an opaque bitmap would have its colours cut to
            // the alpha noise that is discarded here.
            if (!bmp.transparent()) out[3] = 255;
            // The reference player takes the channels as already multiplied by the alpha, so
            // a colour above the alpha reads back as full: kept at the alpha here, which shows
            // and reads the same and keeps the pixels valid for drawing.
            for (int c = 0; c < 3; ++c) out[c] = std::min(out[c], out[3]);
            bmp.setRaw(x, y, pack(out[3], out[0], out[1], out[2]));
        }
}

// Draws the source through the matrix by walking the destination pixels and mapping each back to a
// source pixel. Enlarging therefore leaves no gaps, and the nearest pixel is taken without
// smoothing. Source x goes to m[0] * x + m[2] * y + m[4], source y to m[1] * x + m[3] * y + m[5].
void drawBitmap(Bitmap& dst, const Bitmap& src, const double m[6], IntRect clip) {
    const double det = m[0] * m[3] - m[1] * m[2];
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(m[i])) return;
    // A determinant of 0 squashes the image to a line or point, and the matrix has no inverse to
    // sample through.
    if (!std::isfinite(det) || det == 0 || src.width() <= 0 || src.height() <= 0) return;
    // The destination pixels the source can reach, cut to the clip and the destination.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (double sx : {0.0, double(src.width())})
        for (double sy : {0.0, double(src.height())}) {
            double x = m[0] * sx + m[2] * sy + m[4], y = m[1] * sx + m[3] * sy + m[5];
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    int left = std::max({clip.x, 0, clampInt(std::floor(x0))});
    int top = std::max({clip.y, 0, clampInt(std::floor(y0))});
    // Added in 64 bits because a clip's position plus its width may not fit an int.
    int right = std::min({static_cast<int>(std::min<long long>(INT32_MAX, static_cast<long long>(clip.x) + clip.w)),
                          dst.width(), clampInt(std::ceil(x1))});
    int bottom = std::min({static_cast<int>(std::min<long long>(INT32_MAX, static_cast<long long>(clip.y) + clip.h)),
                           dst.height(), clampInt(std::ceil(y1))});
    // Destination to source.
    const double ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
    // The inverse translation: the inverted linear part applied to the offset, negated.
    const double itx = -(ia * m[4] + ic * m[5]), ity = -(ib * m[4] + id * m[5]);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            // Samples at pixel centres. At scale 2, destination columns 0 and 1 map to 0.25 and
            // 0.75, both source column 0, and column 2 maps to 1.25, source column 1.
            double sx = std::floor(ia * cx + ic * cy + itx), sy = std::floor(ib * cx + id * cy + ity);
            // The bounding box is larger than a rotated or skewed image, so pixels in its corners
            // can still fall outside the source.
            if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) continue;
            std::uint32_t s = src.raw(static_cast<int>(sx), static_cast<int>(sy));
            std::uint32_t sa = s >> 24;
            if (sa == 0) continue;
            std::uint32_t d = dst.raw(x, y), out = s;
            if (sa != 255) {
                // Source over destination, premultiplied.
                auto over = [&](int shift) {
                    std::uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
                    // The cap covers stored pixels whose colour is above their alpha, where the
                    // sum could spill into the next channel.
                    return std::min<std::uint32_t>(255, sc + (dc * (255 - sa) + 127) / 255);
                };
                out = (over(24) << 24) | (over(16) << 16) | (over(8) << 8) | over(0);
            }
            if (!dst.transparent()) out |= 0xFF000000u;
            dst.setRaw(x, y, out);
        }
}

namespace {

// Masks of maximal-length Galois shift registers, by register width: a register of k bits
// steps through every value 1 .. 2^k - 1 once before it repeats.
constexpr std::uint32_t kDissolveTaps[33] = {
    0, 0, 0x3, 0x6, 0xC, 0x14, 0x30, 0x60, 0xB8, 0x110, 0x240, 0x500, 0x829, 0x100D, 0x2015, 0x6000,
    0xD008, 0x12000, 0x20400, 0x40023, 0x90000, 0x140000, 0x300000, 0x420000, 0xE10000, 0x1200000,
    0x2000023, 0x4000013, 0x9000000, 0x14000000, 0x20000029, 0x48000000, 0x80200003};

}  // namespace

// Picks the narrowest register, of at least 2 bits, whose values 1 to 2^k - 1 include 1 to count.
// Four pixels need 3 bits, since 2 bits reach only 3.
DissolveOrder::DissolveOrder(std::uint64_t count) : count_(count) {
    int k = 2;
    while (k < 32 && (std::uint64_t(1) << k) <= count) ++k;
    taps_ = kDissolveTaps[k];
}

// Moves to the next state in use, where a state is a pixel index plus one. For 4 pixels the order
// from 1 is 3, 4, 2 and back to 1, with 6, 7 and 5 stepped over. The state passed in must not be
// 0, because the step maps 0 to itself.
std::uint32_t DissolveOrder::next(std::uint32_t state) const {
    // Values past the pixel count are stepped over; at most half of the register's values are.
    for (int guard = 0; guard < 64; ++guard) {
        state = (state >> 1) ^ ((state & 1u) ? taps_ : 0u);
        if (state - 1u < count_) return state;
    }
    return 1;
}

// Writes a scattered part of the rectangle per call, either copying from the source or, with
// sameBitmap, setting the fill colour. Passing the returned value as the next seed, with the same
// rectangle, continues the sequence until every pixel has been covered.
std::int32_t pixelDissolve(Bitmap& dst, const Bitmap& src, IntRect r, int dx, int dy, std::int32_t seed,
                           int numPixels, std::uint32_t fill, bool sameBitmap) {
    // Nothing to draw, so the seed goes back unchanged.
    if (!clipCopy(r, dx, dy, src.width(), src.height(), dst.width(), dst.height())) return seed;
    const std::uint64_t total = static_cast<std::uint64_t>(r.w) * static_cast<std::uint64_t>(r.h);
    const std::uint64_t n = numPixels <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(numPixels), total);
    DissolveOrder order(total);
    // The seed names the first pixel; the pixels after it follow the register's order, and the
    // seed handed back names the last one written, where the next call starts again.
    std::uint64_t start = seed < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(seed)) : static_cast<std::uint64_t>(seed);
    // Shifted by one because the register has no state 0; the loop subtracts it again to get the
    // pixel index.
    std::uint32_t state = static_cast<std::uint32_t>(start % total) + 1u;
    std::vector<std::uint32_t> copy;
    if (!sameBitmap) copy = src.data();
    for (std::uint64_t i = 0;; ++i) {
        // Indexes count row by row within the clipped rectangle: with width 5, index 7 is column 2
        // of row 1.
        std::uint64_t k = state - 1u;
        int x = static_cast<int>(k % static_cast<std::uint64_t>(r.w)), y = static_cast<int>(k / static_cast<std::uint64_t>(r.w));
        if (sameBitmap) dst.setPixel32(dx + x, dy + y, fill);
        else dst.setRaw(dx + x, dy + y, copy[static_cast<std::size_t>(r.y + y) * src.width() + r.x + x]);
        // Tested after the write, so the starting pixel comes on top of the n steps. With 4
        // pixels, seed 0 and n = 2, indexes 0, 2 and 3 are written and 3 is returned; the next
        // call rewrites 3 and goes on from there. With n = 0 just the starting pixel is written.
        if (i == n) break;
        state = order.next(state);
    }
    return static_cast<std::int32_t>(state - 1u);
}

}  // namespace avm1::pixels
