// The life cycle of movie clips as scripts see it: default names, gotos, removal and unload,
// script depths. Each movie is built with the SWF writer and scripts with the test assembler.
#include <gtest/gtest.h>

#include <algorithm>

#include "assembler.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "movie_run.h"
#include "swf_builder.h"

namespace flash::display {
namespace {
namespace lifecycle {

namespace t = swf::test;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes doAction(const std::string& source) {
    Bytes code = avm1test::assemble(source);
    code.push_back(0);
    return t::tag(12, code);
}

t::Place2 place(uint16_t depth, uint16_t id, const std::string& name = {}) {
    t::Place2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    return p;
}

// Unnamed clips are numbered as the reference player numbers them: a placed clip's own
// children are numbered before the next sibling of that clip.
TEST(ClipLifecycle, UnnamedClipsAreNumberedDepthFirst) {
    Bytes leaf = t::defineSprite(1, 1, {t::showFrame()});
    Bytes holder = t::defineSprite(2, 1, {t::placeObject2(place(1, 1)), t::showFrame()});
    MovieRun r({leaf, holder, t::placeObject2(place(1, 2)), t::placeObject2(place(2, 1, "named")),
           t::placeObject2(place(3, 1)), t::showFrame()},
          1);
    r.play(0);
    MovieClip& root = r.player->root();
    ASSERT_NE(root.childAt(1), nullptr);
    EXPECT_EQ(root.childAt(1)->name, "instance1");
    ASSERT_NE(root.childAt(1)->asClip()->childAt(1), nullptr);
    EXPECT_EQ(root.childAt(1)->asClip()->childAt(1)->name, "instance2");
    EXPECT_EQ(root.childAt(2)->name, "named");
    EXPECT_EQ(root.childAt(3)->name, "instance3");
}

// Sprite id whose frame 1 appends "<tag>1+" and frame 2 "<tag>2+" to _root.log, then stops.
Bytes logSprite(uint16_t id, const std::string& tag) {
    auto append = [&](const std::string& what) {
        return doAction("push \"_root\"; getvariable; push \"log\", \"_root\"; getvariable; push \"log\"; getmember; "
                        "push \"" + what + "\"; add2; setmember");
    };
    return t::defineSprite(id, 2, {append(tag + "1+"), t::showFrame(), append(tag + "2+"), doAction("stop"), t::showFrame()});
}

// New clips start in the order of their tags, not of their depths; on later ticks the clips
// run newest first.
TEST(ClipLifecycle, ClipsStartInTagOrderAndLaterRunNewestFirst) {
    MovieRun r({doAction("push \"log\", \"\"; setvariable"), logSprite(1, "a"), logSprite(2, "b"), logSprite(3, "c"),
                t::placeObject2(place(10, 1)), t::placeObject2(place(12, 2)), t::placeObject2(place(11, 3)), t::showFrame(),
                doAction("push \"log\"; getvariable; trace; stop"), t::showFrame()},
               2);
    EXPECT_EQ(r.play(1), (Lines{"a1+b1+c1+c2+b2+a2+"}));
}

// A jump starts the clips of the frames it skipped first; then the target frame's action tags
// and the first frames of the clips it places run in tag order.
TEST(ClipLifecycle, AJumpRunsTheTargetFramesActionsInTagOrderWithItsNewClips) {
    auto append = [](const std::string& what) {
        return doAction("push \"log\", \"log\"; getvariable; push \"" + what + "\"; add2; setvariable");
    };
    MovieRun r({doAction("push \"log\", \"\"; setvariable; push 3; gotoframe2 1"), logSprite(1, "skipped"), logSprite(2, "own"),
                t::showFrame(), t::placeObject2(place(1, 1)), t::showFrame(), append("before+"), t::placeObject2(place(2, 2)),
                append("after+"), t::showFrame(), doAction("push \"log\"; getvariable; trace; stop"), t::showFrame()},
               4);
    r.play(1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.front().rfind("skipped1+before+own1+after+", 0), 0u) << r.lines.front();
}

// A move that names another character replaces a shape but never a movie clip, and a move
// keeps the instance's name.
TEST(ClipLifecycle, AMoveKeepsMovieClipsAndNames) {
    t::Place2 swapSprite = place(1, 2, "other");
    swapSprite.move = true;
    t::Place2 swapShape = place(2, 4, "other2");
    swapShape.move = true;
    Bytes a = t::defineSprite(1, 1, {t::showFrame()}), b = t::defineSprite(2, 1, {t::showFrame()});
    MovieRun r({a, b, t::rectShape(3, 20, 20, 255, 0, 0), t::rectShape(4, 20, 20, 0, 255, 0),
                t::placeObject2(place(1, 1, "kept")), t::placeObject2(place(2, 3, "shape")), t::showFrame(),
                t::placeObject2(swapSprite), t::placeObject2(swapShape), doAction("stop"), t::showFrame()},
               2);
    r.play(1);
    MovieClip& root = r.player->root();
    ASSERT_NE(root.childAt(1), nullptr);
    EXPECT_EQ(root.childAt(1)->characterId(), 1);
    EXPECT_EQ(root.childAt(1)->name, "kept");
    ASSERT_NE(root.childAt(2), nullptr);
    EXPECT_EQ(root.childAt(2)->characterId(), 4);
    EXPECT_EQ(root.childAt(2)->name, "shape");
}

struct GotoCase {
    const char* value;  // pushed before GotoFrame2 (stop)
    int frame;          // where the root is afterwards
    Lines trace;
};

class GotoFrames : public ::testing::TestWithParam<GotoCase> {};

// Root: 5 frames, label "lab" on frame 4, each later frame traces its number.
TEST_P(GotoFrames, FrameNumbersLabelsAndRange) {
    const GotoCase& c = GetParam();
    std::vector<Bytes> tags = {doAction(std::string("push ") + c.value + "; gotoframe2 0"), t::showFrame()};
    for (int f = 2; f <= 5; ++f) {
        if (f == 4) tags.push_back(t::frameLabel("lab"));
        tags.push_back(doAction("push \"f" + std::to_string(f) + "\"; trace; stop"));
        tags.push_back(t::showFrame());
    }
    MovieRun r(tags, 5);
    EXPECT_EQ(r.play(0), c.trace);
    EXPECT_EQ(r.player->root().currentFrame(), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    ClipLifecycle, GotoFrames,
    ::testing::Values(GotoCase{"3", 3, {"f3"}}, GotoCase{"\"3\"", 3, {"f3"}}, GotoCase{"\"lab\"", 4, {"f4"}},
                      GotoCase{"\"LAB\"", 4, {"f4"}}, GotoCase{"0", 1, {}}, GotoCase{"-2", 1, {}},
                      GotoCase{"2.5", 1, {}}, GotoCase{"\"nolabel\"", 1, {}},
                      GotoCase{"4294967298", 2, {"f2"}},  // wraps at 2^32
                      GotoCase{"99", 5, {}}));            // the last frame, without its actions

// A goto that goes nowhere does not stop the timeline either.
TEST(ClipLifecycle, AGotoToNoFrameLeavesTheTimelinePlaying) {
    MovieRun r({doAction("push 0; gotoframe2 0"), t::showFrame(), doAction("push \"f2\"; trace; stop"), t::showFrame()}, 2);
    EXPECT_EQ(r.play(1), (Lines{"f2"}));
}

struct LengthCase {
    uint16_t declared;
    int shown;  // ShowFrame tags, each frame tracing its number
    Lines trace;  // over three ticks after the first frame
};

class RootLength : public ::testing::TestWithParam<LengthCase> {};

// The root plays the frames its stream shows; the header's count does not matter.
TEST_P(RootLength, TheRootLoopsOverTheFramesItsStreamShows) {
    const LengthCase& c = GetParam();
    std::vector<Bytes> tags;
    for (int f = 1; f <= c.shown; ++f) {
        tags.push_back(doAction("push \"f" + std::to_string(f) + "\"; trace"));
        tags.push_back(t::showFrame());
    }
    MovieRun r(tags, c.declared);
    EXPECT_EQ(r.play(3), c.trace);
}

INSTANTIATE_TEST_SUITE_P(ClipLifecycle, RootLength,
                         ::testing::Values(LengthCase{1, 2, {"f1", "f2", "f1", "f2"}}, LengthCase{2, 1, {"f1"}},
                                           LengthCase{3, 3, {"f1", "f2", "f3", "f1"}}));

// A sprite loops only when its stream ends with an End tag after a shown frame; a last
// frame with actions but no ShowFrame plays once, and the sprite then stays there.
TEST(ClipLifecycle, SpritesLoopOnlyWhenTheirStreamEndsCleanly) {
    auto say = [](const std::string& s) { return doAction("push \"" + s + "\"; trace"); };
    Bytes ends = t::defineSprite(1, 2, {say("a1"), t::showFrame(), say("a2"), t::showFrame(), t::endTag()});
    Bytes open = t::defineSprite(2, 2, {say("b1"), t::showFrame(), say("b2"), t::showFrame()});
    Bytes trailing = t::defineSprite(3, 1, {say("c1"), t::showFrame(), say("c2"), t::endTag()});
    MovieRun r({ends, open, trailing, t::placeObject2(place(1, 1)), t::placeObject2(place(2, 2)),
                t::placeObject2(place(3, 3)), doAction("stop"), t::showFrame()},
               1);
    Lines got = r.play(3);
    auto count = [&](const std::string& s) { return std::count(got.begin(), got.end(), s); };
    EXPECT_EQ(count("a1"), 2);  // frames 1, 2, 1, 2
    EXPECT_EQ(count("b1"), 1);  // frames 1, 2, then waits
    EXPECT_EQ(count("b2"), 1);
    EXPECT_EQ(count("c1"), 1);  // frame 1, the unshown frame 2, then stays
    EXPECT_EQ(count("c2"), 1);
}

struct UnloadCase {
    const char* name;
    bool actionsFirst;  // the frame's DoAction comes before its RemoveObject
    Lines trace;
};

class UnloadOrder : public ::testing::TestWithParam<UnloadCase> {};

// A removed clip with an onUnload handler stays, at depth -(depth + 1), until the handler ran;
// the handler runs in the tag order of the frame that removed it (the frame's actions see the
// frame's whole display list either way); the clip leaves at the end of that tick.
TEST_P(UnloadOrder, HandlerRunsInTagOrderAndTheClipLeavesAfterTheTick) {
    const UnloadCase& c = GetParam();
    Bytes sprite = t::defineSprite(1, 1, {t::showFrame()});
    Bytes setHandler = doAction(
        "push \"k\"; getvariable; push \"onUnload\"; function () { push \"unload\"; trace }; setmember");
    Bytes report = doAction("push 0, \"k\"; getvariable; push \"getDepth\"; callmethod; trace");
    std::vector<Bytes> tags = {sprite, t::placeObject2(place(3, 1, "k")), setHandler, t::showFrame()};
    if (c.actionsFirst) {
        tags.push_back(report);
        tags.push_back(t::removeObject2(3));
    } else {
        tags.push_back(t::removeObject2(3));
        tags.push_back(report);
    }
    tags.push_back(t::showFrame());
    tags.push_back(doAction("push \"k\"; getvariable; typeof; trace; stop"));
    tags.push_back(t::showFrame());
    MovieRun r(tags, 3);
    EXPECT_EQ(r.play(2), c.trace);
    EXPECT_EQ(r.player->root().children().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ClipLifecycle, UnloadOrder,
                         ::testing::Values(UnloadCase{"removed_first", false, {"unload", "-16388", "undefined"}},
                                           UnloadCase{"actions_first", true, {"-16388", "unload", "undefined"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Going back, the frames run again from the first: clips placed and removed again on the way
// are made and unloaded, after the actions of the frame that jumped and in the order of their
// tags; two of them from one depth are both kept for their handlers.
TEST(ClipLifecycle, ARewindMakesAndUnloadsTheClipsItPassesThrough) {
    Bytes sprite = t::defineSprite(1, 1, {t::showFrame()});
    Bytes handler = doAction(
        "push \"MovieClip\"; getvariable; push \"prototype\"; getmember; push \"onUnload\"; function () { "
        "push \"unload \", \"this\"; getvariable; push \"_name\"; getmember; add2; trace }; setmember");
    Bytes jumpBackOnce = doAction(
        "push \"looped\"; getvariable; not; if L; stop; jump E; L: push \"looped\", true; setvariable; gotoframe 3; "
        "stop; push \"after goto\"; trace; E:");
    MovieRun r({sprite, handler, t::showFrame(), t::placeObject2(place(5, 1, "p1")), t::showFrame(), t::removeObject2(5),
                t::placeObject2(place(5, 1, "p2")), t::showFrame(), t::removeObject2(5), t::showFrame(), jumpBackOnce,
                t::showFrame()},
               5);
    EXPECT_EQ(r.play(6), (Lines{"unload p1", "unload p2", "after goto", "unload p1", "unload p2"}));
    EXPECT_EQ(r.player->root().children().size(), 0u);
}

TEST(ClipLifecycle, AClipWithoutUnloadHandlersLeavesAtOnce) {
    Bytes sprite = t::defineSprite(1, 1, {t::showFrame()});
    MovieRun r({sprite, t::placeObject2(place(3, 1, "k")), t::showFrame(), t::removeObject2(3),
           doAction("push \"k\"; getvariable; typeof; trace; stop"), t::showFrame()},
          2);
    EXPECT_EQ(r.play(1), (Lines{"undefined"}));
}

// The clip running a script is removed by a call of that script: the script stops there.
TEST(ClipLifecycle, AScriptStopsAfterTheCallThatRemovedItsClip) {
    Bytes sprite = t::defineSprite(
        1, 1,
        {doAction("push \"before\"; trace; push 2, 1, \"_parent\"; getvariable; push \"gotoAndStop\"; callmethod; pop; "
                  "push \"after\"; trace"),
         t::showFrame()});
    MovieRun r({sprite, t::placeObject2(place(1, 1, "k")), t::showFrame(), t::removeObject2(1),
           doAction("push \"root2\"; trace"), t::showFrame()},
          2);
    EXPECT_EQ(r.play(0), (Lines{"before", "root2"}));
}

struct DepthCase {
    const char* depth;
    const char* result;  // getDepth() of the new clip, or "undefined"
};

class ScriptDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ScriptDepths, CreateEmptyMovieClipTakesDepthsAsThirtyTwoBitIntegers) {
    const DepthCase& c = GetParam();
    MovieRun r({doAction(std::string("push ") + c.depth +
                    ", \"c\", 2, \"this\"; getvariable; push \"createEmptyMovieClip\"; callmethod; store 1; pop; "
                    "push r1; typeof; push \"movieclip\"; equals2; not; if skip; "
                    "push 0, r1, \"getDepth\"; callmethod; trace; jump end; skip: push undefined; trace; end:"),
           t::showFrame()},
          1);
    EXPECT_EQ(r.play(0), (Lines{c.result}));
}

INSTANTIATE_TEST_SUITE_P(ClipLifecycle, ScriptDepths,
                         ::testing::Values(DepthCase{"0", "0"}, DepthCase{"-16384", "-16384"},
                                           DepthCase{"-16385", "undefined"}, DepthCase{"2130690044", "2130690044"},
                                           DepthCase{"2130690045", "undefined"}, DepthCase{"4294967301", "5"}));

// Going back rebuilds the timeline's depths: a duplicate at a timeline depth goes, one at a
// script depth stays.
TEST(ClipLifecycle, GoingBackDropsScriptClipsAtTimelineDepths) {
    Bytes sprite = t::defineSprite(1, 1, {t::showFrame()});
    Bytes first = doAction(
        "push \"done\"; getvariable; if seen; push \"done\", true; setvariable; "
        "push -5, \"low\", 2, \"a\"; getvariable; push \"duplicateMovieClip\"; callmethod; pop; "
        "push 5, \"high\", 2, \"a\"; getvariable; push \"duplicateMovieClip\"; callmethod; pop; jump end; "
        "seen: push \"low\"; getvariable; typeof; trace; push \"high\"; getvariable; typeof; trace; "
        "push \"a\"; getvariable; typeof; trace; stop; end:");
    MovieRun r({sprite, t::placeObject2(place(1, 1, "a")), first, t::showFrame(),
                doAction("push 1, 1, \"_root\"; getvariable; push \"gotoAndStop\"; callmethod; pop"), t::showFrame()},
               2);
    EXPECT_EQ(r.play(1), (Lines{"undefined", "movieclip", "movieclip"}));
}

// A clip kept for its unload handler has left the script depths: swapDepths leaves it there,
// and a reference to a removed clip reads nothing, its methods included.
TEST(ClipLifecycle, UnloadingClipsKeepTheirDepthAndDeadReferencesReadNothing) {
    Bytes sprite = t::defineSprite(1, 1, {t::showFrame()});
    Bytes setup = doAction(
        "push \"k\"; getvariable; push \"onUnload\"; function () { }; setmember; "
        "push \"g\"; getvariable; push \"v\", 7; setmember; "
        "push \"gone\", \"g\"; getvariable; setvariable");
    Bytes after = doAction(
        "push 10, 1, \"k\"; getvariable; push \"swapDepths\"; callmethod; pop; "
        "push 0, \"k\"; getvariable; push \"getDepth\"; callmethod; trace; "
        "push \"gone\"; getvariable; push \"v\"; getmember; typeof; trace; "
        "push 0, \"gone\"; getvariable; push \"valueOf\"; callmethod; typeof; trace; stop");
    MovieRun r({sprite, t::placeObject2(place(3, 1, "k")), t::placeObject2(place(4, 1, "g")), setup, t::showFrame(),
                t::removeObject2(3), t::removeObject2(4), after, t::showFrame()},
               2);
    EXPECT_EQ(r.play(1), (Lines{"-16388", "undefined", "undefined"}));
}

Bytes appendToLog(const std::string& what) {
    return doAction("push \"log\", \"log\"; getvariable; push \"" + what + "\"; add2; setvariable");
}

// Each clip's enterFrame event comes just before its playhead moves: the actions of the frame
// it enters follow before the next clip's event.
TEST(ClipLifecycle, EachClipsEnterFrameEventPrecedesItsOwnFrame) {
    const std::string handler = "push \"_root\"; getvariable; push \"log\", \"_root\"; getvariable; push \"log\"; getmember; ";
    MovieRun r({doAction("push \"log\", \"\"; setvariable"), logSprite(1, "a"), logSprite(2, "b"), t::placeObject2(place(1, 1, "a")),
                t::placeObject2(place(2, 2, "b")),
                doAction("function fa() { " + handler + "push \"aE+\"; add2; setmember }; function fb() { " + handler +
                         "push \"bE+\"; add2; setmember }; push \"a\"; getvariable; push \"onEnterFrame\", \"fa\"; getvariable; "
                         "setmember; push \"b\"; getvariable; push \"onEnterFrame\", \"fb\"; getvariable; setmember"),
                t::showFrame(), doAction("push \"log\"; getvariable; trace; stop"), t::showFrame()},
               2);
    EXPECT_EQ(r.play(1), (Lines{"a1+b1+bE+b2+aE+a2+"}));
}

// Timers due at the same moment all fire before the actions they queued: the init actions of
// a frame that a timer's goto passed run after both.
TEST(ClipLifecycle, TimersDueTogetherFireBeforeTheActionsTheyQueue) {
    Bytes init = avm1test::assemble("push \"log\", \"log\"; getvariable; push \"init+\"; add2; setvariable");
    init.insert(init.begin(), {1, 0});  // sprite 1
    init.push_back(0);
    const std::string setInterval = "push 10, \"tick\"; getvariable; push 2, \"setInterval\"; callfunction; pop; ";
    MovieRun r({doAction("push \"log\", \"\"; setvariable; function tick() { push \"log\", \"log\"; getvariable; push \"x+\"; "
                         "add2; setvariable; gotoframe 2 }; " + setInterval + setInterval + "stop"),
                t::showFrame(), t::showFrame(), t::defineSprite(1, 1, {t::showFrame()}), t::tag(59, init),
                doAction("push \"log\"; getvariable; trace; stop"), t::showFrame()},
               3);
    Lines lines = r.play(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "x+x+init+");
}

// The root's load event follows its first frame's actions, which can define onLoad.
TEST(ClipLifecycle, TheRootsOnLoadFollowsItsFirstFrame) {
    MovieRun r({doAction("function onLoad() { push \"loaded\"; trace }; push \"frame\"; trace"), t::showFrame()}, 1);
    EXPECT_EQ(r.play(1), (Lines{"frame", "loaded"}));
}

// A String object names a frame by its text; other objects by what toString returns.
TEST(ClipLifecycle, AGotoTakesAStringObjectsOwnText) {
    const std::string overrideToString =
        "function four() { push \"4\"; return }; push \"String\"; getvariable; push \"prototype\"; getmember; "
        "push \"toString\", \"four\"; getvariable; setmember; ";
    MovieRun r({doAction(overrideToString + "push \"3\", 1, \"String\"; newobject; gotoframe2 0; push \"_currentframe\"; "
                                            "getvariable; trace"),
                t::showFrame(), t::showFrame(), t::showFrame(), t::showFrame()},
               4);
    EXPECT_EQ(r.play(0), (Lines{"3"}));
}

// SWF 4 movies: property text that is no number leaves the property alone, scale factors
// are held in 16.16 fixed point, and objects cannot be constructed.
TEST(ClipLifecycle, SwfFourPropertiesAndConstruction) {
    auto setAndTrace = [](int prop, const std::string& value) {
        return "push \"_level0\", " + std::to_string(prop) + ", " + value + "; setproperty; push \"_level0\", " +
               std::to_string(prop) + "; getproperty; trace; ";
    };
    MovieRun r({doAction(setAndTrace(0, "5") + setAndTrace(0, "\"10x\"") + setAndTrace(2, "2") +
                         "push 0, \"Object\"; newobject; pop"),
                t::showFrame()},
               1, 4);
    EXPECT_EQ(r.play(0), (Lines{"5", "5", "1.9989013671875", "Warning: Object is not a function"}));
}

// Script geometry: a width given to a clip with nothing in it collapses both scales; rotated
// bounds land on the nearest twip; quarter turns leave exact zeros in the matrix.
TEST(ClipLifecycle, ScriptGeometryOfEmptyAndRotatedClips) {
    const std::string square =
        "push 100, 0, 2, \"c\"; getvariable; push \"beginFill\"; callmethod; pop; "
        "push 0, 60, 2, \"c\"; getvariable; push \"lineTo\"; callmethod; pop; "
        "push 60, 60, 2, \"c\"; getvariable; push \"lineTo\"; callmethod; pop; "
        "push 60, 0, 2, \"c\"; getvariable; push \"lineTo\"; callmethod; pop; "
        "push 0, 0, 2, \"c\"; getvariable; push \"lineTo\"; callmethod; pop; ";
    const std::string make = "push \"c\", 1, \"c\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; setvariable; ";
    const std::string traceWidth = "push \"c\"; getvariable; push \"_width\"; getmember; trace; ";
    MovieRun r({doAction(make + "push \"c\"; getvariable; push \"_width\", 20; setmember; " + square + traceWidth +
                         "push \"c\"; getvariable; push \"_xscale\", 100; setmember; push \"c\"; getvariable; "
                         "push \"_yscale\", 100; setmember; push \"c\"; getvariable; push \"_rotation\", 45; setmember; " +
                         traceWidth +
                         "push \"c\"; getvariable; push \"_rotation\", 180; setmember; push 0, \"c\"; getvariable; "
                         "push \"transform\"; getmember; push \"matrix\"; getmember; push \"toString\"; callmethod; trace"),
                t::showFrame()},
               1);
    EXPECT_EQ(r.play(0), (Lines{"0", "84.9", "(a=-1, b=0, c=0, d=-1, tx=0, ty=0)"}));
}

// A video placed by the timeline is a script object of its own, found by name and cloned
// like a clip.
TEST(ClipLifecycle, TimelineVideosAreNamedScriptObjects) {
    const Bytes video = t::tag(60, {5, 0, 1, 0, 160, 0, 120, 0, 0, 2});  // id 5, one frame, 160 x 120
    MovieRun r({video, t::placeObject2(place(1, 5, "vid")),
                doAction("push \"vid\"; getvariable; trace; push \"vid\"; getvariable; typeof; trace; "
                         "push \"vid\", \"copy\", 10; clonesprite; push \"copy\"; getvariable; trace"),
                t::showFrame()},
               1);
    EXPECT_EQ(r.play(0), (Lines{"_level0.vid", "object", "_level0.copy"}));
}

// A move that gives a button another character keeps its script object; going back to
// where the first character was placed makes a new one.
TEST(ClipLifecycle, AReplacedButtonKeepsItsObjectUntilAJumpBack) {
    auto button = [](uint16_t id) {
        t::BitWriter recs;
        recs.u8(0x01).u16(1).u16(1).matrix().ub(0, 1).ub(0, 1).ub(1, 4);  // up state: shape 1 at depth 1
        recs.u8(0);
        return t::tag(34, t::BitWriter().u16(id).u8(0).u16(0).raw(recs.bytes()).bytes());
    };
    t::Place2 replace;
    replace.depth = 1;
    replace.characterId = 9;
    replace.move = true;
    MovieRun r({t::rectShape(1, 100, 100, 255, 0, 0), button(8), button(9), t::placeObject2(place(1, 8, "b")),
                t::showFrame(), doAction("push \"b\"; getvariable; push \"tag\", \"kept\"; setmember"),
                t::placeObject2(replace), doAction("push \"b\"; getvariable; push \"tag\"; getmember; trace"),
                t::showFrame(),
                doAction("gotoframe 0; stop; push \"b\"; getvariable; push \"tag\"; getmember; typeof; trace"),
                t::showFrame()},
               3);
    EXPECT_EQ(r.play(2), (Lines{"kept", "undefined"}));
}

}  // namespace lifecycle
}  // namespace
}  // namespace flash::display
