// Built-in objects, called through the VM's C++ API.
#include <gtest/gtest.h>

#include <cmath>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "run_helpers.h"

using avm1::Args;
using avm1::String;
using avm1::Value;
using avm1test::Rig;

namespace {

// Calls built-ins directly, without assembling a script, on a version 8 player. vm is a reference
// into rig, so rig has to stay declared first. Args holds only a pointer and a count. The helpers
// therefore take their vector by value, which keeps the values alive until the call returns.
struct Api {
    Rig rig{8};
    avm1::Vm& vm = rig.vm;
    Value global(const char* name) { return vm.get(vm.global(), String(name)); }
    Value call(const Value& obj, const char* method, std::vector<Value> args = {}) {
        return vm.callMethod(obj, String(method), Args{args.data(), args.size()});
    }
    Value construct(const char* cls, std::vector<Value> args = {}) {
        return vm.construct(global(cls), Args{args.data(), args.size()});
    }
    std::string str(const Value& v) { return vm.toString(v).str(); }
    Value array(std::vector<Value> v) { return Value(vm.newArray(std::move(v))); }
};

}  // namespace

TEST(ArrayBuiltins, MethodsAndSortFlags) {
    Api t;
    Value a = t.array({Value(3), Value(1), Value(22), Value(2)});
    // Without flags elements compare as strings, so "22" comes before "3". Flag 16 compares as
    // numbers, and 16 | 2 also reverses the order. Each call sorts the same array in place, so the
    // next one starts from the last result.
    EXPECT_EQ(t.str(t.call(a, "sort")), "1,2,22,3");
    EXPECT_EQ(t.str(t.call(a, "sort", {Value(16)})), "1,2,3,22");
    EXPECT_EQ(t.str(t.call(a, "sort", {Value(16 | 2)})), "22,3,2,1");
    // With the unique flag, two equal elements make sort return 0 instead of an array. With flag 8
    // the result lists the old positions in sorted order: "a" was at 1 and "b" at 0, giving "1,0".
    EXPECT_EQ(t.str(t.call(t.array({Value(1), Value(1)}), "sort", {Value(4)})), "0");  // UNIQUESORT
    EXPECT_EQ(t.str(t.call(t.array({Value("b"), Value("a")}), "sort", {Value(8)})), "1,0");  // RETURNINDEXEDARRAY
    Value b = t.array({Value("a"), Value("b"), Value("c"), Value("d")});
    // From here the checks build on each other. splice returns the two elements it removed and
    // leaves a,x,d; push returns the new length, 4; pop takes the 5 off again. slice and concat
    // leave b alone, which the final join confirms.
    EXPECT_EQ(t.str(t.call(b, "splice", {Value(1), Value(2), Value("x")})), "b,c");
    EXPECT_EQ(t.str(b), "a,x,d");
    EXPECT_EQ(t.str(t.call(b, "push", {Value(5)})), "4");
    EXPECT_EQ(t.str(t.call(b, "pop")), "5");
    EXPECT_EQ(t.str(t.call(b, "slice", {Value(-2)})), "x,d");
    EXPECT_EQ(t.str(t.call(b, "concat", {t.array({Value(1), Value(2)}), Value(3)})), "a,x,d,1,2,3");
    EXPECT_EQ(t.str(t.call(b, "join", {Value("-")})), "a-x-d");
    EXPECT_TRUE(t.call(t.array({Value(1)}), "sort", {Value(true)}).isUndefined());
}

TEST(ArrayBuiltins, SortOnFieldsAndComparator) {
    Api t;
    auto obj = [&](double n, const char* s) {
        avm1::Object* o = t.vm.newObject();
        t.vm.set(o, String("n"), Value(n));
        t.vm.set(o, String("s"), Value(s));
        return Value(o);
    };
    Value a = t.array({obj(3, "c"), obj(1, "a"), obj(2, "b")});
    // Flag 16 sorts the n fields as numbers, here 1, 2, 3. The s fields travel with their objects,
    // so reading s at both ends shows that whole objects moved.
    t.call(a, "sortOn", {Value("n"), Value(16)});
    EXPECT_EQ(t.str(t.vm.getMember(t.vm.getMember(a, String("0")), String("s"))), "a");
    EXPECT_EQ(t.str(t.vm.getMember(t.vm.getMember(a, String("2")), String("s"))), "c");
}

