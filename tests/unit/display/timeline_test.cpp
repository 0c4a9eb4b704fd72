#include <gtest/gtest.h>

#include "display/player.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

namespace t = swf::test;
using Tags = std::vector<std::vector<uint8_t>>;

std::shared_ptr<swf::Movie> load(const Tags& tags, uint16_t frames) {
    auto bytes = t::movie(tags, 8, frames);
    std::string err;
    std::shared_ptr<swf::Movie> m = swf::parseMovie(bytes.data(), bytes.size(), err);
    EXPECT_TRUE(m) << err;
    return m;
}

t::Place2 place(uint16_t depth, int id) {
    t::Place2 p;
    p.depth = depth;
    p.characterId = id;
    return p;
}
t::Place2 moveTo(uint16_t depth, int32_t x) {
    t::Place2 p;
    p.depth = depth;
    p.move = true;
    p.hasMatrix = true;
    p.tx = x;
    return p;
}

// "depth:character@x" for every child, for compact expectations.
std::string list(const MovieClip& c) {
    std::string s;
    for (auto& [d, o] : c.children()) {
        if (!s.empty()) s += " ";
        s += std::to_string(d) + ":" + std::to_string(o->characterId()) + "@" + std::to_string(int(o->matrix.tx));
    }
    return s;
}

class Recorder : public TimelineListener {
public:
    void frameEntered(MovieClip& c, int f) override { log += "F" + std::to_string(c.characterId()) + "." + std::to_string(f) + " "; }
    void objectPlaced(DisplayObject& o) override { log += "+" + std::to_string(o.characterId()) + " "; }
    void objectRemoved(DisplayObject& o) override { log += "-" + std::to_string(o.characterId()) + " "; }
    std::string log;
};

// Four frames: 1 places A(1) at depth 1; 2 moves it and places B(2) at depth 2; 3 removes A;
// 4 places A again at depth 1.
Tags fourFrames() {
    return {t::rectShape(1, 100, 100, 255, 0, 0), t::rectShape(2, 100, 100, 0, 255, 0), t::frameLabel("start"),
            t::placeObject2(place(1, 1)), t::showFrame(),
            t::placeObject2(moveTo(1, 40)), t::placeObject2(place(2, 2)), t::showFrame(),
            t::removeObject2(1), t::frameLabel("Gone"), t::showFrame(),
            t::placeObject2(place(1, 1)), t::showFrame(), t::endTag()};
}

TEST(Timeline, PlaceMoveRemoveAndLoopBackToFrameOne) {
    Player p(load(fourFrames(), 4));
    p.start();
    MovieClip& root = p.root();
    const char* expected[] = {"1:1@0", "1:1@40 2:2@0", "2:2@0", "1:1@0 2:2@0", "1:1@0"};
    EXPECT_EQ(root.currentFrame(), 1);
    EXPECT_EQ(list(root), expected[0]);
    for (int i = 1; i < 5; ++i) {
        p.advance();
        EXPECT_EQ(list(root), expected[i]) << "tick " << i;
    }
    EXPECT_EQ(root.currentFrame(), 1);
}

// Going back, the reference player keeps the instance at a depth when its character and ratio
// match the target frame's placement, even when a later frame placed it.
TEST(Timeline, LoopKeepsInstancesWhoseCharacterAndRatioMatch) {
    Player p(load(fourFrames(), 4));
    p.start();
    DisplayObject* firstA = p.root().childAt(1);
    p.advance();  // frame 2: A moved, same instance
    EXPECT_EQ(p.root().childAt(1), firstA);
    p.advance();
    p.advance();  // frame 4: A placed again: a new instance
    DisplayObject* secondA = p.root().childAt(1);
    ASSERT_NE(secondA, nullptr);
    p.advance();  // back to frame 1: the A placed at frame 4 matches frame 1's; B is removed
    EXPECT_EQ(list(p.root()), "1:1@0");
    EXPECT_EQ(p.root().childAt(1), secondA);
}

TEST(Timeline, LoopReplacesAnInstanceWhoseRatioDiffers) {
    t::Place2 later = place(1, 1);
    later.ratio = 7;
    Tags tags = {t::rectShape(1, 100, 100, 255, 0, 0), t::placeObject2(place(1, 1)), t::showFrame(),
                 t::removeObject2(1), t::placeObject2(later), t::showFrame(), t::endTag()};
    Player p(load(tags, 2));
    p.start();
    p.advance();
    ASSERT_NE(p.root().childAt(1), nullptr);
    EXPECT_EQ(p.root().childAt(1)->ratio, 7);
    uint64_t withRatio = p.root().childAt(1)->serial();
    p.advance();  // back to frame 1
    ASSERT_NE(p.root().childAt(1), nullptr);
    EXPECT_EQ(p.find(withRatio), nullptr);
    EXPECT_EQ(p.root().childAt(1)->ratio, 0);
}

TEST(Timeline, GotoBackwardsRebuildsKeepingPersistentInstancesAndResettingThem) {
    Player p(load(fourFrames(), 4));
    p.start();
    DisplayObject* a = p.root().childAt(1);
    p.advance();  // frame 2
    DisplayObject* b = p.root().childAt(2);
    p.root().gotoFrame(1);
    EXPECT_EQ(p.root().currentFrame(), 1);
    EXPECT_EQ(list(p.root()), "1:1@0");
    EXPECT_EQ(p.root().childAt(1), a);  // kept, and its matrix back to frame 1's
    (void)b;
}

