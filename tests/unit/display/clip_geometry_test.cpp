// Geometry of clips as scripts see it: shape hit tests, hitTest's coordinate space, point
// conversion, and the display properties scripts set (their conversions and stored values).
#include <gtest/gtest.h>

#include "assembler.h"
#include "display/clip_geometry.h"
#include "movie_run.h"
#include "swf_builder.h"

namespace flash::display {
namespace {
namespace geometry {

namespace t = swf::test;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// A ring (square 0..100 with the hole 25..75, one fill, even-odd), a stroked line from (200, 0)
// to (300, 0) 20 twips wide, and a region under a curve peaking at y = 250.
render::ShapeGeometry testGeometry() {
    render::ShapeGeometry g;
    g.fills.push_back(render::FillStyle::solid({255, 0, 0, 255}));
    render::LineStyle line;
    line.width = 20;
    g.lines.push_back(line);
    auto square = [&](double lo, double hi) {
        g.edges.push_back(render::Edge::straight(lo, lo, hi, lo, 0, 1, 0));
        g.edges.push_back(render::Edge::straight(hi, lo, hi, hi, 0, 1, 0));
        g.edges.push_back(render::Edge::straight(hi, hi, lo, hi, 0, 1, 0));
        g.edges.push_back(render::Edge::straight(lo, hi, lo, lo, 0, 1, 0));
    };
    square(0, 100);
    square(25, 75);
    g.edges.push_back(render::Edge::straight(200, 0, 300, 0, 0, 0, 1));
    g.edges.push_back(render::Edge::curve(0, 200, 50, 300, 100, 200, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(100, 200, 0, 200, 0, 1, 0));
    return g;
}

TEST(ClipGeometry, PointsInFillsAndOnStrokes) {
    const render::ShapeGeometry g = testGeometry();
    struct Case { double x, y; bool in; } cases[] = {
        {10, 10, true},   {50, 50, false},  {150, 50, false},  // ring, hole, outside
        {250, 8, true},   {250, 15, false}, {315, 0, false},   // on and off the stroke
        {50, 240, true},  {50, 260, false},                    // under and over the curve
    };
    for (const Case& c : cases) EXPECT_EQ(geometryContains(g, c.x, c.y), c.in) << c.x << "," << c.y;
}

// Points exactly on a filled square's outline (400..1200 twips, no stroke): the left and
// bottom edges hit, the top and right edges miss, so of the corners only the bottom-left one
// hits. The reference player's hitTest(20, 20, true) misses the square drawn from (20, 20) to
// (60, 60) pixels, and so does (60, 60).
TEST(ClipGeometry, FillOutlineEdgeRule) {
    render::ShapeGeometry g;
    g.fills.push_back(render::FillStyle::solid({0, 0, 255, 255}));
    g.edges.push_back(render::Edge::straight(400, 400, 1200, 400, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(1200, 400, 1200, 1200, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(1200, 1200, 400, 1200, 0, 1, 0));
    g.edges.push_back(render::Edge::straight(400, 1200, 400, 400, 0, 1, 0));
    struct Case { double x, y; bool in; } cases[] = {
        {400, 400, false},  {1200, 400, false}, {1200, 1200, false}, {400, 1200, true},  // corners
        {800, 400, false},  {1200, 800, false}, {800, 1200, true},   {400, 800, true},   // edges
        {420, 420, true},   {1180, 1180, true}, {380, 800, false},   {800, 1220, false}, // near
    };
    for (const Case& c : cases) EXPECT_EQ(geometryContains(g, c.x, c.y, 0), c.in) << c.x << "," << c.y;
}

TEST(ClipGeometry, ClipActionsRunOnlyForEventsTheSummaryNames) {
    // All-event flags name Load only; the record asks for Load and EnterFrame.
    Bytes raw = {0, 0, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 1, 0, 0, 0, 0x07, 0, 0, 0, 0};
    std::vector<ClipActionRecord> recs = parseClipActions(raw, 6);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].events, clip_event::Load);
}

Bytes doAction(const std::string& source) {
    Bytes code = avm1test::assemble(source);
    code.push_back(0);
    return t::tag(12, code);
}

// A movie whose clip "sq" (a 100 x 100 pixel square) lies at (50, 50), running `script` on
// the root's first frame; `extra` tags come before the script.
Lines runWithSquare(const std::string& script, int version = 8, const std::vector<Bytes>& extra = {}) {
    t::Place2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "sq";
    p.hasMatrix = true;
    p.tx = 1000;
    p.ty = 1000;
    std::vector<Bytes> tags = {t::rectShape(1, 2000, 2000, 255, 0, 0),
                               t::defineSprite(2, 1, {t::placeObject2([] {
                                                          t::Place2 s;
                                                          s.characterId = 1;
                                                          return s;
                                                      }()),
                                                      t::showFrame()}),
                               t::placeObject2(p)};
    tags.insert(tags.end(), extra.begin(), extra.end());
    tags.insert(tags.end(), {doAction(script), t::showFrame()});
    return MovieRun(std::move(tags), 1, version, 400, 300).play(0);
}

std::string hitTest(const std::string& args, int count) {
    return "push " + args + ", " + std::to_string(count) + ", \"sq\"; getvariable; push \"hitTest\"; callmethod; trace; ";
}

TEST(ClipGeometry, HitTestTakesPointsInTheCoordinatesOfTheClipsLevel) {
    Lines got = runWithSquare(hitTest("true, 60, 60", 3) + hitTest("true, 40, 40", 3) + hitTest("false, 60, 149", 3) +
                              hitTest("false, 60, 151", 3) +
                              // The root moves right: the same root point still lies on the square.
                              "push \"_root\"; getvariable; push \"_x\", 300; setmember; " + hitTest("true, 60, 60", 3) +
                              hitTest("\"\"", 1));
    EXPECT_EQ(got, (Lines{"true", "false", "true", "false", "true", "false"}));
}

// A stroke is hit at least one stage pixel wide (a hairline exactly that), however much its
// clip is scaled; wider strokes scale with the clip. "d" holds a horizontal line from (0, 0)
// to (10, 0) drawn ten times larger, so it lies from (0, 0) to (100, 0) on the stage.
TEST(ClipGeometry, StrokesAreHitAtLeastOnePixelWideAfterScaling) {
    auto call = [](const std::string& target, const std::string& method, const std::string& args, int count) {
        return "push " + args + ", " + std::to_string(count) + ", \"" + target + "\"; getvariable; push \"" + method +
               "\"; callmethod; ";
    };
    auto scaledLine = [&](int width) {
        return call("_root", "createEmptyMovieClip", "5, \"d\"", 2) + "pop; " + call("d", "lineStyle", "0, " + std::to_string(width), 2) +
               "pop; " + call("d", "moveTo", "0, 0", 2) + "pop; " + call("d", "lineTo", "0, 10", 2) + "pop; " +
               "push \"d\"; getvariable; push \"_xscale\", 1000; setmember; push \"d\"; getvariable; push \"_yscale\", 1000; setmember; ";
    };
    auto probe = [&](const std::string& y) { return call("d", "hitTest", "true, " + y + ", 50", 3) + "trace; "; };
    struct Case { int width; const char* y; const char* hit; } cases[] = {
        {0, "0", "true"}, {0, "0.4", "true"}, {0, "3", "false"},   // hairline: one pixel
        {1, "4", "true"}, {1, "6", "false"},                      // one pixel drawn ten times larger
        {2, "8", "true"}, {2, "12", "false"},                      // two pixels, scaled to twenty
    };
    for (const Case& c : cases) {
        Lines got = runWithSquare(scaledLine(c.width) + probe(c.y));
        EXPECT_EQ(got, Lines{c.hit}) << "width " << c.width << " at y " << c.y;
    }
}

std::string convert(const std::string& method, const std::string& x, const std::string& y) {
    return "push \"o\", \"x\", " + x + ", \"y\", " + y + ", 2; initobject; setvariable; push \"o\"; getvariable; push 1, "
           "\"sq\"; getvariable; push \"" + method + "\"; callmethod; pop; push \"o\"; getvariable; push \"x\"; getmember; "
           "trace; push \"o\"; getvariable; push \"y\"; getmember; trace; ";
}

TEST(ClipGeometry, PointConversionTakesOnlyPointsOfNumbers) {
    Lines got = runWithSquare("push \"sq\"; getvariable; push \"_xscale\", 50; setmember; " +
                              convert("localToGlobal", "10", "10") + convert("globalToLocal", "55", "60") +
                              convert("localToGlobal", "10", "\"10\"") + convert("globalToLocal", "10", "null") +
                              "push \"sq\"; getvariable; push \"_xscale\", 0; setmember; " +
                              convert("globalToLocal", "123", "234"));
    EXPECT_EQ(got, (Lines{"55", "60", "10", "10", "10", "10", "10", "null", "123", "234"}));
}

// Without a moving mouse a drag places the clip once: at the mouse (the stage origin) when its
// centre is locked, and inside the constraint rectangle.
TEST(ClipGeometry, DragPlacesTheClipOnceInsideItsRectangle) {
    Lines got = runWithSquare(
        "push 200, 150, 120, 100, false, 5, \"sq\"; getvariable; push \"startDrag\"; callmethod; pop; "
        "push \"sq\"; getvariable; push \"_x\"; getmember; trace; push \"sq\"; getvariable; push \"_y\"; getmember; trace; "
        "push true, 1, \"sq\"; getvariable; push \"startDrag\"; callmethod; pop; "
        "push \"sq\"; getvariable; push \"_x\"; getmember; trace");
    EXPECT_EQ(got, (Lines{"100", "120", "0"}));
}

// _root from inside a clip whose _lockroot is set names that clip.
TEST(ClipGeometry, LockRootChangesWhatRootNames) {
    Lines got = runWithSquare(
        "push \"sq\"; getvariable; push \"_lockroot\"; getmember; trace; "
        "push \"sq\"; getvariable; push \"_root\"; getmember; trace; "
        "push \"sq\"; getvariable; push \"_lockroot\", \"0\"; setmember; "
        "push \"sq\"; getvariable; push \"_lockroot\"; getmember; trace; "
        "push \"sq\"; getvariable; push \"_root\"; getmember; trace; "
        "push \"_root\"; getvariable; trace");
    EXPECT_EQ(got, (Lines{"false", "_level0", "true", "_level0.sq", "_level0"}));
}

// duplicateMovieClip copies what the drawing API drew into the clip.
TEST(ClipGeometry, DuplicatesTakeTheDrawingAlong) {
    auto call = [](const std::string& args, int n, const std::string& target, const std::string& method) {
        return "push " + args + ", " + std::to_string(n) + ", \"" + target + "\"; getvariable; push \"" + method +
               "\"; callmethod; pop; ";
    };
    Lines got = runWithSquare("push 3, \"d\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop; " +
                              call("100, 0xff0000", 2, "d", "beginFill") + call("0, 40", 2, "d", "lineTo") +
                              call("30, 40", 2, "d", "lineTo") + call("30, 0", 2, "d", "lineTo") +
                              call("0, 0", 2, "d", "lineTo") + call("4, \"e\"", 2, "d", "duplicateMovieClip") +
                              "push \"e\"; getvariable; push \"_width\"; getmember; trace; "
                              "push \"e\"; getvariable; push \"_height\"; getmember; trace");
    EXPECT_EQ(got, (Lines{"40", "30"}));  // lineTo takes (x, y): the pushes above are reversed
}

// A duplicated button takes nothing from the initialisation object.
TEST(ClipGeometry, DuplicatedButtonsIgnoreTheInitObject) {
    t::BitWriter recs;
    recs.u8(0x01).u16(1).u16(1).matrix().ub(0, 1).ub(0, 1).ub(1, 4);
    recs.u8(0);
    Bytes button = t::tag(34, t::BitWriter().u16(9).u8(0).u16(0).raw(recs.bytes()).bytes());
    t::Place2 p;
    p.depth = 2;
    p.characterId = 9;
    p.name = "b";
    Lines got = runWithSquare(
        "push \"b\"; getvariable; push \"dup\", \"MovieClip\"; getvariable; push \"prototype\"; getmember; "
        "push \"duplicateMovieClip\"; getmember; setmember; "
        "push \"x\", 4, 1; initobject; push 7, \"bd\", 3, \"b\"; getvariable; push \"dup\"; callmethod; pop; "
        "push \"bd\"; getvariable; typeof; trace; push \"bd\"; getvariable; push \"x\"; getmember; typeof; trace; "
        "push \"x\", 4, 1; initobject; push 8, \"sd\", 3, \"sq\"; getvariable; push \"duplicateMovieClip\"; callmethod; "
        "push \"x\"; getmember; trace",
        8, {button, t::placeObject2(p)});
    EXPECT_EQ(got, (Lines{"object", "undefined", "4"}));
}

struct PropertyCase {
    const char* name;
    int version;
    const char* script;  // runs after sq and its property `prop` were prepared
    const char* trace;
};

class DisplayProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(DisplayProperties, SettersConvertAndKeepWhatScriptsSet) {
    const PropertyCase& c = GetParam();
    Lines got = runWithSquare(c.script, c.version);
    std::string joined;
    for (const std::string& l : got) joined += l + "\n";
    EXPECT_EQ(joined, c.trace);
}

#define SET(prop, value) "push \"sq\"; getvariable; push \"" prop "\", " value "; setmember; "
#define SHOW(prop) "push \"sq\"; getvariable; push \"" prop "\"; getmember; trace; "

const PropertyCase kProperties[] = {
    {"negative_scale_reads_back", 8, SET("_xscale", "-50") SHOW("_xscale") SHOW("_yscale"), "-50\n100\n"},
    {"rotation_survives_zero_scale", 8, SET("_xscale", "0") SET("_rotation", "30") SHOW("_rotation") SHOW("_xscale"),
     "30\n0\n"},
    {"rotation_wraps_into_half_turns", 8, SET("_rotation", "270") SHOW("_rotation"), "-90\n"},
    {"position_out_of_range_is_the_lowest_twip", 8, "push \"sq\"; getvariable; push \"_x\", 1, 0; divide; setmember; " SHOW("_x"),
     "-107374182.4\n"},
    {"alpha_keeps_whole_multipliers", 8, SET("_alpha", "2") SHOW("_alpha"), "1.953125\n"},
    {"alpha_out_of_range_is_zero", 8, "push \"sq\"; getvariable; push \"_alpha\", 1, 0; divide; setmember; " SHOW("_alpha"),
     "0\n"},
    {"visible_ignores_what_is_no_number", 8, SET("_visible", "\"abc\"") SHOW("_visible") SET("_visible", "\"0\"") SHOW("_visible"),
     "true\nfalse\n"},
    {"swf5_undefined_leaves_the_value", 5, SET("_x", "5") SET("_x", "undefined") SHOW("_x"), "5\n"},
    {"value_of_only_is_asked", 8,
     "push \"v\", \"valueOf\"; function () { push \"valueOf\"; trace; push 0; initobject; return }; "
     "push \"toString\"; function () { push \"toString\"; trace; push 7; return }; push 2; initobject; setvariable; "
     SET("_y", "7") "push \"sq\"; getvariable; push \"_y\", \"v\"; getvariable; setmember; " SHOW("_y"),
     "valueOf\n7\n"},
    {"swf5_focus_rect_is_one_setting", 5, SET("_focusrect", "0") "push \"_root\"; getvariable; push \"_focusrect\"; getmember; trace",
     "0\n"},
    {"focus_rect_of_objects_is_off", 8, SET("_focusrect", "true") SHOW("_focusrect") "push \"sq\"; getvariable; push "
     "\"_focusrect\", 0; initobject; setmember; " SHOW("_focusrect"), "true\nfalse\n"},
    {"sound_buffer_time_is_whole", 8, SET("_soundbuftime", "1.5") SHOW("_soundbuftime"), "1\n"},
};

INSTANTIATE_TEST_SUITE_P(Clip, DisplayProperties, ::testing::ValuesIn(kProperties),
                         [](const ::testing::TestParamInfo<PropertyCase>& i) { return std::string(i.param.name); });

}  // namespace geometry
}  // namespace
}  // namespace flash::display

namespace flash::display {
namespace {
namespace geometry {

// A clip with button handlers takes the focus even with focusEnabled false; removing it moves
// the focus to nothing, and Selection's listeners hear of it before the clip is gone.
TEST(ClipFocus, RemovingTheFocusedClipMovesTheFocusToNothing) {
    Lines got = runWithSquare(
        "push \"L\", 0, \"Object\"; newobject; setvariable; "
        "push \"L\"; getvariable; push \"onSetFocus\"; function (o, n) { push \"o\"; getvariable; trace; push \"n\"; "
        "getvariable; trace }; setmember; "
        "push \"L\"; getvariable; push 1, \"Selection\"; getvariable; push \"addListener\"; callmethod; pop; "
        "push 5, \"c\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop; "
        "push \"c\"; getvariable; push \"focusEnabled\", false; setmember; "
        "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; trace; "
        "push \"c\"; getvariable; push \"onRelease\"; function () { }; setmember; "
        "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; trace; "
        "push 0, \"c\"; getvariable; push \"removeMovieClip\"; callmethod; pop; "
        "push 0, \"Selection\"; getvariable; push \"getFocus\"; callmethod; trace");
    EXPECT_EQ(got, (Lines{"false", "null", "_level0.c", "true", "_level0.c", "null", "null"}));
}

}  // namespace geometry
}  // namespace
}  // namespace flash::display
