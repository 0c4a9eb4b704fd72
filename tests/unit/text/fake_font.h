// A font for layout tests: 1000 units per EM, ascent 800, descent 200, every glyph 500 units
// wide except 'W' (1000) and 'i' (250); the character '#' is missing. One square per glyph.
#pragma once

#include <map>

#include "text/layout.h"

namespace flash::text::test {

class FakeFace : public FontFace {
public:
    double unitsPerEm() const override { return 1000; }
    double ascent() const override { return 800; }
    double descent() const override { return 200; }
    int glyphIndex(char16_t c) const override { return c == '#' ? -1 : static_cast<int>(c); }
    double advance(int g) const override { return g == 'W' ? 1000 : g == 'i' ? 250 : 500; }
    double kerning(char16_t a, char16_t b) const override { return a == 'A' && b == 'V' ? -100 : 0; }
    const GlyphOutline* outline(int) const override { return &square_; }

private:
    GlyphOutline square_{{OutlineEdge{0, -500, 0, 0, 500, -500}}};
};

class FakeResolver : public FontResolver {
public:
    const FontFace* resolve(const std::string& name, bool, bool) override { return name == "none" ? nullptr : &face; }
    FakeFace face;
};

}  // namespace flash::text::test