TEST(Timeline, GotoForwardAppliesSkippedFramesAsOneChange) {
    Player p(load(fourFrames(), 4));
    Recorder rec;
    p.setListener(&rec);
    p.start();
    rec.log.clear();
    p.root().gotoFrame(4);
    // A is removed at 3 and placed again at 4: a new instance. B appears once. New instances
    // are made in the order of their tags (B's at frame 2 before A's at frame 4).
    EXPECT_EQ(list(p.root()), "1:1@0 2:2@0");
    EXPECT_EQ(rec.log, "-1 +2 +1 F0.4 ");
}

TEST(Timeline, StopHoldsThePlayheadAndGotoLabelIgnoresCase) {
    Player p(load(fourFrames(), 4));
    p.start();
    p.root().stop();
    p.advance();
    p.advance();
    EXPECT_EQ(p.root().currentFrame(), 1);
    EXPECT_TRUE(p.root().gotoLabel("gone"));
    EXPECT_EQ(p.root().currentFrame(), 3);
    EXPECT_EQ(list(p.root()), "2:2@0");
    EXPECT_FALSE(p.root().gotoLabel("nowhere"));
    EXPECT_EQ(p.root().currentFrame(), 3);
    p.root().gotoFrame(99);  // clamped
    EXPECT_EQ(p.root().currentFrame(), 4);
    p.root().play();
    p.advance();
    EXPECT_EQ(p.root().currentFrame(), 1);
}

TEST(Timeline, SpritesRunTheirOwnTimelinesStartingOnTheFrameTheyArePlaced) {
    // Sprite 10: 3 frames moving its child to x = 0, 20, 40.
    Tags tags = {t::rectShape(1, 100, 100, 255, 0, 0),
                 t::defineSprite(10, 3, {t::placeObject2(place(1, 1)), t::showFrame(), t::placeObject2(moveTo(1, 20)),
                                         t::showFrame(), t::placeObject2(moveTo(1, 40)), t::showFrame(), t::endTag()}),
                 t::showFrame(), t::placeObject2(place(5, 10)), t::showFrame(), t::showFrame(), t::endTag()};
    Player p(load(tags, 3));
    p.start();
    EXPECT_EQ(list(p.root()), "");
    p.advance();  // root frame 2: sprite placed, runs its frame 1
    auto* s = p.root().childAt(5)->asClip();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->currentFrame(), 1);
    EXPECT_EQ(list(*s), "1:1@0");
    p.advance();
    EXPECT_EQ(s->currentFrame(), 2);
    EXPECT_EQ(list(*s), "1:1@20");
    p.advance();  // root loops to 1: the sprite is not on frame 1 and goes
    EXPECT_EQ(list(p.root()), "");
}

TEST(Timeline, SpriteLoopsOnItsOwnWhileTheRootIsStopped) {
    Tags tags = {t::rectShape(1, 100, 100, 255, 0, 0),
                 t::defineSprite(10, 2, {t::placeObject2(place(1, 1)), t::showFrame(), t::placeObject2(moveTo(1, 20)),
                                         t::showFrame(), t::endTag()}),
                 t::placeObject2(place(5, 10)), t::showFrame(), t::endTag()};
    Player p(load(tags, 1));
    p.start();
    auto* s = p.root().childAt(5)->asClip();
    ASSERT_NE(s, nullptr);
    std::string xs;
    for (int i = 0; i < 4; ++i) {
        p.advance();
        xs += std::to_string(int(s->childAt(1)->matrix.tx)) + " ";
    }
    EXPECT_EQ(xs, "20 0 20 0 ");
}

TEST(Timeline, ReplaceKeepsTheDepthsTransform) {
    t::Place2 replace;
    replace.depth = 1;
    replace.move = true;
    replace.characterId = 2;
    t::Place2 first = place(1, 1);
    first.hasMatrix = true;
    first.tx = 60;
    first.name = "box";
    Tags tags = {t::rectShape(1, 100, 100, 255, 0, 0), t::rectShape(2, 100, 100, 0, 255, 0), t::placeObject2(first),
                 t::showFrame(), t::placeObject2(replace), t::showFrame(), t::endTag()};
    Player p(load(tags, 2));
    p.start();
    p.advance();
    EXPECT_EQ(list(p.root()), "1:2@60");
    EXPECT_EQ(p.root().childAt(1)->name, "box");
    EXPECT_EQ(p.root().childByName("box"), p.root().childAt(1));
}

TEST(Timeline, SelfNestingSpriteStopsAtTheNestingLimit) {
    Tags tags = {t::defineSprite(3, 1, {t::placeObject2(place(1, 3)), t::placeObject2(place(2, 3)), t::showFrame(), t::endTag()}),
                 t::placeObject2(place(1, 3)), t::showFrame(), t::endTag()};
    Player p(load(tags, 1));
    p.start();  // 2^64 clips if unbounded
    EXPECT_LE(p.objectCount(), Player::kMaxObjects);
    EXPECT_GT(p.objectCount(), 1000u);
    p.advance();
}

TEST(Timeline, UnknownCharactersAreSkipped) {
    Tags tags = {t::placeObject2(place(1, 77)), t::showFrame(), t::endTag()};
    Player p(load(tags, 1));
    p.start();
    EXPECT_EQ(list(p.root()), "");
}

}  // namespace
}  // namespace flash::display
