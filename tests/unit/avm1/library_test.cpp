// The core library's quirks that movies can observe: Array sort order and element flags,
// parseInt / parseFloat readings, String indexing by UTF-16 units and case mapping.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avm1/builtins.h"
#include "avm1/convert.h"
#include "run_helpers.h"

using avm1::Args;
using avm1::String;
using avm1::Value;
using avm1test::Rig;

namespace {

// Shortens calls into the library: arguments are given as C++ values and results are mostly
// compared as text. The version defaults to 8, and tests of older rules pass their own.
struct Lib {
    explicit Lib(int version = 8) : rig(version) {}
    // Declared before vm, which is a reference into it and is initialised after it.
    Rig rig;
    avm1::Vm& vm = rig.vm;
    Value global(const char* name) { return vm.get(vm.global(), String(name)); }
    // Goes through callMethod, so obj may also be a primitive such as a string. The by-value args
    // vector outlives the call that reads it through a pointer.
    Value call(const Value& obj, const char* method, std::vector<Value> args = {}) {
        return vm.callMethod(obj, String(method), Args{args.data(), args.size()});
    }
    std::string str(const Value& v) { return vm.toString(v).str(); }
    Value strings(std::vector<const char*> v) {
        std::vector<Value> vals;
        for (auto* s : v) vals.push_back(Value(String(s)));
        return Value(vm.newArray(std::move(vals)));
    }
    // Keys in for..in order (most recently added first).
    std::string keys(const Value& o) {
        std::string out;
        // enumerate lists the oldest key first, so walking it backwards gives the order a for..in
        // loop shows. Each key is followed by a comma, the last one too, which is why the expected
        // strings end in one.
        auto names = vm.enumerate(o.asObject());
        for (auto k = names.rbegin(); k != names.rend(); ++k) out += k->str() + ",";
        return out;
    }
};

// A comparator written in C++: the sequence it returns is replayed, and every call is recorded.
struct Script {
    // All state is static because compare is handed to newNative as a plain function and has no
    // object of its own. It outlives a test, so each use has to reset all three members first.
    static inline std::vector<int> answers;
    static inline std::size_t next = 0;
    static inline std::vector<std::string> calls;
    // Records the pair as "first?second" before answering, so a test can check the argument order
    // as well as the number of calls.
    static Value compare(avm1::Vm& vm, Value, Args a, avm1::Object*) {
        calls.push_back(vm.toString(a[0]).str() + "?" + vm.toString(a[1]).str());
        // The answers repeat when they run out: {1, -1, 0} is replayed as 1, -1, 0, 1 and so on.
        // With no answers every pair counts as equal, which also avoids a modulo by zero.
        int r = answers.empty() ? 0 : answers[next++ % answers.size()];
        return Value(r);
    }
    // throwValue leaves by a C++ exception, so no value is returned.
    static Value thrower(avm1::Vm& vm, Value, Args, avm1::Object*) { vm.throwValue(Value(String("boom"))); }
};

}  // namespace

TEST(ArrayLibrary, SortKeepsTheReferencePlayersOrderOfEqualElements) {
    // The quicksort is not stable; these orders are what the reference player shows.
    struct Case { std::vector<const char*> in; int flags; const char* out; };
    // The flags are the Array constants: 1 ignores case, 2 descends, 4 demands unique elements, 8
    // returns indices, 16 compares numbers. The first two rows hold the same words in a different
    // order and get different results; a stable sort would put "hëllo" first in both. With 8 on d,
    // c, a, b the result 2,3,1,0 names the positions of a, b, c and d. With 4 a duplicate makes
    // sort return 0, and combined with 1, "b" and "B" are duplicates.
    const Case cases[] = {
        {{"TeSt", "h\xC3\xABllo", "H\xC3\x8BLLO", "test"}, 1, "H\xC3\x8BLLO,h\xC3\xABllo,TeSt,test"},
        {{"h\xC3\xABllo", "H\xC3\x8BLLO", "TeSt", "test"}, 1, "h\xC3\xABllo,H\xC3\x8BLLO,TeSt,test"},
        {{"d", "c", "a", "b"}, 2, "d,c,b,a"},
        {{"d", "c", "a", "b"}, 8, "2,3,1,0"},
        {{"4", "1", "3", "22", "2", "3"}, 4, "0"},
        {{"b", "B", "a"}, 1 | 4, "0"},
        // DESCENDING reverses the ascending order, equal elements included.
        {{"0", "2", "2", "4", "5", "5"}, 16 | 2 | 8, "5,4,3,2,1,0"},
    };
    for (const auto& c : cases) {
        Lib t;
        Value a = t.strings(c.in);
        // Checks what sort returns, since with the flags 4 and 8 that is not the sorted array.
        EXPECT_EQ(t.str(t.call(a, "sort", {Value(c.flags)})), c.out) << c.out;
    }
}

// Feeds the quicksort answers that no real ordering could give. The exact result does not matter;
// it must end, stay within its bounds and lose no element.
TEST(ArrayLibrary, SortCallsTheComparatorWithThePivotFirstAndSurvivesNonsense) {
    Lib t;
    auto* fn = t.vm.newNative(Script::compare, 2);
    // A comparator that claims everything is smaller than the pivot: the scans stay inside
    // their partitions, the sort ends, and the elements are a permutation of the input.
    Script::answers = {1};
    Script::next = 0;
    Script::calls.clear();
    Value a = t.strings({"0", "1", "2", "3", "4"});
    t.call(a, "sort", {Value(fn)});
    ASSERT_FALSE(Script::calls.empty());
    EXPECT_EQ(Script::calls.front(), "0?1");  // pivot, then the first element after it
    // 25 is 5 times 5, the quadratic limit for five elements.
    EXPECT_LE(Script::calls.size(), 25u);     // at most quadratic
    std::string sorted = t.str(a);
    for (const char* d : {"0", "1", "2", "3", "4"}) EXPECT_NE(sorted.find(d), std::string::npos) << sorted;
    // Five digits and four commas make nine characters. As each digit was found above, none can be
    // missing or doubled.
    EXPECT_EQ(sorted.size(), 9u);

    // Alternating answers cannot make it loop either.
    Script::answers = {1, -1, 0};
    // The static state still holds the first run's position and calls, so it is reset before the
    // second.
    Script::next = 0;
    Script::calls.clear();
    std::vector<Value> many;
    for (int i = 0; i < 200; ++i) many.push_back(Value(i));
    Value b(t.vm.newArray(many));
    t.call(b, "sort", {Value(fn)});
    // Same quadratic limit for 200 elements. Only the call count and the length are checked, as
    // inconsistent answers define no order.
    EXPECT_LE(Script::calls.size(), 200u * 200u);
    EXPECT_EQ(static_cast<avm1::ArrayObject*>(b.asObject())->length, 200u);
}

