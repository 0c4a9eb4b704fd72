#include <gtest/gtest.h>

#include "display/player.h"
#include "render/renderer.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

namespace t = swf::test;

// A 20x20 pixel stage; shapes in twips.
std::shared_ptr<swf::Movie> load(const std::vector<std::vector<uint8_t>>& tags) {
    auto bytes = t::movie(tags, 8, 1, 20, 20);
    std::string err;
    return swf::parseMovie(bytes.data(), bytes.size(), err);
}

t::Place2 at(uint16_t depth, int id, int32_t x = 0, int32_t y = 0) {
    t::Place2 p;
    p.depth = depth;
    p.characterId = id;
    p.hasMatrix = true;
    p.tx = x;
    p.ty = y;
    return p;
}

struct Frame {
    render::PixelBuffer buf{20, 20};
    uint32_t at(int x, int y) const { return buf.pixels()[y * 20 + x]; }
};

Frame draw(const std::shared_ptr<swf::Movie>& m) {
    Player p(m);
    p.start();
    render::Renderer r;
    Frame f;
    p.render(r, f.buf.view());
    return f;
}

TEST(RenderPass, BackgroundDepthOrderAndPlacement) {
    auto m = load({t::tag(9, {0, 0, 255}), t::rectShape(1, 200, 200, 255, 0, 0), t::rectShape(2, 200, 200, 0, 255, 0),
                   t::placeObject2(at(2, 2, 100, 0)), t::placeObject2(at(1, 1)), t::showFrame()});
    Frame f = draw(m);
    EXPECT_EQ(f.at(2, 2), 0xFFFF0000u);    // red only
    EXPECT_EQ(f.at(7, 2), 0xFF00FF00u);    // green above red (higher depth)
    EXPECT_EQ(f.at(12, 2), 0xFF00FF00u);   // green only
    EXPECT_EQ(f.at(2, 15), 0xFF0000FFu);   // background
}

TEST(RenderPass, ClipDepthMasksTheDepthsItCoversOnly) {
    t::Place2 mask = at(1, 3, 0, 0);
    mask.clipDepth = 2;
    // Mask: the left half (10 px wide). Depth 2 is masked, depth 3 is not.
    auto m = load({t::rectShape(1, 400, 100, 255, 0, 0), t::rectShape(2, 400, 100, 0, 255, 0),
                   t::rectShape(3, 200, 400, 0, 0, 0), t::placeObject2(mask), t::placeObject2(at(2, 1)),
                   t::placeObject2(at(3, 2, 0, 200)), t::showFrame()});
    Frame f = draw(m);
    EXPECT_EQ(f.at(5, 2), 0xFFFF0000u);    // inside the mask
    EXPECT_EQ(f.at(15, 2), 0xFFFFFFFFu);   // masked away: white background
    EXPECT_EQ(f.at(15, 12), 0xFF00FF00u);  // depth 3 is above the clip layer
    EXPECT_EQ(f.at(5, 17), 0xFFFFFFFFu);   // the mask itself is not drawn
}

TEST(RenderPass, SpriteColourTransformAppliesToItsChildren) {
    // Sprite 5 holds shape 1 (black); placed with add red +255 and half alpha multiplier.
    t::BitWriter po;
    po.u8(0x02 | 0x08).u16(1).u16(5);
    po.ub(1, 1).ub(1, 1).ub(10, 4).sb(256, 10).sb(256, 10).sb(256, 10).sb(128, 10).sb(255, 10).sb(0, 10).sb(0, 10).sb(0, 10);
    auto m = load({t::rectShape(1, 400, 400, 0, 0, 0),
                   t::defineSprite(5, 1, {t::placeObject2(at(1, 1)), t::showFrame(), t::endTag()}),
                   t::tag(26, po.bytes()), t::showFrame()});
    Frame f = draw(m);
    uint32_t px = f.at(10, 10);
    // (255, 0, 0) at alpha 128 over white: about (255, 127, 127).
    EXPECT_EQ(px >> 24, 255u);
    EXPECT_EQ((px >> 16) & 255, 255u);
    EXPECT_NEAR(int((px >> 8) & 255), 127, 2);
    EXPECT_NEAR(int(px & 255), 127, 2);
}

