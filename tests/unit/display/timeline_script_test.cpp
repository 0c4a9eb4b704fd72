// Timeline facts as scripts see them: frame counts and the order of frame actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/player.h"
#include "display/script_runner.h"
#include "action_bytes.h"
#include "movie_run.h"
#include "swf_builder.h"

namespace flash::display {
namespace {

namespace t = swf::test;
using namespace action_bytes;

// trace(clip.prop)
Bytes traceMember(const std::string& clip, const std::string& prop) {
    return cat(cat(cat(pushString(clip), {0x1C}), pushString(prop)), {0x4E, 0x26});
}

// A sprite whose header declares no frame, or whose stream shows none, reports the declared
// count; one that shows its frames reports them.
TEST(TimelineScripts, SpriteFrameCountsFollowTheDeclaredCountWhenTheStreamShowsNone) {
    struct Case {
        const char* what;
        uint16_t declared;
        std::vector<Bytes> tags;
        std::vector<std::string> expected;  // _totalframes, _framesloaded, _currentframe
    };
    const std::vector<Case> cases = {
        {"zero frames, empty", 0, {}, {"0", "0", "0"}},
        {"zero frames, an unshown action", 0, {doAction(trace("inside"))}, {"inside", "0", "0", "0"}},
        {"one frame, none shown", 1, {}, {"1", "1", "1"}},
        {"two frames, none shown", 2, {}, {"2", "2", "1"}},
        {"two frames shown", 2, {t::showFrame(), t::showFrame()}, {"2", "2", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> spriteTags = c.tags;
        spriteTags.push_back(t::endTag());
        t::Place2 place;
        place.characterId = 2;
        place.name = "kid";
        Bytes probe = cat(cat(traceMember("kid", "_totalframes"), traceMember("kid", "_framesloaded")),
                          traceMember("kid", "_currentframe"));
        Swf6Run r({t::defineSprite(2, c.declared, spriteTags), t::placeObject2(place), t::showFrame(),
               doAction(cat(probe, {0x07})), t::showFrame()},
              2);
        r.player->start();
        r.player->advance();
        EXPECT_EQ(r.lines, c.expected);
    }
}

// A placement of a character the stream defines only later places nothing: the reference
// player knows a character once the root has read the frame defining it.
TEST(TimelineScripts, PlacementsBeforeTheDefinitionPlaceNothing) {
    t::Place2 early;
    early.depth = 1;
    early.characterId = 3;
    t::Place2 inKid;
    inKid.depth = 1;
    inKid.characterId = 4;
    t::Place2 kid;
    kid.depth = 2;
    kid.characterId = 2;
    t::Place2 late = early;
    late.depth = 3;
    // The sprite places shape 4 on its first frame: the root defines that shape in frame 2.
    Swf6Run r({t::defineSprite(2, 1, {t::placeObject2(inKid), t::showFrame(), t::endTag()}), t::placeObject2(early),
                   t::placeObject2(kid), t::showFrame(), t::rectShape(3, 10, 10, 255, 0, 0),
                   t::rectShape(4, 10, 10, 0, 255, 0), t::placeObject2(late), t::showFrame()},
                  2);
    r.player->start();
    MovieClip& root = r.player->root();
    EXPECT_EQ(root.childAt(1), nullptr);
    ASSERT_NE(root.childAt(2), nullptr);
    ASSERT_NE(root.childAt(2)->asClip(), nullptr);
    EXPECT_EQ(root.childAt(2)->asClip()->childAt(1), nullptr);
    r.player->advance();
    EXPECT_EQ(root.childAt(1), nullptr);  // the frame 1 placement stays void
    EXPECT_NE(root.childAt(3), nullptr);  // defined in this frame: placed
}

Bytes getURL(const std::string& url) {
    Bytes b = {0x83, uint8_t(url.size() + 2), 0};
    b.insert(b.end(), url.begin(), url.end());
    b.push_back(0);
    b.push_back(0);
    return b;
}

// The quit command ends the log: no trace line after it reaches the sink; other URLs do not.
TEST(TimelineScripts, QuitCommandEndsTheTraceLog) {
    struct Case {
        const char* url;
        bool quits;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"FSCommand:quit", true, {"a"}},
        {"fscommand:QUIT", true, {"a"}},
        {"fscommand:quitx", false, {"a", "b", "c"}},
        {"http://example.com/", false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Swf6Run r({doAction(cat(cat(trace("a"), getURL(c.url)), trace("b"))), t::showFrame(),
                       doAction(cat(trace("c"), {0x07})), t::showFrame()},
                      2);
        r.player->start();
        r.player->advance();
        EXPECT_EQ(r.scripts->quitRequested(), c.quits);
        EXPECT_EQ(r.lines, c.expected);
    }
}

}  // namespace
}  // namespace flash::display
