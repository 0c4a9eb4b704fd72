// flash.filters classes and the MovieClip visual-effect properties, through the VM's C++ API.
#include <gtest/gtest.h>

#include <cmath>

#include "avm1/filters.h"
#include "render/effects.h"
#include "run_helpers.h"

using avm1::Args;
using avm1::String;
using avm1::Value;
namespace render = flash::render;

namespace {

// A display node with visual effects and nothing else.
class EffectsNode : public avm1::DisplayNode {
public:
    avm1::NodeKind kind() const override { return avm1::NodeKind::MovieClip; }
    std::string name() const override { return "n"; }
    void setName(const std::string&) override {}
    DisplayNode* parent() const override { return nullptr; }
    int depth() const override { return 0; }
    DisplayNode* childByName(std::string_view, bool) const override { return nullptr; }
    DisplayNode* childAtDepth(int) const override { return nullptr; }
    void children(std::vector<DisplayNode*>&) const override {}
    double getNumber(avm1::ClipProp) const override { return 0; }
    void setNumber(avm1::ClipProp, double) override {}
    // Hands out the node's own effects member, so a test can set a property through the VM and
    // then read the resulting record straight from node.effects.
    render::VisualEffects* visualEffects() override { return &effects; }
    render::VisualEffects effects;
};

// Test bench for one SWF 8 movie: script values go in and out through the VM, while node holds the
// native records those values become. Each test makes its own Api, so no state carries over
// between tests.
struct Api {
    avm1test::Rig rig{8};
    // Bound to rig.vm, so rig has to stay declared above it; members are initialised in
    // declaration order.
    avm1::Vm& vm = rig.vm;
    EffectsNode node;
    // Walks _global, flash, filters, then the class name, the same path a script would take, so
    // the lookup also checks that the package is registered.
    Value filterClass(const char* cls) {
        Value flash = vm.get(vm.global(), String("flash"));
        Value pkg = vm.get(flash.objectOrNull(), String("filters"));
        return vm.get(pkg.objectOrNull(), String(cls));
    }
    // args is taken by value and stays alive until construct returns, which matters because Args
    // is given only the vector's pointer and size.
    Value make(const char* cls, std::vector<Value> args = {}) {
        return vm.construct(filterClass(cls), Args{args.data(), args.size()});
    }
    Value get(const Value& o, const char* name) { return vm.get(o.objectOrNull(), String(name)); }
    void set(const Value& o, const char* name, const Value& v) { vm.set(o.objectOrNull(), String(name), v); }
    std::string str(const Value& v) { return vm.toString(v).str(); }
    Value array(std::vector<Value> v) { return Value(vm.newArray(std::move(v))); }
    // EXPECT_TRUE does not stop the test, so when the property is refused the caller gets the
    // default Value and the name is printed with the failure.
    Value clipGet(const char* name) {
        Value out;
        EXPECT_TRUE(avm1::getVisualProperty(vm, &node, name, out)) << name;
        return out;
    }
    void clipSet(const char* name, const Value& v) { EXPECT_TRUE(avm1::setVisualProperty(vm, &node, name, v)) << name; }
};

// Each row builds a filter from a prefix of its constructor arguments and compares one property as
// text. Rows with no arguments pin the defaults; the others show that position decides the
// property, as with 7 and 90 for DropShadowFilter, where 7 is the distance.
TEST(Filters, ConstructorsTakeTheirPropertiesInOrderWithDefaults) {
    Api t;
    // want is the property's string form, so colours appear in decimal: 16711680 is 0xFF0000, and
    // the colour -1 comes back as 16777215, or 0xFFFFFF, because 24 bits are kept.
    struct Case {
        const char* cls;
        std::vector<Value> args;
        const char* prop;
        const char* want;
    } cases[] = {
        {"BlurFilter", {}, "blurX", "4"},
        {"BlurFilter", {Value(2), Value(3), Value(2)}, "quality", "2"},
        {"GlowFilter", {}, "color", "16711680"},
        {"GlowFilter", {}, "strength", "2"},
        {"DropShadowFilter", {}, "angle", "45"},
        {"DropShadowFilter", {Value(7), Value(90)}, "distance", "7"},
        {"DropShadowFilter", {}, "hideObject", "false"},
        {"BevelFilter", {}, "highlightColor", "16777215"},
        {"BevelFilter", {}, "type", "inner"},
        {"GradientGlowFilter", {}, "colors", ""},
        {"ColorMatrixFilter", {}, "matrix", "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        {"ConvolutionFilter", {}, "preserveAlpha", "true"},
        {"DisplacementMapFilter", {}, "mode", "wrap"},
        // Values are clamped as they are stored.
        {"BlurFilter", {Value(1000)}, "blurX", "255"},
        {"BlurFilter", {Value(4), Value(4), Value(99)}, "quality", "15"},
        {"GlowFilter", {Value(0x123456), Value(7)}, "alpha", "1"},
        {"GlowFilter", {Value(-1)}, "color", "16777215"},
        {"BevelFilter", {Value(4), Value(45), Value(0), Value(1), Value(0), Value(1), Value(4), Value(4), Value(1),
                         Value(1), Value("sideways")},
         "type", "inner"},
    };
    // A new filter per row keeps one row's values from reaching the next.
    for (const Case& c : cases) {
        Value f = t.make(c.cls, c.args);
        EXPECT_EQ(t.str(t.get(f, c.prop)), c.want) << c.cls << "." << c.prop;
    }
}

TEST(Filters, CloneIsIndependentAndInstanceOfHolds) {
    Api t;
    Value f = t.make("GlowFilter", {Value(0xFF), Value(0.5)});
    Value c = t.vm.callMethod(f, String("clone"), Args{});
    // Changed only after cloning. The clone must still say 255 (0xFF); if the two shared storage
    // it would say 65280.
    t.set(f, "color", Value(0x00FF00));
    EXPECT_EQ(t.str(t.get(c, "color")), "255");
    EXPECT_EQ(t.str(t.get(c, "alpha")), "0.5");
    EXPECT_TRUE(t.vm.instanceOf(c.objectOrNull(), t.filterClass("GlowFilter").objectOrNull()));
    EXPECT_TRUE(t.vm.instanceOf(c.objectOrNull(), t.filterClass("BitmapFilter").objectOrNull()));
    // The negative check gives the two above their meaning: a clone belongs to its own class and
    // the common base, not to every filter class.
    EXPECT_FALSE(t.vm.instanceOf(c.objectOrNull(), t.filterClass("BlurFilter").objectOrNull()));
}

// Follows a filter list from script objects to native records and back. Assignment takes a
// snapshot of the values, and reading builds script objects from the records.
TEST(Filters, AssigningFiltersCopiesThemIntoRecords) {
    Api t;
    Value blur = t.make("BlurFilter", {Value(8), Value(2), Value(3)});
    Value shadow = t.make("DropShadowFilter", {Value(5), Value(90), Value(0xFF0000), Value(0.5)});
    t.clipSet("filters", t.array({blur, Value(12), shadow}));  // non-filters are skipped
    // ASSERT rather than EXPECT, since the lines below index elements 0 and 1. The number 12 in
    // the middle leaves no gap, so the shadow is at index 1.
    ASSERT_EQ(t.node.effects.filters.size(), 2u);
    const auto& b = std::get<render::BlurFilter>(t.node.effects.filters[0]);
    EXPECT_EQ(b.blurX, 8);
    EXPECT_EQ(b.blurY, 2);
    EXPECT_EQ(b.passes, 3);
    const auto& d = std::get<render::DropShadowFilter>(t.node.effects.filters[1]);
    // Scripts give angles in degrees and the record holds radians: 90 becomes pi / 2, hence the
    // tolerance instead of an exact comparison.
    EXPECT_NEAR(d.angle, 3.14159265358979 / 2, 1e-12);
    EXPECT_EQ(d.distance, 5);
    // The separate colour and alpha arguments are joined here; alpha 0.5 is stored as 128, not
    // 127.
    EXPECT_EQ(d.color, (render::Rgba{255, 0, 0, 128}));
    // Changing the object afterwards does not reach the clip; reading gives new objects.
    t.set(blur, "blurX", Value(1));
    // Still 8 although the script object now says 1.
    EXPECT_EQ(std::get<render::BlurFilter>(t.node.effects.filters[0]).blurX, 8);
    Value back = t.clipGet("filters");
    EXPECT_EQ(t.str(t.get(back, "length")), "2");
    Value first = t.vm.get(back.objectOrNull(), String("0"));
    EXPECT_EQ(t.str(t.get(first, "blurX")), "8");
    // The angle is turned back into degrees on the way out, so a read followed by a write does not
    // alter it.
    EXPECT_EQ(t.str(t.get(t.vm.get(back.objectOrNull(), String("1")), "angle")), "90");
    // Assigning undefined empties the list. The references b and d point into that list and must
    // not be used after this.
    t.clipSet("filters", Value());
    EXPECT_TRUE(t.node.effects.filters.empty());
}

TEST(Filters, DisplacementMapRecordsCarryTheMapsPixels) {
    Api t;
    Value flash = t.vm.get(t.vm.global(), String("flash"));
    Value display = t.get(flash, "display");
    // The temporary vector lives to the end of the full expression, which covers the construct
    // call; the count 4 has to match its elements. The bitmap is 2 by 1, not transparent, filled
    // with 0xFF8000.
    Value bmp = t.vm.construct(t.get(display, "BitmapData"), Args{std::vector<Value>{Value(2), Value(1), Value(false), Value(0xFF8000)}.data(), 4});
    Value f = t.make("DisplacementMapFilter", {bmp, Value(), Value(1), Value(2), Value(10), Value(-5), Value("clamp")});
    // A filter without a map still gets a record, whose map pointer is empty.
    Value none = t.make("DisplacementMapFilter", {});
    t.clipSet("filters", t.array({f, none}));
    ASSERT_EQ(t.node.effects.filters.size(), 2u);
    // This reference points into the clip's list, so it is good only until filters is assigned
    // again further down.
    const auto& d = std::get<render::DisplacementMapFilter>(t.node.effects.filters[0]);
    ASSERT_TRUE(d.map);
    EXPECT_EQ(d.map->width, 2);
    EXPECT_EQ(d.map->height, 1);
    ASSERT_EQ(d.map->pixels.size(), 2u);
    // The fill had no alpha; an opaque bitmap stores it as 0xFF in the top byte.
    EXPECT_EQ(d.map->pixels[1], 0xFFFF8000u);
    EXPECT_EQ(d.componentX, 1);
    EXPECT_EQ(d.componentY, 2);
    EXPECT_EQ(d.scaleY, -5);
    EXPECT_EQ(d.mode, 1);
    // The record keeps the pixels as they were when assigned.
    t.vm.callMethod(bmp, String("setPixel"), Args{std::vector<Value>{Value(1), Value(0), Value(0)}.data(), 3});
    // setPixel made pixel 1 black in the script's bitmap, so an unchanged value here proves that
    // the record has its own pixels.
    EXPECT_EQ(d.map->pixels[1], 0xFFFF8000u);
    EXPECT_FALSE(std::get<render::DisplacementMapFilter>(t.node.effects.filters[1]).map);

    // Read back, the filter brings a bitmap with the map's pixels, so that writing the list back
    // (read, change, assign) keeps the displacement.
    Value back = t.vm.get(t.clipGet("filters").objectOrNull(), String("0"));
    Value map = t.get(back, "mapBitmap");
    ASSERT_TRUE(map.isObject());
    EXPECT_EQ(t.str(t.get(map, "width")), "2");
    EXPECT_EQ(t.str(t.vm.callMethod(map, String("getPixel"), Args{std::vector<Value>{Value(1), Value(0)}.data(), 2})),
              std::to_string(0xFF8000));
    EXPECT_TRUE(t.get(t.vm.get(t.clipGet("filters").objectOrNull(), String("1")), "mapBitmap").isUndefined());
    t.set(back, "scaleX", Value(3));
    t.clipSet("filters", t.array({back}));
    // Fetched anew because the assignment above replaced the list that d refers to.
    const auto& again = std::get<render::DisplacementMapFilter>(t.node.effects.filters[0]);
    ASSERT_TRUE(again.map);
    EXPECT_EQ(again.map->pixels[1], 0xFFFF8000u);
    EXPECT_EQ(again.scaleX, 3);
}

// Checks the remaining properties, each of which turns a loosely typed script value into a plain
// field. The steps build on one another, since they all use the same node.
TEST(Filters, BlendModeCacheAsBitmapAndRectangles) {
    Api t;
    EXPECT_EQ(t.str(t.clipGet("blendMode")), "normal");
    t.clipSet("blendMode", Value("multiply"));
    // Names and numbers are both accepted on writing: "multiply" is stored as 3, and 14 reads back
    // as "hardlight".
    EXPECT_EQ(t.node.effects.blendMode, 3);
    t.clipSet("blendMode", Value(14));
    EXPECT_EQ(t.str(t.clipGet("blendMode")), "hardlight");
    t.clipSet("blendMode", Value("nonsense"));  // ignored
    // An unknown name keeps the previous mode, 14; it does not fall back to normal.
    EXPECT_EQ(t.node.effects.blendMode, 14);

    t.clipSet("cacheAsBitmap", Value(true));
    EXPECT_TRUE(t.node.effects.cacheAsBitmap);
    EXPECT_TRUE(t.node.effects.needsLayer());

    EXPECT_TRUE(t.clipGet("opaqueBackground").isUndefined());
    t.clipSet("opaqueBackground", Value(0x1FF00FF));
    // Only the low 24 bits count, so 0x1FF00FF is stored as 0xFF00FF.
    EXPECT_EQ(t.node.effects.opaqueBackground, 0xFF00FFu);
    t.clipSet("opaqueBackground", Value());
    // Undefined removes the background through a separate flag, as every 24-bit number is a valid
    // colour.
    EXPECT_FALSE(t.node.effects.hasOpaqueBackground);

    Value r = t.vm.construct(t.vm.get(t.vm.get(t.vm.get(t.vm.global(), String("flash")).objectOrNull(), String("geom")).objectOrNull(),
                                      String("Rectangle")),
                             Args{});
    t.set(r, "x", Value(5));
    t.set(r, "width", Value(30));
    t.set(r, "height", Value(20));
    t.clipSet("scrollRect", r);
    ASSERT_TRUE(t.node.effects.hasScrollRect);
    // y was never set and stays 0 from the constructor without arguments.
    EXPECT_EQ(t.node.effects.scrollRect, (render::EffectRect{5, 0, 30, 20}));
    EXPECT_EQ(t.str(t.get(t.clipGet("scrollRect"), "width")), "30");
    t.clipSet("scrollRect", Value("no rectangle"));
    // A value that is not a rectangle removes the clipping instead of leaving the old one in
    // place.
    EXPECT_FALSE(t.node.effects.hasScrollRect);
}

TEST(Filters, MapPointTakesWholeCoordinatesOfObjectsWithBoth) {
    Api t;
    // Makes plain objects rather than flash.geom points, to show that having both x and y is what
    // counts.
    auto obj = [&](std::vector<std::pair<const char*, Value>> props) {
        avm1::Object* o = t.vm.newObject();
        for (auto& [k, v] : props) t.vm.set(o, String(k), v);
        return Value(o);
    };
    // Fractions are cut towards zero: -3.2 gives -3, where rounding down would give -4.
    struct Case {
        Value point;
        const char* want;
    } cases[] = {
        {obj({{"x", Value(1)}, {"y", Value(2)}}), "(x=1, y=2)"},
        {obj({{"x", Value(2.7)}, {"y", Value(-3.2)}}), "(x=2, y=-3)"},
        {obj({{"x", Value(1)}}), "(x=0, y=0)"},  // no y: nothing taken
        {Value(true), "(x=0, y=0)"},
    };
    for (const Case& c : cases) {
        Value f = t.make("DisplacementMapFilter");
        t.set(f, "mapPoint", c.point);
        EXPECT_EQ(t.str(t.get(f, "mapPoint")), c.want);
    }
}

// Uses its own SWF 7 rig because Api is fixed at version 8. The getter reports false, meaning that
// the name is not handled as a visual property.
TEST(Filters, PropertiesBelongToSwf8AndLater) {
    avm1test::Rig rig(7);
    EffectsNode node;
    Value out;
    EXPECT_FALSE(avm1::getVisualProperty(rig.vm, &node, "filters", out));
}

}  // namespace