// The script's error must come out of the native sort as ScriptThrow, and the elements may be
// written back only after sorting has succeeded.
TEST(ArrayLibrary, ThrowingComparatorLeavesTheArrayAsItWas) {
    Lib t;
    Value a = t.strings({"c", "b", "a"});
    auto* fn = t.vm.newNative(Script::thrower, 2);
    EXPECT_THROW(t.call(a, "sort", {Value(fn)}), avm1::ScriptThrow);
    // Still in the order given, although the comparator was called at least once.
    EXPECT_EQ(t.str(a), "c,b,a");
}

TEST(ArrayLibrary, SortOnReadsOwnFieldsOrComparesTheElements) {
    Lib t;
    // Primitive strings have no own "length" field: the strings themselves are compared.
    Value a = t.strings({"test", "asdasdasdsad", "bar", "hello", "a"});
    // Sorting by length would give a, bar, test, hello, asdasdasdsad. The expected order is
    // alphabetical instead, even with the numeric flag 16, because words that are not numbers are
    // compared as text.
    t.call(a, "sortOn", {Value("length"), Value(16)});
    EXPECT_EQ(t.str(a), "a,asdasdasdsad,bar,hello,test");
    // An inherited field is not seen either.
    avm1::Object* proto = t.vm.newObject();
    // x gets n = 1 only through its prototype, while y has n = 2 of its own. If inherited fields
    // counted, x would sort to the front.
    t.vm.set(proto, String("n"), Value(1));
    avm1::Object* x = t.vm.newObject();
    x->setProto(proto);
    avm1::Object* y = t.vm.newObject();
    t.vm.set(y, String("n"), Value(2));
    t.vm.set(x, String("name"), Value("x"));
    t.vm.set(y, String("name"), Value("y"));
    Value b(t.vm.newArray({Value(y), Value(x)}));
    t.call(b, "sortOn", {Value("n"), Value(16)});
    // y stays first, as x has no n of its own to compare.
    EXPECT_EQ(t.str(t.vm.getMember(t.vm.getMember(b, String("0")), String("name"))), "y");
}

// Both methods move elements by deleting and setting properties, so property flags show in the
// values and in the enumeration order. Each row sets the flags on one element of 1,2,3,4,5; index
// -1 leaves them all plain.
TEST(ArrayLibrary, ReverseAndUnshiftKeepDontDeleteAndReadOnlyElements) {
    struct Case { const char* method; int index; int flags; const char* values; const char* keys; };
    // keys lists the newest key first. A deleted and re-added element counts as new and moves
    // forward, while one that cannot be deleted keeps its old place: unshift on a plain array
    // lists 0 first, but with DontDelete on element 0 it comes last. With both flags (6) the write
    // fails too, so unshift(42) leaves the 1 at index 0 and gives 1,1,2,3,4,5.
    const Case cases[] = {
        {"reverse", -1, 0, "5,4,3,2,1", "3,1,4,0,2,"},
        {"reverse", 0, 2, "5,4,3,2,1", "3,1,4,2,0,"},   // DontDelete keeps its place
        {"reverse", 1, 2, "5,4,3,2,1", "3,4,0,2,1,"},
        {"reverse", 0, 4, "5,4,3,2,1", "3,1,4,0,2,"},   // ReadOnly alone is deleted and re-added
        {"reverse", 0, 6, "1,4,3,2,1", "3,1,4,2,0,"},   // ReadOnly and DontDelete: value stays
        {"unshift", -1, 0, "42,1,2,3,4,5", "0,1,2,3,4,5,"},
        {"unshift", 0, 2, "42,1,2,3,4,5", "1,2,3,4,5,0,"},  // the survivor stays first
        {"unshift", 0, 6, "1,1,2,3,4,5", "1,2,3,4,5,0,"},
    };
    for (const auto& c : cases) {
        Lib t;
        Value a(t.vm.newArray({Value(1), Value(2), Value(3), Value(4), Value(5)}));
        if (c.index >= 0) {
            avm1::Property* p = a.asObject()->props().find(avm1::indexName(c.index).view(), true);
            ASSERT_NE(p, nullptr);
            // Written directly into the property, replacing whatever flags it had. find must have
            // succeeded, hence the ASSERT above.
            p->flags = static_cast<std::uint16_t>(c.flags);
        }
        if (std::string(c.method) == "reverse") t.call(a, "reverse");
        else t.call(a, "unshift", {Value(42)});
        EXPECT_EQ(t.str(a), c.values) << c.method << " " << c.index << " " << c.flags;
        EXPECT_EQ(t.keys(a), c.keys) << c.method << " " << c.index << " " << c.flags;
    }
}

// A count that is undefined or negative is different from a missing or zero one: the call returns
// undefined rather than an empty array.
TEST(ArrayLibrary, SpliceWithUndefinedOrNegativeCountDoesNothing) {
    Lib t;
    Value a = t.strings({"a", "b", "c", "d", "e"});
    EXPECT_TRUE(t.call(a, "splice", {Value(2), Value()}).isUndefined());
    EXPECT_TRUE(t.call(a, "splice", {Value(2), Value(-2)}).isUndefined());
    EXPECT_EQ(t.str(a), "a,b,c,d,e");
    // The count is limited to what is left. From index 2 only three of the requested eight
    // elements exist, and "a,b" remains.
    EXPECT_EQ(t.str(t.call(a, "splice", {Value(2), Value(8)})), "c,d,e");
    EXPECT_EQ(t.str(a), "a,b");
}