TEST(StringBuiltins, MethodsCountUtf16Units) {
    Api t;
    Value s(String("hello world"));
    EXPECT_EQ(t.str(t.call(s, "indexOf", {Value("o")})), "4");
    EXPECT_EQ(t.str(t.call(s, "lastIndexOf", {Value("o")})), "7");
    // A negative start counts from the end: 11 - 5 = 6, and three units from there are "wor".
    // substring instead swaps its bounds when the first is larger, so (5, 0) reads as (0, 5).
    EXPECT_EQ(t.str(t.call(s, "substr", {Value(-5), Value(3)})), "wor");
    EXPECT_EQ(t.str(t.call(s, "substring", {Value(5), Value(0)})), "hello");
    EXPECT_EQ(t.str(t.call(s, "slice", {Value(-5)})), "world");
    EXPECT_EQ(t.str(t.call(s, "split", {Value(" ")})), "hello,world");
    EXPECT_EQ(t.str(t.call(s, "toUpperCase")), "HELLO WORLD");
    EXPECT_EQ(t.str(t.call(s, "charCodeAt", {Value(1)})), "101");
    // The emoji lies outside the basic plane and takes two UTF-16 units, so with "ab" the length
    // is 4. The literal is split because a hex escape would otherwise swallow the letters after it
    // as further digits.
    EXPECT_EQ(t.str(t.vm.getMember(Value(String("\xF0\x9F\x98\x8B" "ab")), String("length"))), "4");
    EXPECT_EQ(t.str(t.vm.callMethod(t.global("String"), String("fromCharCode"), Args{nullptr, 0})), "");
    Value codes[2] = {Value(0xE9), Value(0x41)};
    EXPECT_EQ(t.str(t.vm.callMethod(t.global("String"), String("fromCharCode"), Args{codes, 2})), "\xC3\xA9" "A");
}

TEST(MathBuiltins, DeterministicDigits) {
    // Results are compared as the text a script would see, so both the function and the 15-digit
    // formatting have to agree. A change in the last digits of either shows up here.
    struct C { double got; const char* want; } cases[] = {
        {avm1::mathSin(1), "0.841470984807897"},  {avm1::mathCos(1), "0.54030230586814"},
        {avm1::mathTan(1), "1.5574077246549"},    {avm1::mathAtan2(1, 1), "0.785398163397448"},
        {avm1::mathAtan(-3), "-1.24904577239825"}, {avm1::mathExp(1), "2.71828182845905"},
        {avm1::mathLog(10), "2.30258509299405"},  {avm1::mathPow(2, 0.5), "1.41421356237309"} /* below Math.SQRT2, as the reference player */, {avm1::mathPow(1.5, 2.5), "2.75567596063108"},
        {avm1::mathPow(10, 15), "1e+15"},        {avm1::mathAsin(0.5), "0.523598775598299"},
        {avm1::mathAcos(-1), "3.14159265358979"}, {avm1::mathSin(1e6), "-0.349993502171293"},
        {avm1::mathCos(3.141592653589793), "-1"}, {avm1::mathPow(-8, 1.0 / 3), "NaN"}};
    for (auto& c : cases) EXPECT_EQ(avm1::numberToString(c.got), c.want);
    // Close to the C library everywhere in the useful range.
    for (double x = -20; x < 20; x += 0.37) {
        EXPECT_NEAR(avm1::mathSin(x), std::sin(x), 1e-15);
        EXPECT_NEAR(avm1::mathCos(x), std::cos(x), 1e-15);
        // The exponential ranges from about e^-5 to e^5 here, so its tolerance scales with the
        // value. Sine and cosine stay within 1 and can use a fixed one.
        EXPECT_NEAR(avm1::mathExp(x / 4), std::exp(x / 4), 1e-15 * std::exp(x / 4));
    }
}

TEST(Timers, ShortIntervalsFireSeveralTimesInAFrame) {
    Rig r(8);
    // Call arguments are pushed last first, then their count, then the function name. This is
    // setInterval(tick, 1), and the 1 ms request is raised to the 10 ms step.
    r.run("function tick() { push \"tick\"; trace }; push 1, \"tick\"; getvariable; push 2, \"setInterval\"; callfunction; pop");
    r.host.lines.clear();
    // Steps of 10 ms at least: 10, 20, ... 90 fall before the end of a 100 ms frame.
    int fired = 0;
    while (fired < 50 && r.vm.runNextTimer(100)) ++fired;
    // The limit is exclusive: the call due at exactly 100 does not run with a limit of 100, but
    // does with 101. The cap of 50 in the loop keeps a timer that never moves on from hanging the
    // test.
    EXPECT_EQ(fired, 9);
    EXPECT_EQ(r.host.lines.size(), 9u);
    EXPECT_FALSE(r.vm.runNextTimer(100));
    EXPECT_TRUE(r.vm.runNextTimer(101));
}

