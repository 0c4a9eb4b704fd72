// BitmapData.draw of display objects: the clip's content without its own transform, through
// the script's matrix, colour transform and clip rectangle, over the bitmap's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "assembler.h"
#include "movie_run.h"
#include "swf_builder.h"

namespace flash::display {
namespace {
namespace bitmap_draw {

namespace t = swf::test;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// `var = new flash.<pkg>.<cls>(args...)`, args in call order.
std::string newObject(const std::string& var, const std::string& pkg, const std::string& cls, std::vector<std::string> args) {
    std::string s = "push \"" + var + "\"";
    std::reverse(args.begin(), args.end());
    for (const std::string& a : args) s += ", " + a;
    return s + ", " + std::to_string(args.size()) + ", \"flash\"; getvariable; push \"" + pkg + "\"; getmember; push \"" +
           cls + "\"; newmethod; setvariable; ";
}
// `trace(b.<method>(x, y))`.
std::string tracePixel(const char* method, int x, int y) {
    return "push " + std::to_string(y) + ", " + std::to_string(x) + ", 2, \"b\"; getvariable; push \"" + method +
           "\"; callmethod; trace; ";
}

// A movie whose clip "sq" (a red 100 x 100 pixel square at its origin) lies at (50, 50) on a
// 400 x 300 stage, running `script` on the first frame.
Lines run(const std::string& script) {
    t::Place2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "sq";
    p.hasMatrix = true;
    p.tx = 1000;
    p.ty = 1000;
    t::Place2 inner;
    inner.characterId = 1;
    std::vector<Bytes> tags = {t::rectShape(1, 2000, 2000, 255, 0, 0),
                               t::defineSprite(2, 1, {t::placeObject2(inner), t::showFrame()}), t::placeObject2(p)};
    Bytes code = avm1test::assemble(script);
    code.push_back(0);
    tags.insert(tags.end(), {t::tag(12, code), t::showFrame()});
    return MovieRun(std::move(tags), 1, 8, 400, 300).play(0);
}

TEST(BitmapDraw, DrawsTheClipThroughTheScriptsMatrixColourTransformAndClip) {
    const std::string white = newObject("b", "display", "BitmapData", {"200", "200", "false", "0xffffff"});
    const std::string probes = tracePixel("getPixel", 10, 10) + tracePixel("getPixel", 60, 60) +
                               tracePixel("getPixel", 110, 60) + tracePixel("getPixel", 120, 120);
    // b.draw(sq, ...): the further arguments are on the stack already, last first.
    auto draw = [](int n) {
        return "push \"sq\"; getvariable; push " + std::to_string(n) + ", \"b\"; getvariable; push \"draw\"; callmethod; pop; ";
    };
    struct Case {
        const char* what;
        std::string script;
        Lines pixels;  // at (10, 10), (60, 60), (110, 60), (120, 120)
    };
    const std::string red = "16711680", none = "16777215";
    const Case cases[] = {
        // The clip's own place (50, 50) does not count: its square covers 0..100.
        {"plain", white + draw(1), {red, red, none, none}},
        {"matrix", white + newObject("m", "geom", "Matrix", {"1", "0", "0", "1", "100", "50"}) +
                       "push \"m\"; getvariable; " + draw(2),
         {none, none, red, red}},
        {"colour transform",
         white + newObject("c", "geom", "ColorTransform", {"0", "1", "1", "1", "0", "255", "0", "0"}) +
             "push \"c\"; getvariable; push null; " + draw(3),
         {"65280", "65280", none, none}},
        {"clip rectangle", white + newObject("r", "geom", "Rectangle", {"0", "0", "50", "50"}) +
                               "push \"r\"; getvariable; push null, null, null; " + draw(5),
         {red, none, none, none}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.script + probes), c.pixels) << c.what;
}

// A clip's script mask clips the drawing where the mask lies on the stage (one bitmap pixel
// per stage pixel): the drawing's matrix moves the clip, not its mask.
TEST(BitmapDraw, AScriptMaskStaysInItsStagePlace) {
    auto call = [](const std::string& args, int n, const std::string& target, const std::string& method) {
        return "push " + args + ", " + std::to_string(n) + ", \"" + target + "\"; getvariable; push \"" + method +
               "\"; callmethod; pop; ";
    };
    const std::string script =
        "push 5, \"mk\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop; " +
        call("0x0000ff", 1, "mk", "beginFill") + call("0, 40", 2, "mk", "lineTo") + call("40, 40", 2, "mk", "lineTo") +
        call("40, 0", 2, "mk", "lineTo") + call("0, 0", 2, "mk", "lineTo") + 
        "push 0, \"mk\"; getvariable; push \"endFill\"; callmethod; pop; " +
        "push \"mk\"; getvariable; push 1, \"sq\"; getvariable; push \"setMask\"; callmethod; pop; " +
        newObject("b", "display", "BitmapData", {"200", "200", "false", "0xffffff"}) +
        newObject("m", "geom", "Matrix", {"1", "0", "0", "1", "20", "0"}) +
        "push \"m\"; getvariable; push \"sq\"; getvariable; push 2, \"b\"; getvariable; push \"draw\"; callmethod; pop; " +
        tracePixel("getPixel", 10, 10) + tracePixel("getPixel", 30, 10) + tracePixel("getPixel", 50, 10);
    EXPECT_EQ(run(script), (Lines{"16777215", "16711680", "16777215"}));
}

// Odd matrices and clips from a script draw what fits or nothing, and never fail.
TEST(BitmapDraw, OddMatricesAndClipsAreSafe) {
    const std::string white = newObject("b", "display", "BitmapData", {"50", "50", "false", "0xffffff"});
    struct Case {
        std::vector<std::string> matrix, clip;
        const char* pixel;  // at (10, 10)
    };
    const Case cases[] = {
        {{"1e6", "0", "0", "1e6", "0", "0"}, {"0", "0", "50", "50"}, "16711680"},  // covers everything
        {{"0", "0", "0", "0", "0", "0"}, {"0", "0", "50", "50"}, "16777215"},           // nothing to cover
        {{"1", "0", "0", "1", "1e308", "-1e308"}, {"0", "0", "50", "50"}, "16777215"},
        {{"1", "0", "0", "1", "0", "0"}, {"-1e9", "-1e9", "2e9", "2e9"}, "16711680"},
        {{"1", "0", "0", "1", "0", "0"}, {"40", "40", "-30", "-30"}, "16777215"},
    };
    for (const Case& c : cases) {
        std::string script = white + newObject("m", "geom", "Matrix", c.matrix) + newObject("r", "geom", "Rectangle", c.clip) +
                             "push \"r\"; getvariable; push null, null, \"m\"; getvariable; push \"sq\"; getvariable; "
                             "push 5, \"b\"; getvariable; push \"draw\"; callmethod; pop; " +
                             tracePixel("getPixel", 10, 10);
        EXPECT_EQ(run(script), Lines{c.pixel}) << c.matrix[0] << " " << c.clip[0];
    }
}

TEST(BitmapDraw, ATransparentBitmapTakesTheClipsAlphaAndKeepsTheRest) {
    const std::string script = newObject("b", "display", "BitmapData", {"200", "200", "true", "0"}) +
                               "push \"sq\"; getvariable; push 1, \"b\"; getvariable; push \"draw\"; callmethod; pop; " +
                               tracePixel("getPixel32", 10, 10) + tracePixel("getPixel32", 150, 150);
    // 0xFFFF0000 and 0 as signed 32-bit numbers.
    EXPECT_EQ(run(script), (Lines{"-65536", "0"}));
}

}  // namespace bitmap_draw
}  // namespace
}  // namespace flash::display
