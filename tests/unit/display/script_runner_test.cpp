#include "display/script_runner.h"

#include <gtest/gtest.h>

#include "action_bytes.h"
#include "movie_run.h"
#include "display/player.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

namespace t = swf::test;
using namespace action_bytes;

// The reference player's order: a frame's action tags and the first frames of the clips it
// places run in tag order; on later ticks the children run before their parent.
TEST(ScriptRunner, FrameScriptsRunInTheReferenceOrder) {
    Bytes sprite = t::defineSprite(2, 2, {doAction(trace("kid1")), t::showFrame(), doAction(trace("kid2")), t::showFrame(),
                                          t::endTag()});
    t::Place2 place;
    place.characterId = 2;
    place.name = "kid";
    Swf6Run r({sprite, doAction(trace("root1a")), t::placeObject2(place), doAction(trace("root1b")), t::showFrame(),
           doAction(cat(trace("root2"), {0x07})), t::showFrame()},
          2);
    r.player->start();
    r.player->advance();
    r.player->advance();  // root stopped on frame 2; the clip loops back to its frame 1
    EXPECT_EQ(r.lines, (std::vector<std::string>{"root1a", "kid1", "root1b", "kid2", "root2", "kid1"}));
}

TEST(ScriptRunner, ScriptsMoveClipsAndSteerTheirTimelines) {
    Bytes sprite = t::defineSprite(2, 3, {t::showFrame(), t::showFrame(), t::showFrame()});
    t::Place2 place;
    place.characterId = 2;
    place.name = "kid";
    // kid._x = 10; kid.gotoAndStop(3) via tellTarget; trace(kid._currentframe)
    Bytes code = cat(cat(cat(pushString("kid"), pushFloat(0)), pushFloat(10)), {0x23});
    code = cat(code, {0x8B, 4, 0, 'k', 'i', 'd', 0});  // SetTarget "kid"
    code = cat(code, {0x81, 2, 0, 2, 0});              // GotoFrame 3 (0-based 2)
    code = cat(code, {0x8B, 1, 0, 0});                 // back to the movie
    code = cat(code, cat(cat(pushString("kid"), pushFloat(4)), {0x22, 0x26}));  // trace(getProperty)
    Swf6Run r({sprite, t::placeObject2(place), doAction(code), t::showFrame()}, 1);
    r.player->start();
    const DisplayObject* kid = r.player->root().childByName("kid");
    ASSERT_NE(kid, nullptr);
    EXPECT_DOUBLE_EQ(kid->matrix.tx, 200.0);
    EXPECT_EQ(static_cast<const MovieClip*>(kid)->currentFrame(), 3);
    EXPECT_FALSE(static_cast<const MovieClip*>(kid)->isPlaying());
    EXPECT_EQ(r.lines, (std::vector<std::string>{"3"}));
}

TEST(ScriptRunner, TimeAdvancesOneFrameIntervalPerTick) {
    Swf6Run r({doAction({0x34, 0x26}), t::showFrame(), doAction({0x34, 0x26, 0x07}), t::showFrame()}, 2);
    r.player->start();
    r.player->advance();
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], "0");
    EXPECT_EQ(std::stoi(r.lines[1]), static_cast<int>(1000.0 / r.player->frameRate()));
}

TEST(ScriptRunner, ClipActionsSplitIntoHandlers) {
    // SWF 6 layout: reserved, all flags, then (flags, size, actions) records and a zero end.
    Bytes raw = {0, 0, 0x03, 0, 0, 0, 0x01, 0, 0, 0, 2, 0, 0, 0, 0x07, 0,
                 0x02, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<ClipActionRecord> recs = parseClipActions(raw, 6);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].events, clip_event::Load);
    EXPECT_EQ(recs[0].offset, 14u);
    EXPECT_EQ(recs[0].size, 2u);
    EXPECT_EQ(recs[1].events, clip_event::EnterFrame);
    // A record claiming more bytes than there are ends the list.
    raw[10] = 200;
    EXPECT_TRUE(parseClipActions(raw, 6).empty());
}

}  // namespace
}  // namespace flash::display