// Tests the C++ reader with a table first, then the script function for its handling of the radix
// argument. In the table, radix -1 means that none was given.
TEST(GlobalFunctions, ParseIntReadsPrefixesSignsAndOctalLikeTheReferencePlayer) {
    struct Case { const char* s; int radix; double want; };
    // A 0 prefix means octal only if all that follows is octal digits: -0100 is -64, but -0100z is
    // -100. Leading spaces switch prefix detection off, so "  077" is 77. They also turn the x
    // into a digit: "0x100" in base 36 drops the prefix and gives 36 * 36 = 1296, while " 0x100"
    // adds 33 * 46656 and gives 1540944. Likewise x is a valid digit in base 34 but not in base
    // 33, where the result is NaN.
    const Case cases[] = {
        {"0x123", -1, 291},       {"-0100", -1, -64},        {"-0100z", -1, -100},
        {"0x+0X100", -1, 0},      {"0x100", 36, 1296},       {" 0x100", 36, 1540944},
        {"-0x100", 36, 1540944},  {" -0x100", 36, -1540944}, {"-0x100", -1, NAN},
        {"0x-100", -1, -256},     {" 0x-100", -1, 0},        {"0x -100", -1, -256},
        {"0-100", -1, 0},         {"+0x123", 33, NAN},       {"+0x123", 34, 1298259},
        {" 0 ", -1, 0},           {"077", -1, 63},           {"  077", -1, 77},
        {"077 ", -1, 77},         {"0x", -1, NAN},           {"0x  ", 16, NAN},
        {"12aaa", -1, 12},        {"++1", -1, NAN},          {"", -1, NAN},
        {"undefined", 32, 33790067563981.0},
    };
    for (const auto& c : cases) {
        double got = avm1::parseIntQuirks(c.s, c.radix);
        // NaN is not equal to itself, so it needs a test of its own instead of EXPECT_EQ.
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.s << " " << c.radix;
        else EXPECT_EQ(got, c.want) << c.s << " " << c.radix;
    }
    Lib t;
    Value fn = t.global("parseInt");
    // All of these fall outside 2 to 36 once converted; true counts as 1. An undefined radix that
    // is passed explicitly gives NaN too, unlike one that is left out.
    for (Value radix : {Value(0), Value(1), Value(37), Value(NAN), Value(), Value(true)}) {
        Value args[2] = {Value("100"), radix};
        EXPECT_TRUE(std::isnan(t.vm.toNumber(t.vm.call(fn, Value(), Args{args, 2}))));
    }
    // The radix is cut to a whole number: 3.8 becomes 3 and "11" is 4. Rounding up to 4 would have
    // given 5.
    Value args[2] = {Value("11"), Value(3.8)};
    EXPECT_EQ(t.vm.toNumber(t.vm.call(fn, Value(), Args{args, 2})), 4);
}

