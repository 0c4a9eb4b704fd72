/*
 * Decodes a filter list from a bit reader into the renderer's filter structs, and measures how
 * many bytes such a list takes. The list is a count followed by that many records, each a one-byte
 * id and a body whose layout depends on the id. Records carry no length of their own, so every
 * field has to be read in exact order: one byte too many or too few and the next id is read from
 * the wrong place. Measuring runs the same decoder on a copy of the reader.
 */
#include "filter_list.h"

#include "bit_reader.h"

namespace flash::swf {

namespace {

// One statement per channel fixes the stream order r, g, b, a; as arguments of a single call their
// evaluation order would not be guaranteed.
render::Rgba rgba(BitReader& r) {
    render::Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    c.a = r.u8();
    return c;
}

// Gradient glow and gradient bevel share one layout.
void readGradient(BitReader& r, render::GradientFilter& g) {
    unsigned n = r.u8();
    g.colors.clear();
    g.ratios.clear();
    // The colours come as one block and the ratios as another, not in pairs. Colour i belongs to
    // ratio i, so both loops must run the same n.
    for (unsigned i = 0; i < n && r.ok(); ++i) g.colors.push_back(rgba(r));
    for (unsigned i = 0; i < n && r.ok(); ++i) g.ratios.push_back(r.u8());
    g.blurX = r.fixed16();
    g.blurY = r.fixed16();
    g.angle = r.fixed16();
    g.distance = r.fixed16();
    g.strength = r.fixed8();
    uint8_t f = r.u8();
    g.innerShadow = f & 0x80;
    g.knockout = f & 0x40;
    g.compositeSource = f & 0x20;
    g.onTop = f & 0x10;
    g.passes = f & 0x0F;
}

}  // namespace

bool readFilterList(BitReader& r, std::vector<render::Filter>& out) {
    out.clear();
    unsigned count = r.u8();
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        uint8_t id = r.u8();
        switch (id) {
        case 0: {
            render::DropShadowFilter d;
            d.color = rgba(r);
            d.blurX = r.fixed16();
            d.blurY = r.fixed16();
            d.angle = r.fixed16();
            d.distance = r.fixed16();
            d.strength = r.fixed8();
            uint8_t f = r.u8();
            d.innerShadow = f & 0x80;
            d.knockout = f & 0x40;
            d.compositeSource = f & 0x20;
            // Five bits of passes here, since this record has no onTop bit. 0xA3 gives
            // innerShadow, compositeSource and 3 passes.
            d.passes = f & 0x1F;
            out.emplace_back(d);
            break;
        }
        case 1: {
            render::BlurFilter b;
            b.blurX = r.fixed16();
            b.blurY = r.fixed16();
            // The passes sit in the top five bits: 0x18 >> 3 is 3.
            b.passes = r.u8() >> 3;
            out.emplace_back(b);
            break;
        }
        case 2: {
            render::GlowFilter g;
            g.color = rgba(r);
            g.blurX = r.fixed16();
            g.blurY = r.fixed16();
            g.strength = r.fixed8();
            uint8_t f = r.u8();
            g.innerGlow = f & 0x80;
            g.knockout = f & 0x40;
            g.compositeSource = f & 0x20;
            g.passes = f & 0x1F;
            out.emplace_back(g);
            break;
        }
        case 3: {
            render::BevelFilter b;
            // Movies store the highlight colour first.
            b.highlightColor = rgba(r);
            b.shadowColor = rgba(r);
            b.blurX = r.fixed16();
            b.blurY = r.fixed16();
            b.angle = r.fixed16();
            b.distance = r.fixed16();
            b.strength = r.fixed8();
            uint8_t f = r.u8();
            b.innerShadow = f & 0x80;
            b.knockout = f & 0x40;
            b.compositeSource = f & 0x20;
            b.onTop = f & 0x10;
            b.passes = f & 0x0F;
            out.emplace_back(b);
            break;
        }
        case 4: {
            render::GradientGlowFilter g;
            readGradient(r, g);
            out.emplace_back(std::move(g));
            break;
        }
        case 5: {
            render::ConvolutionFilter c;
            c.matrixX = r.u8();
            c.matrixY = r.u8();
            c.divisor = r.f32();
            c.bias = r.f32();
            size_t n = static_cast<size_t>(c.matrixX) * c.matrixY;
            // n can reach 255 * 255 = 65025 floats from two bytes of input, so the 4 bytes each
            // needs must be present before resize.
            if (r.remaining() < n * 4) return false;  // no allocation beyond the data
            c.matrix.resize(n);
            for (size_t k = 0; k < n; ++k) c.matrix[k] = r.f32();
            c.defaultColor = rgba(r);
            uint8_t f = r.u8();
            c.clamp = f & 0x02;
            c.preserveAlpha = f & 0x01;
            out.emplace_back(std::move(c));
            break;
        }
        case 6: {
            render::ColorMatrixFilter m;
            for (float& v : m.matrix) v = r.f32();
            out.emplace_back(m);
            break;
        }
        case 7: {
            render::GradientBevelFilter g;
            readGradient(r, g);
            out.emplace_back(std::move(g));
            break;
        }
        default:
            return false;
        }
    }
    if (!r.ok()) {
        out.clear();
        return false;
    }
    return true;
}

size_t filterListLength(const BitReader& start) {
    // Works on a copy, so the caller's reader stays where it was. A readable list takes at least
    // its count byte, so 0 can only mean failure.
    BitReader r = start;
    size_t from = r.pos();
    std::vector<render::Filter> ignored;
    if (!readFilterList(r, ignored)) return 0;
    return r.pos() - from;
}

}  // namespace flash::swf
