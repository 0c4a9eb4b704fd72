// The life cycle of movie clips as scripts see it: default names, gotos, removal and unload,
// script depths. Each movie is built with the SWF writer and scripts with the test assembler.
#include <gtest/gtest.h>

#include "assembler.h"
#include "display/player.h"
#include "display/script_runner.h"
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

struct MovieRun {
    std::shared_ptr<swf::Movie> movie;
    std::unique_ptr<Player> player;
    std::unique_ptr<ScriptRunner> scripts;
    Lines lines;

    MovieRun(const std::vector<Bytes>& tags, uint16_t frames, int version = 8) {
        Bytes bytes = t::movie(tags, version, frames);
        std::string err;
        movie = swf::parseMovie(bytes.data(), bytes.size(), err);
        player = std::make_unique<Player>(movie);
        scripts = std::make_unique<ScriptRunner>(*player, movie);
        scripts->setTraceSink([this](std::string_view l) { lines.emplace_back(l); });
    }
    Lines play(int ticks) {
        player->start();
        for (int i = 0; i < ticks; ++i) player->advance();
        return lines;
    }
};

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

}  // namespace lifecycle
}  // namespace
}  // namespace flash::display