TEST(DateBuiltins, LocalTimeComesFromTheHost) {
    Api t;
    t.rig.host.offsetMinutes = 345;
    // Months count from 0, so 1 is February. The fields are local time: 04:05 less 5 h 45 min is
    // 22:20 UTC on the day before, hence the 22 below. getTimezoneOffset has the opposite sign to
    // the host's offset.
    Value d = t.construct("Date", {Value(2001), Value(1), Value(3), Value(4), Value(5), Value(6)});
    EXPECT_EQ(t.str(d), "Sat Feb 3 04:05:06 GMT+0545 2001");
    EXPECT_EQ(t.str(t.call(d, "getUTCHours")), "22");
    EXPECT_EQ(t.str(t.call(d, "getTimezoneOffset")), "-345");
    // A single number is a time in milliseconds since 1970, not a year.
    Value e = t.construct("Date", {Value(0.0)});
    EXPECT_EQ(t.str(t.call(e, "getUTCFullYear")), "1970");
}

// An infinite time is no NaN to the reference player's calendar fields: each is what its
// integer arithmetic makes of -2^31; a NaN time gives NaN fields.
TEST(DateBuiltins, InfiniteTimesGiveTheIntegerOverflowFields) {
    Api t;
    struct Case { const char* method; const char* value; };
    // Each value is -2147483648 plus a constant of its field: 1970 for the full year, 1 for the
    // date, 7 for the day, 24 for the hours, 60 for the minutes and 1000 for the milliseconds.
    // getYear is the full year less 1900. Both infinities give the same fields, and only the zone
    // offset is NaN.
    const Case cases[] = {{"getFullYear", "-2147481678"}, {"getYear", "-2147483578"}, {"getMonth", "0"},
                          {"getDate", "-2147483647"},     {"getDay", "-2147483641"},  {"getUTCHours", "-2147483624"},
                          {"getMinutes", "-2147483588"},  {"getMilliseconds", "-2147482648"},
                          {"getTimezoneOffset", "NaN"}};
    for (double time : {INFINITY, -INFINITY}) {
        Value d = t.construct("Date", {Value(time)});
        for (const Case& c : cases) EXPECT_EQ(t.str(t.call(d, c.method)), c.value) << time << " " << c.method;
    }
    Value n = t.construct("Date", {Value(NAN)});
    EXPECT_EQ(t.str(t.call(n, "getFullYear")), "NaN");
}

TEST(ObjectBuiltins, PropFlagsGettersWatchers) {
    Rig r(8);
    // The script runs in four steps on o = {a: 1, b: 2}. ASSetPropFlags with 1 hides a, so the
    // enumeration, which ends at a null, traces only b. addProperty returns true, and reading v
    // then calls g, giving 42. The watcher w gets the new value 5 and returns 50, and what it
    // returns is what is stored in b.
    EXPECT_EQ(r.run(
        "push \"o\", \"a\", 1, \"b\", 2, 2; initobject; setvariable; "
        "push 1, \"a\", \"o\"; getvariable; push 3, \"ASSetPropFlags\"; callfunction; pop; "
        "push \"o\"; getvariable; enumerate2; l: store 0; push null; equals2; if e; push r0; trace; jump l; e: "
        "function g() { push 42; return }; push null, \"g\"; getvariable; push \"v\", 3, \"o\"; getvariable; push \"addProperty\"; callmethod; trace; "
        "push \"o\"; getvariable; push \"v\"; getmember; trace; "
        "function w(p, old, nv) { push \"nv\"; getvariable; push 10; multiply; return }; "
        "push \"w\"; getvariable; push \"b\", 2, \"o\"; getvariable; push \"watch\"; callmethod; pop; "
        "push \"o\"; getvariable; push \"b\", 5; setmember; push \"o\"; getvariable; push \"b\"; getmember; trace"),
        "b\ntrue\n42\n50\n");
}