TEST(GlobalFunctions, ParseFloatSkipsASecondPointAndWrapsTheExponent) {
    struct Case { const char* s; const char* want; };
    // A second point is skipped and its digits still count, but an exponent after it does not:
    // 1.2345.6e50 is 1.23456. The exponent is a 32-bit integer, so 4294967297, which is 2 to the
    // 32nd plus 1, wraps to 1 and gives 10. An exponent mark without digits is ignored, and the
    // word Infinity is not recognised.
    const Case cases[] = {
        {"1.2345.678", "1.2345678"},  {"1.2345.6e50", "1.23456"}, {"1e4294967297", "10"},
        {"10e", "10"},                {"10e-", "10"},             {"e10", "NaN"},
        {".2E20E1", "2e+19"},         {"-034.1+e20", "-34.1"},    {"Infinity", "NaN"},
        {"0xff", "0"},                {" \t\n99999.99999\t\n ", "99999.99999"},
        {"-", "NaN"},                 {"+100e-100", "1e-98"},     {"9e99999", "Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(avm1::numberToString(avm1::parseFloatQuirks(c.s)), c.want) << c.s;
    // Compared as a double and not as text, because the rounding itself is the point: a correctly
    // rounded reading would be 0.1499999, but building the number up digit by digit ends a few
    // units away.
    EXPECT_EQ(avm1::parseFloatQuirks(".1499999"), 0.14999990000000005);
}

TEST(StringLibrary, IndicesCountUtf16UnitsAndHalvesOfPairsShowAsReplacement) {
    Lib t;
    // The emoji takes two UTF-16 units, at indices 3 and 4, so the string has 8 units. The literal
    // is split in two because the f of "foo" would otherwise be read as part of the hexadecimal
    // escape.
    Value s(String("foo\xF0\x9F\x98\x8B" "foo"));
    struct Case { const char* method; std::vector<Value> args; const char* want; };
    // 55357 and 56843 are the two halves, 0xD83D and 0xDE0B. A slice holding both gives the emoji
    // back, while one half alone becomes U+FFFD. Indices wrap at 32 bits: 4294967297 acts as 1, so
    // charAt gives "o" and indexOf skips the "foo" at 0 and finds the one at 5.
    const std::vector<Case> cases = {
        {"charCodeAt", {Value(3)}, "55357"},
        {"charCodeAt", {Value(4)}, "56843"},
        {"charCodeAt", {Value(9)}, "NaN"},
        {"charAt", {Value(3)}, "\xEF\xBF\xBD"},
        {"charAt", {Value(4294967297.0)}, "o"},
        {"indexOf", {Value("foo"), Value(4294967297.0)}, "5"},
        {"substring", {Value(3), Value(5)}, "\xF0\x9F\x98\x8B"},
        {"slice", {Value(-3)}, "foo"},
        {"substr", {Value(2), Value(2)}, "o\xEF\xBF\xBD"},
        {"lastIndexOf", {Value("foo"), Value()}, "5"},
        {"lastIndexOf", {Value("foo"), Value(-1)}, "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.str(t.call(s, c.method, c.args)), c.want) << c.method;
    // Called without arguments these methods return undefined, not -1 or the whole string.
    for (const char* m : {"indexOf", "lastIndexOf", "slice", "substr", "substring"})
        EXPECT_TRUE(t.call(s, m).isUndefined()) << m;
    // Two separate codes join into one emoji, and the trailing 0 adds nothing.
    Value codes[3] = {Value(0xD83D), Value(0xDE0B), Value(0)};
    EXPECT_EQ(t.str(t.vm.callMethod(t.global("String"), String("fromCharCode"), Args{codes, 3})), "\xF0\x9F\x98\x8B");
    // A zero code ends the string, so the 82 after it is never reached.
    Value nul[3] = {Value(80), Value(0), Value(82)};
    EXPECT_EQ(t.str(t.vm.callMethod(t.global("String"), String("fromCharCode"), Args{nul, 3})), "P");
}

TEST(StringLibrary, SplitRulesDependOnTheMovieVersion) {
    // The count is checked beside the text because joining hides the structure: "A,,b" can be one
    // element or three.
    struct Case { int version; std::vector<Value> args; const char* want; double count; };
    // With an empty separator SWF 8 splits into the four characters A , , b, which join to
    // "A,,,,,b"; SWF 5 keeps the string whole. Without a separator SWF 8 returns the whole string
    // as one element and ignores a limit of 0, while SWF 5 splits at commas and obeys the limit. A
    // negative or null limit gives an empty array.
    const std::vector<Case> cases = {
        {8, {Value(",")}, "A,,b", 3},        {8, {Value(","), Value(2)}, "A,", 2},
        {8, {Value(","), Value(-100)}, "", 0}, {8, {Value(","), Value::null()}, "", 0},
        {8, {Value("")}, "A,,,,,b", 4},       {8, {}, "A,,b", 1},
        {8, {Value(), Value(0)}, "A,,b", 1}, {5, {}, "A,,b", 3},
        {5, {Value("")}, "A,,b", 1},         {5, {Value(), Value(0)}, "", 0},
    };
    for (const auto& c : cases) {
        // Built inside the loop because the version is fixed when the rig is made.
        Lib t(c.version);
        Value r = t.call(Value(String("A,,b")), "split", c.args);
        EXPECT_EQ(t.str(r), c.want) << c.version << " " << c.args.size();
        EXPECT_EQ(t.vm.toNumber(t.vm.getMember(r, String("length"))), c.count) << c.version << " " << c.args.size();
    }
}

// Maps one code at a time, in the direction given by upper. The rows with equal in and out matter
// most: they guard against swapping in the C library's or a newer Unicode table.
TEST(StringLibrary, CaseMappingFollowsTheOlderUnicodeTables) {
    struct Case { std::uint32_t in; bool upper; std::uint32_t out; };
    // Current Unicode tables would change 0xB5 to 0x39C, 0x1E9E to 0xDF and 0x2C00 to 0x2C30, and
    // would lower 0x10A0 to 0x2D00 instead of 0x10D0.
    const Case cases[] = {
        {'a', true, 'A'},       {'Z', false, 'z'},      {0xE9, true, 0xC9},     {0xFF, true, 0x178},
        {0x130, false, 'i'},    {0x131, true, 'I'},     {0x17F, true, 'S'},     {0x3C2, true, 0x3A2},
        {0x3F2, true, 0x3A3},   {0x10A0, false, 0x10D0}, {0x1F80, true, 0x1F88}, {0x2126, false, 0x3C9},
        {0xFF41, true, 0xFF21}, {0xB5, true, 0xB5},     {0x1E9E, false, 0x1E9E}, {0x2C00, false, 0x2C00},
        {0x4E00, true, 0x4E00},
    };
    // std::hex makes the failing code print in the same notation as the table.
    for (const auto& c : cases) EXPECT_EQ(avm1::caseMapUnit(c.in, c.upper), c.out) << std::hex << c.in;
    Lib t;
    // The letters change, but the two halves of the emoji must pass through untouched.
    EXPECT_EQ(t.str(t.call(Value(String("teST\xF0\x9F\x98\x8B")), "toUpperCase")), "TEST\xF0\x9F\x98\x8B");
}

TEST(GlobalFunctions, UnescapeDropsMalformedEscapes) {
    struct Case { const char* in; const char* out; };
    // A percent sign takes the characters it tried to read with it. In "aaa%zz" the first z is
    // consumed as a bad digit and the second stays; in "aaa%4zz" the 4 and one z go. "%u0100"
    // therefore loses only "%u". Decoded values are bytes: %C4%80 joins into one UTF-8 character,
    // and a zero byte disappears.
    const Case cases[] = {
        {"Hello+World", "Hello World"}, {"%40%2a", "@*"}, {"%u0100", "0100"}, {"aaa%", "aaa"},
        {"aaa%z", "aaa"},               {"aaa%zz", "aaaz"}, {"aaa%4", "aaa"}, {"aaa%4zz", "aaaz"},
        {"%%", ""},                     {"%_a%@b%.c", "abc"}, {"%C4%80", "\xC4\x80"}, {"%00x", "x"},
    };
    Lib t;
    for (const auto& c : cases) {
        Value arg(String(c.in));
        EXPECT_EQ(t.str(t.vm.call(t.global("unescape"), Value(), Args{&arg, 1})), c.out) << c.in;
    }
}

// ASnative looks functions up by table and index, independently of their public names. The test
// takes a sample of the tables by behaviour, then checks identity, bad input and a few entries
// that differ from their public counterparts.
TEST(AsNative, NumberedFunctionsAreTheOriginalBuiltins) {
    Lib t;
    auto native = [&](int table, int index) {
        Value args[2] = {Value(table), Value(index)};
        return t.vm.call(t.global("ASnative"), Value(), Args{args, 2});
    };
    // Replacing the public name does not change what ASnative gives.
    Value originalAbs = t.vm.getMember(t.global("Math"), String("abs"));
    // From here on Math.abs is the number 1 in this VM, so any later match with originalAbs has to
    // come from the native table.
    t.vm.setMember(t.global("Math"), String("abs"), Value(1));
    struct Case { int table, index; std::vector<Value> args; const char* want; };
    // The samples tell which function sits at an index: 200,2 with 1, 2, 3 gives 2, so it compares
    // only the first two arguments, and 200,15 gives the arc sine of 0.3.
    const std::vector<Case> cases = {
        {100, 0, {Value(" ")}, "%20"},          {100, 1, {Value("%20")}, " "},
        {100, 2, {Value("  566765s")}, "566765"}, {100, 3, {Value("8.4e6")}, "8400000"},
        {200, 0, {Value(-3)}, "3"},             {200, 2, {Value(1), Value(2), Value(3)}, "2"},
        {200, 15, {Value(0.3)}, "0.304692654015397"}, {200, 18, {Value(1)}, "false"},
        {101, 5, {Value("x")}, "false"},
    };
    for (const auto& c : cases) {
        Value fn = native(c.table, c.index);
        ASSERT_TRUE(fn.isObject()) << c.table << "," << c.index;
        // The receiver is a new empty object, so 101,5 asked about "x" answers false.
        EXPECT_EQ(t.str(t.vm.call(fn, Value(t.vm.newObject()), Args{c.args.data(), c.args.size()})), c.want)
            << c.table << "," << c.index;
    }
    // The very same function object, not merely one that behaves alike.
    EXPECT_TRUE(t.vm.strictEquals(native(200, 0), originalAbs));
    EXPECT_TRUE(native(200, 99).isUndefined());
    // Unknown indices, negative tables and a call without arguments all give undefined instead of
    // an error.
    EXPECT_TRUE(native(-1, 0).isUndefined());
    Value noArgs = t.vm.call(t.global("ASnative"), Value(), Args{});
    EXPECT_TRUE(noArgs.isUndefined());
    // 102 changes only ASCII letters; 251 is the full toUpperCase.
    Value s(String("a\xC3\xA9"));
    EXPECT_EQ(t.str(t.vm.call(native(102, 0), s, Args{})), "A\xC3\xA9");
    // Here the accented letter changes as well, from the bytes C3 A9 to C3 89.
    EXPECT_EQ(t.str(t.vm.call(native(251, 3), s, Args{})), "A\xC3\x89");
    // 103,256 is Date as a plain function: a string, and new gives an ordinary object.
    EXPECT_TRUE(t.vm.call(native(103, 256), Value(), Args{}).isString());
    Value made = t.vm.construct(native(103, 256), Args{});
    ASSERT_TRUE(made.isObject());
    // Comparing the kind is needed, since a real Date would also pass isObject.
    EXPECT_NE(made.asObject()->kind(), avm1::ObjKind::Date);
}

// The trace shows the order of work in addListener: it removes the listener first, then pushes it,
// then returns true. A script that replaces either member sees it called.
TEST(Broadcaster, MethodsGoThroughTheObjectsOwnMembers) {
    // One rig serves all three runs. Variables stay on its timeline between them, so each part
    // uses objects with new names.
    Rig r(8);
    // b.removeListener and b._listeners.push are replaced: addListener must call both.
    std::string out = r.run(
        "push \"b\", 0; initobject; setvariable; push \"b\"; getvariable; push 1, \"AsBroadcaster\"; getvariable; "
        "push \"initialize\"; callmethod; pop; "
        "push \"b\"; getvariable; push \"removeListener\"; function (l) { push \"remove\"; trace; push false; return }; setmember; "
        "push \"b\"; getvariable; push \"_listeners\"; getmember; push \"push\"; function (l) { push \"push\"; trace }; setmember; "
        "push 1, 1, \"b\"; getvariable; push \"addListener\"; callmethod; trace; "
        // With no listeners broadcastMessage gives undefined.
        "push \"c\", 0; initobject; setvariable; push \"c\"; getvariable; push 1, \"AsBroadcaster\"; getvariable; "
        "push \"initialize\"; callmethod; pop; "
        "push \"x\", 1, \"c\"; getvariable; push \"broadcastMessage\"; callmethod; typeof; trace");
    // run returns only its own output, so these lines are from the first script alone. The false
    // returned by the replaced removeListener does not stop the push.
    EXPECT_EQ(out, "remove\npush\ntrue\nundefined\n");
    // Adding a listener again moves it to the end of the list.
    EXPECT_EQ(r.run(
        "push \"d\", 0; initobject; setvariable; push \"d\"; getvariable; push 1, \"AsBroadcaster\"; getvariable; "
        "push \"initialize\"; callmethod; pop; "
        "push \"p\", 0; initobject; setvariable; push \"p\"; getvariable; push \"m\"; function () { push \"p\"; trace }; setmember; "
        "push \"q\", 0; initobject; setvariable; push \"q\"; getvariable; push \"m\"; function () { push \"q\"; trace }; setmember; "
        "push \"p\"; getvariable; push 1, \"d\"; getvariable; push \"addListener\"; callmethod; pop; "
        "push \"q\"; getvariable; push 1, \"d\"; getvariable; push \"addListener\"; callmethod; pop; "
        "push \"p\"; getvariable; push 1, \"d\"; getvariable; push \"addListener\"; callmethod; pop; "
        "push \"m\", 1, \"d\"; getvariable; push \"broadcastMessage\"; callmethod; pop"),
              "q\np\n");
    // AsBroadcaster is a function in type even though it is used above like an object with an
    // initialize method.
    EXPECT_EQ(r.run("push \"AsBroadcaster\"; getvariable; typeof; trace"), "function\n");
}

TEST(XmlLibrary, NamespaceUriComesFromTheNearestXmlnsAttribute) {
    Lib t;
    // The outer element declares a default namespace and one for the prefix p. The two children
    // declare nothing, so both have to look upwards.
    Value src(String("<a xmlns=\"u:default\" xmlns:p=\"u:p\"><p:b/><c/></a>"));
    Value doc = t.vm.construct(t.global("XML"), Args{&src, 1});
    Value a = t.vm.getMember(doc, String("firstChild"));
    Value b = t.vm.getMember(a, String("firstChild"));
    Value c = t.vm.getMember(b, String("nextSibling"));
    EXPECT_EQ(t.str(t.vm.getMember(a, String("namespaceURI"))), "u:default");
    // The prefix p picks xmlns:p on the parent, while the unprefixed sibling below takes the
    // parent's default.
    EXPECT_EQ(t.str(t.vm.getMember(b, String("namespaceURI"))), "u:p");
    EXPECT_EQ(t.str(t.vm.getMember(c, String("namespaceURI"))), "u:default");
    // The document node is no element, so its answer is null and not an empty string.
    EXPECT_TRUE(t.vm.getMember(doc, String("namespaceURI")).isNull());
}

// load reports that the request was started, not that it succeeded, so it returns true for a
// missing file. The failure reaches onLoad only when timers run later, giving the script time to
// install its handlers.
TEST(XmlLibrary, ALoadFailsLaterWithOnDataUndefinedAndOnLoadFalse) {
    for (const char* cls : {"XML", "LoadVars"}) {
        Rig r(8);
        std::string setup = std::string("push \"x\", 0, \"") + cls + "\"; newobject; setvariable; "
            "push \"x\"; getvariable; push \"onLoad\"; function (ok) { push \"onLoad \", \"ok\"; getvariable; add2; trace }; setmember; "
            "push \"missing.txt\", 1, \"x\"; getvariable; push \"load\"; callmethod; trace; "
            "push 0, \"x\"; getvariable; push \"getBytesLoaded\"; callmethod; trace";
        // No "onLoad" line may appear yet: the callback must not run inside load itself.
        EXPECT_EQ(r.run(setup), "true\n0\n") << cls;
        // joined covers everything traced since the last clear, so the earlier output has to go
        // before the timer's output is checked.
        r.host.lines.clear();
        // The test moves the host's clock by hand and then runs the timers, so it neither waits
        // nor depends on real time.
        r.host.timeMs += 40;
        r.vm.runTimers();
        EXPECT_EQ(r.host.joined(), "onLoad false\n") << cls;
        r.host.lines.clear();
        r.host.timeMs += 40;
        r.vm.runTimers();
        // A second round stays silent: the failure is reported once and does not repeat.
        EXPECT_TRUE(r.host.lines.empty()) << cls;
    }
}

// x sends and y receives. Both have an onLoad that traces its own name, which shows where the
// failure arrives.
TEST(XmlLibrary, SendAndLoadFailsAtItsTargetAndNeedsOne) {
    for (const char* cls : {"XML", "LoadVars"}) {
        Rig r(8);
        std::string setup = std::string("push \"x\", 0, \"") + cls + "\"; newobject; setvariable; "
            "push \"y\", 0, \"" + cls + "\"; newobject; setvariable; "
            "push \"x\"; getvariable; push \"onLoad\"; function (ok) { push \"x \", \"ok\"; getvariable; add2; trace }; setmember; "
            "push \"y\"; getvariable; push \"onLoad\"; function (ok) { push \"y \", \"ok\"; getvariable; add2; trace }; setmember; "
            "push \"y\"; getvariable; push \"u\", 2, \"x\"; getvariable; push \"sendAndLoad\"; callmethod; trace; "
            "push \"u\", 1, \"x\"; getvariable; push \"sendAndLoad\"; callmethod; trace; "
            "push \"y\"; getvariable; push \"loaded\"; getmember; trace";
        // With a target the call returns true. With the address alone it returns false, as there
        // is nothing to load into. y.loaded is false at once, before any timer has run.
        EXPECT_EQ(r.run(setup), "true\nfalse\nfalse\n") << cls;
        r.host.lines.clear();
        r.vm.runTimers();
        // Only y is told. x stays silent, and the refused second call leaves no callback behind.
        EXPECT_EQ(r.host.joined(), "y false\n") << cls;
    }
}

// Runs as SWF 7, between the prefixes 6 and 8 in the list, so one of those names is visible and
// the other is not.
TEST(AsNative, SetNativeNamesTakeVersionPrefixesAndConsecutiveIndices) {
    Rig r(7);
    avm1::Vm& vm = r.vm;
    avm1::Object* o = vm.newObject();
    // The names are numbered from 3 upwards: a is 3, 2b is 4, the empty one 5, f 6 and h 7. A
    // prefix never affects the numbering.
    Value args[4] = {Value(o), Value(200), Value(String("1a,2b,,6f,8h")), Value(3)};
    vm.call(vm.get(vm.global(), String("ASSetNative")), Value(), Args{args, 4});
    auto prop = [&](const char* n) { return vm.get(o, String(n)); };
    Value sin = vm.getMember(vm.get(vm.global(), String("Math")), String("sin"));
    Value tan = vm.getMember(vm.get(vm.global(), String("Math")), String("tan"));
    EXPECT_TRUE(vm.strictEquals(prop("a"), sin));      // index 3; the '1' is dropped
    EXPECT_TRUE(prop("2b").isObject());                // '2' is part of the name (index 4)
    EXPECT_TRUE(vm.strictEquals(prop("f"), tan));      // an empty name still takes index 5
    EXPECT_TRUE(prop("h").isUndefined());              // SWF 8 and later only
    std::string keys;
    for (auto& k : vm.enumerate(o)) keys += k.str() + ",";
    // enumerate gives creation order, so the names appear as they stand in the list, without the
    // prefixes that were understood.
    EXPECT_EQ(keys, "a,2b,f,h,");                      // hidden ones are still listed

    // Accessors: getter ASnative(t, i), setter ASnative(t, i + 1), i advancing by two.
    avm1::Object* p = vm.newObject();
    // x takes 0 for its getter and 1 for its setter, so y starts at 2.
    Value acc[4] = {Value(p), Value(200), Value(String("x,y")), Value(0)};
    vm.call(vm.get(vm.global(), String("ASSetNativeAccessor")), Value(), Args{acc, 4});
    avm1::Property* x = p->props().find("x", true);
    avm1::Property* y = p->props().find("y", true);
    // find may return null, so both pointers are checked before getter is read from them.
    ASSERT_TRUE(x && y && x->isVirtual() && y->isVirtual());
    EXPECT_TRUE(vm.strictEquals(Value(x->getter), vm.getMember(vm.get(vm.global(), String("Math")), String("abs"))));
    EXPECT_TRUE(vm.strictEquals(Value(y->getter), vm.getMember(vm.get(vm.global(), String("Math")), String("max"))));
    // Reading x calls abs without an argument, which gives NaN; the getter really runs on access.
    EXPECT_TRUE(std::isnan(vm.toNumber(vm.get(p, String("x")))));
}

// Array methods borrowed by a plain object must work through ordinary property access, and the
// order of the keys afterwards reveals which were deleted and set again.
TEST(ArrayLibrary, MethodsOnOtherObjectsMoveElementsByDeleteAndSet) {
    struct Case { const char* method; std::vector<Value> args; const char* keys; double length; const char* result; };
    // Index 0 does not exist, so shift returns undefined, and key 7 lies beyond the length of 6
    // and stays put. Only splice writes length back: 6 - 3 + 2 = 5. The others leave 6, even
    // unshift, which returns 7. pop takes index 5, "five", and removes that key. reverse returns
    // the object itself.
    const std::vector<Case> cases = {
        // o holds 1..7 ("one".."seven") and length 6.
        {"shift", {}, "4,3,2,1,0,length,7,6,5,", 6, "undefined"},
        {"unshift", {Value("new")}, "0,1,2,3,4,5,6,length,7,", 6, "7"},
        {"pop", {}, "length,7,6,4,3,2,1,", 6, "five"},
        {"reverse", {}, "3,2,4,1,5,0,length,7,6,", 6, "[object Object]"},
        {"splice", {Value(2), Value(3), Value("new1"), Value("new2")}, "0,length,7,6,5,4,3,2,1,", 5, "two,three,four"},
    };
    const char* words[] = {"one", "two", "three", "four", "five", "six", "seven"};
    for (const auto& c : cases) {
        Lib t;
        avm1::Object* o = t.vm.newObject();
        // Set in ascending order and followed by length, so each object starts with the for..in
        // order length,7,6,5,4,3,2,1.
        for (int i = 1; i <= 7; ++i) t.vm.set(o, avm1::indexName(i), Value(String(words[i - 1])));
        t.vm.set(o, String("length"), Value(6));
        Value fn = t.vm.getMember(t.vm.get(t.global("Array").asObject(), String("prototype")), String(c.method));
        // Takes the method from Array.prototype and passes the plain object as this.
        Value r = t.vm.call(fn, Value(o), Args{c.args.data(), c.args.size()});
        EXPECT_EQ(t.keys(Value(o)), c.keys) << c.method;
        EXPECT_EQ(t.vm.toNumber(t.vm.get(o, String("length"))), c.length) << c.method;
        EXPECT_EQ(t.str(r), c.result) << c.method;
    }
}

TEST(StringLibrary, Swf5MoviesSeeBytesAndSplitOnlyByOneCharacter) {
    // In version 5 a string is a row of bytes, so "Ö" counts as two positions.
    Lib t(5);
    Value s(String("a\xC3\x96z"));  // "aÖz": four bytes
    EXPECT_EQ(t.vm.toNumber(t.vm.getMember(s, String("length"))), 4);
    // 195 is 0xC3, the first byte of the two-byte letter, and not its character code.
    EXPECT_EQ(t.str(t.call(s, "charCodeAt", {Value(1)})), "195");
    // Only the ASCII letters change. Touching the single bytes of "Ö" would damage the letter.
    EXPECT_EQ(t.str(t.call(s, "toUpperCase")), "A\xC3\x96Z");
    struct Case { const char* str; std::vector<Value> args; double count; };
    // Only the number of parts is compared. The two-character separator "la" never matches, so
    // "wallawalla" stays whole, while a single comma does split.
    const std::vector<Case> cases = {
        {"wallawalla", {Value("la")}, 1},     {"a,b", {Value(",")}, 2},  {"aa", {Value(""), Value(0)}, 1},
        {"f", {Value("x"), Value(0)}, 0},     {"f", {Value("x")}, 1},    {"", {Value("x"), Value(1)}, 1},
    };
    for (const auto& c : cases) {
        Value r = t.call(Value(String(c.str)), "split", c.args);
        EXPECT_EQ(t.vm.toNumber(t.vm.getMember(r, String("length"))), c.count) << c.str;
    }
}

// The delete fails and yields false, so toString is still there when the prototype is traced. The
// final "done" proves that converting the prototype to text returns and does not call itself
// without end.
TEST(StringLibrary, PrototypeMethodsResistDeleteAndConversionOfThePrototypeEnds) {
    Rig r(6);
    EXPECT_EQ(r.run("push \"String\"; getvariable; push \"prototype\"; getmember; push \"toString\"; delete; trace; "
                    "push \"String\"; getvariable; push \"prototype\"; getmember; trace; push \"done\"; trace"),
              "false\n[object Object]\ndone\n");
}

TEST(DateLibrary, KeepsTheGivenTimeAndNeverIndexesOutsideTheCalendar) {
    Lib t;
    // The vector is a parameter of the lambda, so it lives until construct has read it.
    auto date = [&](std::vector<Value> args) { return t.vm.construct(t.global("Date"), Args{args.data(), args.size()}); };
    // The fraction of a millisecond is kept in the stored time and dropped only by the getter
    // below, which gives 5.
    EXPECT_EQ(t.str(t.call(date({Value(5.5)}), "getTime")), "5.5");
    EXPECT_EQ(t.str(t.call(date({Value(5.5)}), "getMilliseconds")), "5");
    // Negative years count as below 100 too: 1900 - 1 is 1899.
    EXPECT_EQ(t.str(t.call(date({Value(-1), Value(0)}), "getFullYear")), "1899");  // years below 100 get 1900
    EXPECT_EQ(t.str(t.call(date({Value(NAN)}), "getTimezoneOffset")), "NaN");
    // Times no calendar holds must not break toString or the getters.
    for (double v : {HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1.7976931348623157e308, 8.64e15 * 4}) {
        Value d = date({Value(v)});
        std::string s = t.str(t.call(d, "toString"));
        EXPECT_FALSE(s.empty()) << v;
        // The results are not compared; reaching the end without a crash is what counts.
        for (const char* m : {"getFullYear", "getMonth", "getDay", "getUTCHours", "getTimezoneOffset"})
            t.call(d, m);
    }
    // Infinity is reported in words, not as a made-up date.
    EXPECT_EQ(t.str(t.call(date({Value(HUGE_VAL)}), "toString")), "Invalid Date");
}

TEST(StringLibrary, OrdAndChrActionsShowLoneSurrogatesAsReplacement) {
    struct Case { const char* source; const char* trace; };
    // 65533 is U+FFFD: the action reads one UTF-16 unit, and half an emoji is no character. The
    // third source is a single unit and gives its own code, 24859. In the other direction 55297 is
    // 0xD801, a lone half, and is shown as U+FFFD as well.
    const Case cases[] = {
        {"push \"\xF0\x9F\x98\x8B\"; chartoascii; trace", "65533\n"},
        {"push \"\xF0\x9F\x98\x8B\"; mbchartoascii; trace", "65533\n"},
        {"push \"\xE6\x84\x9B\"; chartoascii; trace", "24859\n"},
        {"push 55297; asciitochar; trace", "\xEF\xBF\xBD\n"},
        {"push 80; mbasciitochar; trace", "P\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(avm1test::runSnippet(c.source, 8), c.trace) << c.source;
}

namespace {
// StyleSheet is a member of the TextField class rather than a global of its own, so it takes two
// lookups.
Value newStyleSheet(Lib& t) {
    Value tf = t.global("TextField");
    return t.vm.construct(t.vm.getMember(tf, String("StyleSheet")), Args{});
}
}  // namespace

// transform turns a style object with CSS names into a text format with other names, such as
// marginLeft into leftMargin. Text that cannot be used gives null or a fixed default, depending on
// the property.
TEST(StyleSheetClass, TransformReadsEachCssPropertyAsText) {
    Lib t;
    Value sheet = newStyleSheet(t);
    struct Case { const char* prop; Value in; const char* field; const char* out; };
    // Strictness differs by property. Colours need # and six digits, with no space before it.
    // "Inline" is not recognised and gives block, yet "CenTeR" is accepted as center. Font lists
    // lose empty entries and leading spaces but keep trailing ones. Sizes must be at least 1, so
    // 0.9 and -10 give null, whereas a margin of -255 becomes 0 and a leading of -1.9 becomes -1.
    const Case cases[] = {
        {"color", Value("#faFAfa"), "color", "16448250"},
        {"color", Value("#456"), "color", "null"},
        {"color", Value(" #faFAfa"), "color", "null"},
        {"display", Value("none"), "display", "none"},
        {"display", Value("Inline"), "display", "block"},
        {"fontFamily", Value("  Font1  ,   Font2 ,, Font3 "), "font", "Font1  ,Font2 ,Font3 "},
        {"fontFamily", Value(0), "font", "null"},
        {"fontSize", Value("42px"), "size", "42"},
        {"fontSize", Value(0.9), "size", "null"},
        {"fontSize", Value("-10"), "size", "null"},
        {"fontStyle", Value("Italic"), "italic", "null"},
        {"fontWeight", Value("normal"), "bold", "false"},
        {"kerning", Value(true), "kerning", "false"},
        {"kerning", Value("true"), "kerning", "true"},
        {"kerning", Value("10suffix"), "kerning", "true"},
        {"kerning", Value(-0.5), "kerning", "false"},
        {"leading", Value("prefix 10"), "leading", "0"},
        {"leading", Value(-1.9), "leading", "-1"},
        {"leading", Value(""), "leading", "null"},
        {"letterSpacing", Value("x"), "letterSpacing", "NaN"},
        {"letterSpacing", Value(false), "letterSpacing", "null"},
        {"marginLeft", Value(-255), "leftMargin", "0"},
        {"marginRight", Value(" 10 "), "rightMargin", "10"},
        {"textAlign", Value("CenTeR"), "align", "center"},
        {"textAlign", Value(" center"), "align", "null"},
        {"textDecoration", Value("underline"), "underline", "true"},
    };
    for (const Case& c : cases) {
        // A new style object per row, so only the property under test is set.
        Value style(t.vm.newObject());
        t.vm.setMember(style, String(c.prop), c.in);
        Value tf = t.call(sheet, "transform", {style});
        EXPECT_EQ(t.str(t.vm.getMember(tf, String(c.field))), c.out) << c.prop << " = " << t.str(c.in);
    }
    // A missing style and an explicit null both give null instead of an empty format.
    EXPECT_TRUE(t.call(sheet, "transform").isNull());
    EXPECT_TRUE(t.call(sheet, "transform", {Value::null()}).isNull());
    // The number 3 has none of the properties, so this shows the defaults for absent ones: display
    // is block and kerning is false.
    Value fromNumber = t.call(sheet, "transform", {Value(3)});
    EXPECT_EQ(t.str(t.vm.getMember(fromNumber, String("display"))), "block");
    EXPECT_EQ(t.str(t.vm.getMember(fromNumber, String("kerning"))), "false");
}

// Uses one sheet throughout, so later checks rely on the rules parsed at the start.
TEST(StyleSheetClass, ParseCssMergesRulesPerSelectorAndRefusesBrokenText) {
    Lib t;
    Value sheet = newStyleSheet(t);
    // h1 appears in two rules and must end up with the properties of both. The comment in front is
    // skipped, and font-size is stored as fontSize.
    EXPECT_TRUE(t.vm.toBool(t.call(sheet, "parseCSS", {Value(
        "/* heading */ h1, .big { font-size: 20px; color: #FF0000 }\n h1 { font-weight: bold; }")})));
    Value h1 = t.call(sheet, "getStyle", {Value("h1")});
    EXPECT_EQ(t.str(t.vm.getMember(h1, String("fontSize"))), "20px");
    EXPECT_EQ(t.str(t.vm.getMember(h1, String("fontWeight"))), "bold");
    EXPECT_EQ(t.str(t.vm.getMember(t.call(sheet, "getStyle", {Value(".big")}), String("color"))), "#FF0000");
    EXPECT_TRUE(t.call(sheet, "getStyle", {Value("p")}).isNull());
    // A selector list makes one entry for each selector, and h1 is named only once despite its two
    // rules. The order is not that of the text.
    EXPECT_EQ(t.str(t.call(sheet, "getStyleNames")), ".big,h1");
    // getStyle hands out a copy.
    t.vm.setMember(h1, String("color"), Value("#000000"));
    // The colour written into h1 above did not reach the sheet.
    EXPECT_EQ(t.str(t.vm.getMember(t.call(sheet, "getStyle", {Value("h1")}), String("color"))), "#FF0000");
    // An open block, a property without a value, a block without a selector and an open comment:
    // each makes parseCSS return false.
    for (const char* broken : {"h1 { color: red", "h1 { color }", "{ color: red }", "h1 /* open"})
        EXPECT_FALSE(t.vm.toBool(t.call(sheet, "parseCSS", {Value(broken)}))) << broken;
    // Setting null removes the style, after which getStyle answers as for an unknown name.
    t.call(sheet, "setStyle", {Value("h1"), Value::null()});
    EXPECT_TRUE(t.call(sheet, "getStyle", {Value("h1")}).isNull());
    t.call(sheet, "clear");
    EXPECT_EQ(t.str(t.call(sheet, "getStyleNames")), "");
}