TEST(RenderPass, ShowAllScalesTheStageAndPaintsTheMargins) {
    auto m = load({t::tag(9, {0, 0, 255}), t::rectShape(1, 400, 400, 255, 0, 0), t::placeObject2(at(1, 1)), t::showFrame()});
    Player p(m);
    p.start();
    render::Renderer r;
    render::PixelBuffer buf(60, 40);  // 2x scale, 10 px margins left and right
    p.render(r, buf.view());
    auto px = [&](int x, int y) { return buf.pixels()[y * 60 + x]; };
    EXPECT_EQ(px(5, 20), 0xFF0000FFu);
    EXPECT_EQ(px(11, 1), 0xFFFF0000u);
    EXPECT_EQ(px(48, 38), 0xFFFF0000u);
    EXPECT_EQ(px(55, 20), 0xFF0000FFu);
}

TEST(RenderPass, ButtonShowsItsUpState) {
    t::BitWriter recs;
    recs.u8(0x01).u16(1).u16(1).matrix().ub(0, 1).ub(0, 1).ub(1, 4);                        // up: red
    recs.u8(0x02 | 0x04).u16(2).u16(2).matrix().ub(0, 1).ub(0, 1).ub(1, 4);                 // over, down: green
    recs.u8(0);
    auto rb = recs.bytes();
    auto button = t::tag(34, t::BitWriter().u16(9).u8(0).u16(0).raw(rb).bytes());
    auto m = load({t::rectShape(1, 400, 400, 255, 0, 0), t::rectShape(2, 400, 400, 0, 255, 0), button,
                   t::placeObject2(at(1, 9)), t::showFrame()});
    Frame f = draw(m);
    EXPECT_EQ(f.at(10, 10), 0xFFFF0000u);
}

TEST(RenderPass, StaticTextDrawsGlyphsInItsColour) {
    // DefineFont with one square glyph (1024 units); DefineText at 400 twips high: 20 px.
    t::BitWriter g;
    g.ub(1, 4).ub(0, 4);
    g.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(12, 5).sb(0, 12).sb(-1024, 12).ub(1, 1);
    for (auto [dx, dy] : {std::pair{512, 0}, {0, 1024}, {-512, 0}, {0, -1024}}) {
        g.ub(1, 1).ub(1, 1).ub(12 - 2, 4);
        if (dy == 0) g.ub(0, 1).ub(0, 1).sb(dx, 12);
        else g.ub(0, 1).ub(1, 1).sb(dy, 12);
    }
    g.ub(0, 6);
    auto font = t::tag(10, t::BitWriter().u16(3).u16(2).raw(g.bytes()).bytes());
    t::BitWriter tx;
    tx.u16(4).rect(0, 400, 0, 400).matrix().u8(1).u8(1);
    tx.u8(0x80 | 0x08 | 0x04 | 0x02).u16(3).u8(0).u8(0).u8(255).u16(400).u16(400).u8(1).ub(0, 1).sb(0, 1);
    tx.u8(0);
    auto m = load({font, t::tag(11, tx.bytes()), t::placeObject2(at(1, 4)), t::showFrame()});
    Frame f = draw(m);
    EXPECT_EQ(f.at(5, 10), 0xFF0000FFu);   // inside the glyph: half an EM wide (10 px)
    EXPECT_EQ(f.at(15, 10), 0xFFFFFFFFu);  // right of it
}

TEST(RenderPass, TheQualityReachesTheRendererAtLowEdgesAreAliased) {
    // A red square whose edges sit half-way through pixels (5.5 .. 14.5 px).
    auto m = load({t::rectShape(1, 180, 180, 255, 0, 0), t::placeObject2(at(1, 1, 110, 110)), t::showFrame()});
    auto edgePixel = [&](Player::Quality q) {
        Player p(m);
        p.setQuality(q);
        p.start();
        render::Renderer r;
        Frame f;
        p.render(r, f.buf.view());
        return f.at(5, 10);
    };
    const uint32_t high = edgePixel(Player::Quality::High), low = edgePixel(Player::Quality::Low);
    EXPECT_NE(high, 0xFFFFFFFFu);  // half covered: a blend of red and the white background
    EXPECT_NE(high, 0xFFFF0000u);
    EXPECT_TRUE(low == 0xFFFFFFFFu || low == 0xFFFF0000u) << std::hex << low;
}

}  // namespace
}  // namespace flash::display
