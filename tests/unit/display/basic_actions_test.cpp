/*
 * Checks timeline scripts at two levels: the parser is fed raw action bytes, and whole movies are
 * built in memory, parsed and played with BasicFrameActions listening to the Player. The playback
 * tests judge a script by where the root's playhead ends and whether it still plays.
 */
#include "display/basic_actions.h"

#include <gtest/gtest.h>

#include "display/player.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

namespace t = swf::test;

std::vector<uint8_t> doAction(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> body = code;
    body.push_back(0);
    return t::tag(12, body);
}
// f0 counts from zero and is stored low byte first, while currentFrame() counts from one:
// gotoFrame(2) leads to frame 3.
std::vector<uint8_t> gotoFrame(uint16_t f0) { return {0x81, 2, 0, uint8_t(f0), uint8_t(f0 >> 8)}; }
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BasicActions, ParsesTimelineActionsAndRefusesAnythingElse) {
    std::vector<TimelineAction> out;
    EXPECT_TRUE(parseTimelineActions({0x07, 0x06, 0x81, 2, 0, 4, 0, 0x8C, 3, 0, 'a', 'b', 0, 0x04, 0x05, 0}, out));
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[2].op, TimelineAction::Op::GotoFrame);
    EXPECT_EQ(out[2].frame, 4);
    EXPECT_EQ(out[3].label, "ab");
    // One action outside the timeline set makes the whole block fail.
    EXPECT_FALSE(parseTimelineActions({0x96, 2, 0, 0, 'x', 0x26, 0}, out));  // push + trace
    EXPECT_FALSE(parseTimelineActions({0x81, 9, 0, 1}, out));                // runs past the end
}

std::shared_ptr<swf::Movie> load(const std::vector<std::vector<uint8_t>>& tags, uint16_t frames) {
    auto bytes = t::movie(tags, 6, frames);
    std::string err;
    return swf::parseMovie(bytes.data(), bytes.size(), err);
}

// The first advance enters frame 2, whose stop holds the playhead through the other four.
TEST(BasicActions, StopOnAFrameHoldsThere) {
    auto m = load({t::showFrame(), doAction({0x07}), t::showFrame(), t::showFrame()}, 3);
    Player p(m);
    BasicFrameActions actions;
    p.setListener(&actions);
    p.start();
    for (int i = 0; i < 5; ++i) p.advance();
    EXPECT_EQ(p.root().currentFrame(), 2);
    EXPECT_FALSE(p.root().isPlaying());
}

TEST(BasicActions, GotoAndPlayRunsTheTargetFramesScriptToo) {
    // Frame 1: gotoAndPlay(3). Frame 3: stop. Frame 2 is never shown.
    auto m = load({doAction(cat(gotoFrame(2), {0x06})), t::showFrame(), t::showFrame(), doAction({0x07}), t::showFrame(),
                   t::showFrame()},
                  4);
    Player p(m);
    BasicFrameActions actions;
    // The listener must be attached before start(), which already runs frame 1's script; no
    // advance() follows here.
    p.setListener(&actions);
    p.start();
    EXPECT_EQ(p.root().currentFrame(), 3);
    EXPECT_FALSE(p.root().isPlaying());
}

TEST(BasicActions, ScriptsThatJumpForeverAreCutOffEachTick) {
    // Frame 1 jumps to 2 and frame 2 back to 1, both playing.
    auto m = load({doAction(cat(gotoFrame(1), {0x06})), t::showFrame(), doAction(cat(gotoFrame(0), {0x06})), t::showFrame()}, 2);
    Player p(m);
    BasicFrameActions actions;
    p.setListener(&actions);
    p.start();
    // Both start() and this tick meet the endless jump, so a missing cut-off shows as a hang, not
    // a failed expectation.
    p.advance();
    SUCCEED();  // returns at all
}

}  // namespace
}  // namespace flash::display