TEST(Timers, IntervalsFollowVirtualTime) {
    Rig r(8);
    // The interval's id goes into a variable so that the separate script below can pass it to
    // clearInterval.
    r.run("function tick() { push \"tick\"; trace }; push 100, \"tick\"; getvariable; push 2, \"setInterval\"; callfunction; store 1; "
          "push \"id\"; push r1; setvariable");
    r.host.lines.clear();
    for (int i = 1; i <= 5; ++i) {
        // runTimers goes by the host's clock, which moves only when the test sets it. The steps
        // are 50, 100, 150, 200 and 250 ms, so a 100 ms interval comes due twice.
        r.host.timeMs = i * 50.0;
        r.vm.runTimers();
    }
    EXPECT_EQ(r.host.lines.size(), 2u);  // at 100 and 200 ms
    r.run("push \"id\"; getvariable; push 1, \"clearInterval\"; callfunction");
    r.host.lines.clear();
    // An interval still active would have come due several times by 1000 ms, so an empty log shows
    // that it was cleared.
    r.host.timeMs = 1000;
    r.vm.runTimers();
    EXPECT_TRUE(r.host.lines.empty());
}

TEST(Broadcaster, ListenersReceiveMessages) {
    Rig r(8);
    // initialize gives b its addListener and broadcastMessage methods. The first argument of
    // broadcastMessage names the method to call on each listener and the rest are passed on, so
    // l.onPing receives 7.
    EXPECT_EQ(r.run("push \"b\", 0; initobject; setvariable; push \"b\"; getvariable; push 1, \"AsBroadcaster\"; getvariable; push \"initialize\"; callmethod; pop; "
                    "push \"l\", 0; initobject; setvariable; push \"l\"; getvariable; push \"onPing\"; function (x) { push \"got \", \"x\"; getvariable; add2; trace }; setmember; "
                    "push \"l\"; getvariable; push 1, \"b\"; getvariable; push \"addListener\"; callmethod; pop; "
                    "push 7, \"onPing\", 2, \"b\"; getvariable; push \"broadcastMessage\"; callmethod; pop"),
              "got 7\n");
}

TEST(GlobalFunctions, ParsingAndEscaping) {
    Api t;
    auto g = [&](const char* fn, std::vector<Value> args) {
        return t.str(t.vm.call(t.global(fn), Value(), Args{args.data(), args.size()}));
    };
    // With no radix the "0x" prefix selects base 16. Both parsers stop at the first character that
    // does not fit: "12abc" gives 12, and " 3.25e1x" skips the space, takes the exponent and gives
    // 32.5.
    EXPECT_EQ(g("parseInt", {Value("0x1A")}), "26");
    EXPECT_EQ(g("parseInt", {Value("12abc"), Value(10)}), "12");
    EXPECT_EQ(g("parseFloat", {Value(" 3.25e1x")}), "32.5");
    EXPECT_EQ(g("escape", {Value("a b&c")}), "a%20b%26c");
    EXPECT_EQ(g("unescape", {Value("a%20b%26c")}), "a b&c");
    EXPECT_EQ(g("isNaN", {Value("x")}), "true");
    EXPECT_EQ(g("isFinite", {Value(1)}), "true");
}

TEST(XmlBuiltins, ParseNavigateAndSerialise) {
    Api t;
    // Entities are decoded when parsed and encoded again when written, so attribute and text read
    // as "v&w" and "text <1>" but serialise as they came in. The declaration is kept, while the
    // empty element changes from <c/> to <c />.
    Value x = t.construct("XML", {Value("<?xml version=\"1.0\"?><a k=\"v&amp;w\"><b>text &lt;1&gt;</b><c/></a>")});
    EXPECT_EQ(t.str(t.vm.getMember(x, String("status"))), "0");
    Value a = t.vm.getMember(x, String("firstChild"));
    EXPECT_EQ(t.str(t.vm.getMember(a, String("nodeName"))), "a");
    EXPECT_EQ(t.str(t.vm.getMember(t.vm.getMember(a, String("attributes")), String("k"))), "v&w");
    Value b = t.vm.getMember(a, String("firstChild"));
    EXPECT_EQ(t.str(t.vm.getMember(t.vm.getMember(b, String("firstChild")), String("nodeValue"))), "text <1>");
    EXPECT_EQ(t.str(x), "<?xml version=\"1.0\"?><a k=\"v&amp;w\"><b>text &lt;1&gt;</b><c /></a>");
    // The closing tag of b is missing. The constructor still returns an object, and the failure
    // shows only in status.
    Value bad = t.construct("XML", {Value("<a><b></a>")});
    EXPECT_EQ(t.str(t.vm.getMember(bad, String("status"))), "-9");
}

