// Built-in constructors run on an existing object (super() in a script subclass) give it their
// native kind in place; objects that have one keep it. __proto__ holds null and a read-only flag.
#include <gtest/gtest.h>

#include "run_helpers.h"

using avm1test::runSnippet;

namespace {

struct KindCase {
    const char* name;
    int version;
    const char* source;
    const char* trace;  // lines joined with '\n', ending in '\n'
};

class NativeKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(NativeKinds, TraceMatches) {
    const auto& c = GetParam();
    EXPECT_EQ(runSnippet(c.source, c.version), c.trace) << c.source;
}

// o = {}; p = {__constructor__: CTOR, __proto__: CTOR.prototype}; o.__proto__ = p;
// p.init = function () { return super(ARGS) }; r = o.init()   (super() runs CTOR on o)
#define SUBCLASS_OF(CTOR, ARGS_PUSH)                                                                       \
    "push \"o\", 0; initobject; setvariable; "                                                            \
    "push \"p\", \"__constructor__\", \"" CTOR "\"; getvariable; push \"__proto__\", \"" CTOR "\"; getvariable; " \
    "push \"prototype\"; getmember; push 2; initobject; setvariable; "                                       \
    "push \"o\"; getvariable; push \"__proto__\", \"p\"; getvariable; setmember; "                         \
    "push \"p\"; getvariable; push \"init\"; function () { push " ARGS_PUSH ", \"super\"; callfunction; return }; setmember; " \
    "push \"r\", 0, \"o\"; getvariable; push \"init\"; callmethod; setvariable; "

const KindCase kCases[] = {
    // The object becomes an array: length follows the elements, Array methods work, super() gives o.
    {"array_constructor_makes_an_array_in_place", 8,
     SUBCLASS_OF("Array", "6, 5, 2")
     "push \"o\"; getvariable; push \"length\"; getmember; trace; "
     "push 7, 1, \"o\"; getvariable; push \"push\"; callmethod; pop; "
     "push \"o\"; getvariable; push 9, 1; setmember; push \"o\"; getvariable; push \"length\"; getmember; trace; "
     "push \"r\"; getvariable; push \"o\"; getvariable; strictequals; trace",
     "2\n10\ntrue\n"},
    {"date_constructor_makes_a_date_in_place", 8,
     SUBCLASS_OF("Date", "1234, 1")
     "push 0, \"o\"; getvariable; push \"getTime\"; callmethod; trace",
     "1234\n"},
    {"string_constructor_boxes_in_place", 8,
     SUBCLASS_OF("String", "\"abc\", 1")
     "push \"o\"; getvariable; push \"length\"; getmember; trace; push 0, \"o\"; getvariable; push \"toUpperCase\"; callmethod; trace",
     "3\nABC\n"},
    {"filter_constructor_gives_a_native_part", 8,
     "push \"Blur\", \"flash\"; getvariable; push \"filters\"; getmember; push \"BlurFilter\"; getmember; setvariable; "
     SUBCLASS_OF("Blur", "20, 10, 2")
     "push \"o\"; getvariable; push \"blurX\"; getmember; trace; push \"o\"; getvariable; push \"blurY\"; getmember; trace",
     "10\n20\n"},
    // An object that already has a native kind keeps it: an array does not become a date.
    {"native_objects_keep_their_kind", 8,
     "push \"o\", 0; initarray; setvariable; "
     "push \"p\", \"__constructor__\", \"Date\"; getvariable; push 1; initobject; setvariable; "
     "push \"o\"; getvariable; push \"__proto__\", \"p\"; getvariable; setmember; "
     "push \"p\"; getvariable; push \"init\"; function () { push 5, 1, \"super\"; callfunction; return }; setmember; "
     "push 0, \"o\"; getvariable; push \"init\"; callmethod; pop; "
     "push \"o\"; getvariable; push 1, \"Date\"; getvariable; push \"prototype\"; getmember; push \"getTime\"; getmember; "
     "push \"call\"; callmethod; typeof; trace",
     "undefined\n"},
    // super follows this's chain when it is called: a method that swaps this.__proto__ first
    // reaches the new prototype's constructor.
    {"super_reaches_the_prototype_set_before_the_call", 8,
     "push \"p\", 0; initobject; setvariable; push \"o\", 0; initobject; setvariable; "
     "push \"o\"; getvariable; push \"__proto__\", \"p\"; getvariable; setmember; "
     "push \"p\"; getvariable; push \"f\"; function () { "
     "  push \"this\"; getvariable; push \"__proto__\", \"__constructor__\", \"Number\"; getvariable; push 1; initobject; setmember; "
     "  push 42, 1, \"super\"; callfunction; return }; setmember; "
     "push 0, \"o\"; getvariable; push \"f\"; callmethod; pop; "
     "push \"o\"; getvariable; push 1, \"Number\"; getvariable; push \"prototype\"; getmember; push \"valueOf\"; getmember; "
     "push \"call\"; callmethod; trace",
     "42\n"},
    // new on a script subclass of XML makes an XML document that super() fills in.
    {"xml_subclass_instances_are_documents", 8,
     "push \"X\"; function () { push \"<a><b/></a>\", 1, \"super\"; callfunction; pop }; setvariable; "
     "push \"X\"; getvariable; push \"XML\"; getvariable; extends; "
     "push \"x\", 0, \"X\"; newobject; setvariable; "
     "push \"x\"; getvariable; push \"firstChild\"; getmember; push \"nodeName\"; getmember; trace; "
     "push \"x\"; getvariable; push \"firstChild\"; getmember; push \"parentNode\"; getmember; push \"x\"; getvariable; strictequals; trace",
     "a\ntrue\n"},
    // __proto__ set to null reads back null; deleted, it is undefined.
    {"proto_keeps_null", 8,
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"__proto__\", null; setmember; "
     "push \"o\"; getvariable; push \"__proto__\"; getmember; push null; strictequals; trace; "
     "push \"o\"; getvariable; push \"__proto__\"; delete; pop; push \"o\"; getvariable; push \"__proto__\"; getmember; typeof; trace",
     "true\nundefined\n"},
    // Math's __proto__ is read-only until ASSetPropFlags clears the flag; setting it makes it so again.
    {"proto_read_only_flag", 8,
     "push \"Math\"; getvariable; push \"__proto__\", null; setmember; "
     "push \"Math\"; getvariable; push \"__proto__\"; getmember; push null; strictequals; trace; "
     "push 4, 0, \"__proto__\", \"Math\"; getvariable; push 4, \"ASSetPropFlags\"; callfunction; pop; "
     "push \"Math\"; getvariable; push \"__proto__\", null; setmember; "
     "push \"Math\"; getvariable; push \"__proto__\"; getmember; push null; strictequals; trace; "
     "push \"o\", 0; initobject; setvariable; push 0, 4, null, \"o\"; getvariable; push 4, \"ASSetPropFlags\"; callfunction; pop; "
     "push \"o\"; getvariable; push \"__proto__\", null; setmember; "
     "push \"o\"; getvariable; push \"__proto__\"; getmember; push null; strictequals; trace",
     "false\ntrue\nfalse\n"},
    // Only new and super() give a kind: called as a method of a plain object, Array makes a new
    // array and leaves the object as it was.
    {"a_method_call_does_not_give_a_kind", 8,
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"f\", \"Array\"; getvariable; setmember; "
     "push 2, 1, 2, \"o\"; getvariable; push \"f\"; callmethod; push \"length\"; getmember; trace; "
     "push \"o\"; getvariable; push \"length\"; getmember; typeof; trace",
     "2\nundefined\n"},
    // Called as functions the constructors still convert.
    {"constructors_called_as_functions_convert", 8,
     "push \"5\", 1, \"Number\"; callfunction; typeof; trace; push \"x\", 1, \"Array\"; callfunction; trace; "
     "push \"f\", 1, \"Function\"; callfunction; trace",
     "number\nx\nf\n"},
};

INSTANTIATE_TEST_SUITE_P(Avm1, NativeKinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

}  // namespace