// for..in over a document lists the node class's names, then the document class's, and an
// attributes object is no instance of Object (the marshaller writes it as null).
TEST(XmlBuiltins, DocumentsEnumerateTheirClassesAndAttributesInheritNothing) {
    Api t;
    Value x = t.construct("XML");
    std::vector<String> names = t.vm.enumerate(x.asObject());
    std::string forIn;
    // for..in visits names in the reverse of the order enumerate returns them, so the list is
    // walked from its end.
    for (auto it = names.rbegin(); it != names.rend(); ++it) forIn += it->str() + ",";
    // Forty characters cut the fourth name short, which is enough to fix the order of the first
    // names. The next check covers the place where the node class's names end, at cloneNode, and
    // the document's begin, at xmlDecl.
    EXPECT_EQ(forIn.substr(0, 40), "namespaceURI,localName,prefix,previousSi");
    EXPECT_NE(forIn.find("cloneNode,xmlDecl,status,loaded,ignoreWhite,docTypeDecl,contentType,addRequestHeader,"), std::string::npos);
    const std::string tail = "createTextNode,createElement,";
    EXPECT_EQ(forIn.substr(forIn.size() - tail.size()), tail);
    Value attrs = t.vm.getMember(x, String("attributes"));
    EXPECT_FALSE(t.vm.instanceOf(attrs.asObject(), t.global("Object").asObject()));
    // The attributes object compares loosely equal to undefined although it is an object.
    EXPECT_TRUE(t.vm.looseEquals(attrs, Value()));
    Value ei = t.vm.getMember(t.vm.getMember(t.global("flash"), String("external")), String("ExternalInterface"));
    std::string xml = t.str(t.call(ei, "_objectToXML", {x}));
    EXPECT_NE(xml.find("<property id=\"attributes\"><null/></property>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<property id=\"nodeType\"><number>1</number></property>"), std::string::npos) << xml;
}

TEST(Geom, PointMatrixRectangle) {
    Rig r(8);
    // Yields the end of a construction: it fetches flash.geom and calls the named class with
    // newmethod. The arguments, last first, and their count must already be on the stack.
    auto ctor = [&](const char* c) { return "push \"flash\"; getvariable; push \"geom\"; getmember; push \"" + std::string(c) + "\"; newmethod"; };
    // In call order the script makes Point(3, 4), whose length is 5, then an identity matrix moved
    // by translate(10, 0), then Rectangle(0, 0, 4, 4), which contains (2, 2) and has its bottom
    // right corner at (4, 4).
    EXPECT_EQ(r.run("push 4, 3, 2; " + ctor("Point") + "; store 1; trace; push r1; push \"length\"; getmember; trace; "
                    "push 0; " + ctor("Matrix") + "; store 2; pop; push 0, 10, 2, r2; push \"translate\"; callmethod; pop; push r2; trace; "
                    "push 4, 4, 0, 0, 4; " + ctor("Rectangle") + "; store 3; pop; push 2, 2, 2, r3; push \"contains\"; callmethod; trace; "
                    "push r3; push \"bottomRight\"; getmember; trace"),
              "(x=3, y=4)\n5\n(a=1, b=0, c=0, d=1, tx=10, ty=0)\ntrue\n(x=4, y=4)\n");
}

TEST(GarbageCollection, CyclesAreFreedAndBoundClipsKept) {
    Rig r(8);
    // The baseline is taken after the built-ins exist, so only what the script adds is measured.
    std::size_t base = r.vm.heapObjects();
    // Each of the 2000 objects holds itself in "self", so reference counts alone would never free
    // them. Register 2 is overwritten on every pass, which leaves the earlier objects unreachable.
    // The clip's return value is popped, so afterwards it is held only through its name on the
    // parent.
    r.run("push 0; store 1; pop; top: push r1, 2000; less2; not; if done; "
          "push 0; initobject; store 2; push \"self\"; push r2; setmember; push r1; increment; store 1; pop; jump top; done: "
          "push 1, \"keep\", 2, \"createEmptyMovieClip\"; callfunction; pop");
    r.vm.collectGarbage();
    // The slack of 200 allows for the clip and other leftovers, yet is far below the 2000 objects
    // that would remain if cycles were kept.
    EXPECT_LT(r.vm.heapObjects(), base + 200);
    EXPECT_EQ(r.run("push \"keep\"; getvariable; trace"), "_level0.keep\n");
}
