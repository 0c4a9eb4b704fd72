// Language rules of the reference player that real movies depend on: comparison and
// conversion order, `this` of calls, super, version-gated and case-folded names, paths.
#include <gtest/gtest.h>

#include "run_helpers.h"

using avm1test::runSnippet;

namespace {

// Carries one language rule as plain data: a snippet, the version to run it under and the exact
// trace it must leave. The rows of kRules are registered with the Rules suite, and TraceMatches
// runs each one on a VM of its own through runSnippet, so no row sees another's variables or
// changed built-ins. The struct is an aggregate filled by position. Since source and trace are
// both const char*, swapping them in a row still compiles and shows up only as a failing test. The
// pointers refer to string literals, so copying a row is shallow and nothing has to be freed.
struct RuleCase {
    const char* name;
    // Given to the stub host and to the VM alike, and the snippet is assembled with the host's
    // version, so it can change both how the text is encoded and how it runs. The rows use 4 to 8.
    // Where a rule changes between versions, two rows carry the same source: after v is set to 5,
    // a delete with only a name on the stack gives true and then undefined in version 6, but false
    // and then 5 in version 7.
    int version;
    // Assembler text in stack order: operands are pushed left to right, so the last one is on top,
    // and a call's first argument is pushed last, just before the count. In push 1, "a", 2,
    // "createEmptyMovieClip" the name is on top, 2 is the argument count, "a" is the first
    // argument and 1 the second. Method calls put the object between the count and the method
    // name. Letters outside ASCII are spelled as UTF-8 bytes in hex escapes; such an escape
    // swallows any hex digits that follow it, so text after one must not begin with 0-9 or a-f.
    const char* source;
    // Compared as a whole, so it pins the number and order of the lines as well as their values.
    // That is how the conversion rules are checked: with the same two objects, less traces L, R, 1
    // while equals traces R, L, 0, which shows which operand was converted first. A missing line
    // counts too: less2 with a plain object on the left expects only false, so an R line would
    // mean that the right operand was converted after all. Warnings the player prints, as in
    // delete_through_a_primitive_warns, belong to this text as well.
    const char* trace;  // lines joined with '\n', ending in '\n'
};

// Empty because it only ties the suite name Rules to the parameter type. There is deliberately no
// VM member to share: several rows change built-ins, for example String.prototype.toString or
// _global.String, and some hide or reveal properties with ASSetPropFlags. A VM kept across rows
// would carry those changes into later ones and make results depend on the order of the table or
// on the filter in use. Anything added here should therefore be rebuilt for each test, as
// GoogleTest does with a fixture's ordinary members, and not be static.
class Rules : public ::testing::TestWithParam<RuleCase> {};

// The single body behind all the rows, so adding a rule means adding a row and no code. A row's
// snippet is assembled and run as one action block on the host's root clip, and the host's lines
// are then joined into the result. Rig::run calls neither endTick nor runNextTimer, so a row can
// check only what happens inside that one block. Rules that need several entries on the same VM, a
// tick boundary or an expected text computed at run time need a test of their own, like the two
// below.
TEST_P(Rules, TraceMatches) {
    // Refers to the parameter GoogleTest holds for this test, not to the element in kRules:
    // ValuesIn copies the rows when the suite is instantiated. The reference stays valid for the
    // whole body, and so does the text behind the pointers, because string literals live as long
    // as the program.
    const auto& c = GetParam();
    // The version has to be passed on: runSnippet defaults it to 8, so leaving it out would still
    // compile and would quietly run the rows for versions 4 to 7 under the wrong rules. The
    // comparison is by content because runSnippet returns a std::string; two const char* values
    // would be compared by address. The source is added to the failure message since the trace
    // alone rarely shows which step went wrong, and for rows built from a macro it prints the
    // expanded snippet, setup included.
    EXPECT_EQ(runSnippet(c.source, c.version), c.trace) << c.source;
}

// Two objects whose valueOf traces its name: L returns 1, R returns 2.
#define LR_OBJECTS                                                                                          \
    "push \"L\", \"valueOf\"; function () { push \"L\"; trace; push 1; return }; push 1; initobject; setvariable; " \
    "push \"R\", \"valueOf\"; function () { push \"R\"; trace; push 2; return }; push 1; initobject; setvariable; "

// A class Base with a getter "p" (via addProperty) that reads super.who, and Sub extends Base
// whose prototype has who = "sub-proto"; Base.prototype.__proto__ (Object.prototype) gets who too.
#define SUPER_IN_GETTER                                                                                            \
    "function Base() { }; function Sub() { }; push \"Sub\"; getvariable; push \"Base\"; getvariable; extends; "          \
    "push \"Object\"; getvariable; push \"prototype\"; getmember; push \"who\", \"object-proto\"; setmember; "            \
    "push \"Base\"; getvariable; push \"prototype\"; getmember; push \"who\", \"base-proto\"; setmember; "                \
    "push null; function () { push \"super\"; getvariable; push \"who\"; getmember; return }; push \"p\", 3; "            \
    "push \"Sub\"; getvariable; push \"prototype\"; getmember; push \"addProperty\"; callmethod; pop; "                   \
    "push \"o\", 0, \"Sub\"; newobject; setvariable; "

// o.p is a getter that reads o.p again and appends "!"; the setter does nothing.
#define SELF_READING_GETTER                                                                                    \
    "push \"o\", 0; initobject; setvariable; function (v) { }; "                                                 \
    "function () { push \"this\"; getvariable; push \"p\"; getmember; push \"!\"; add2; return }; "             \
    "push \"p\", 3, \"o\"; getvariable; push \"addProperty\"; callmethod; pop; "                                  \
    "push \"o\"; getvariable; push \"p\", 5; setmember; push \"o\"; getvariable; push \"p\"; getmember; trace"

// Rows are independent, so their order is free. Macro rows rely on adjacent literals being joined:
// no comma may follow LR_OBJECTS or SUPER_IN_GETTER, or the row gets one initializer too many. The
// longest trace to follow is super_call_home_steps_once. C's who calls super.who(), which runs F's
// who; there super() traces F() and super.who() runs F's who again. That inner run finds no
// further who and gives undefined, to which it adds "F"; the outer run adds another "F" and C's
// adds "C", hence undefinedFFC.
const RuleCase kRules[] = {
    // ToString asks toString only, and takes its result only when it is a string; Add2
    // converts an object whose valueOf gives an object that way too.
    {"to_string_takes_only_a_string_result", 8,
     "push \"o\", \"toString\"; function () { push 2; return }; push 1; initobject; setvariable; "
     "push \"\", \"o\"; getvariable; add2; trace; push \"o\"; getvariable; push \"x\"; stringadd; trace; "
     "push \"s\", \"toString\"; function () { push \"yes\"; return }; push 1; initobject; setvariable; "
     "push \"s\"; getvariable; push \"!\"; stringadd; trace",
     "[type Object]\n[type Object]x\nyes!\n"},
    // Add2: an object whose valueOf gives an object stays one; two of them add as NaN.
    {"add2_of_objects_without_primitives_is_nan", 6,
     "push 1, 2, 2; initarray; push 3, 1; initarray; add2; typeof; trace; push 0; initobject; push \"s\"; add2; trace",
     "number\n[object Object]s\n"},
    // == asks valueOf alone: toString does not make an object equal a string.
    {"equals2_ignores_to_string", 6,
     "push \"o\", \"toString\"; function () { push \"A\"; return }; push 1; initobject; setvariable; "
     "push \"o\"; getvariable; push \"A\"; equals2; trace",
     "false\n"},
    // String.prototype.valueOf on another object gives that object's string.
    {"string_value_of_on_other_objects", 6,
     "push \"b\", false, 1, \"Boolean\"; newobject; setvariable; "
     "push \"b\"; getvariable; push \"vo\", \"String\"; getvariable; push \"prototype\"; getmember; push \"valueOf\"; getmember; setmember; "
     "push 0, \"b\"; getvariable; push \"vo\"; callmethod; push \"false\"; strictequals; trace",
     "true\n"},
    // parseInt reads a String object by its own value, not through toString.
    {"parse_int_reads_string_objects_by_value", 6,
     "push \"String\"; getvariable; push \"prototype\"; getmember; push \"toString\"; function () { push \"x\"; return }; setmember; "
     "push \"10\", 1, \"String\"; newobject; push 1, \"parseInt\"; callfunction; trace",
     "10\n"},
    {"object_prototype_methods_cannot_be_deleted", 8,
     "push \"Object\"; getvariable; push \"prototype\"; getmember; push \"toString\"; delete; trace",
     "false\n"},
    // A script method called on a primitive sees a new wrapper object as this.
    {"script_method_on_a_primitive_runs_on_a_wrapper", 6,
     "push \"String\"; getvariable; push \"prototype\"; getmember; push \"me\"; "
     "function () { push \"this\"; getvariable; typeof; return }; setmember; "
     "push 0, \"abc\", \"me\"; callmethod; trace; push 0, \"abc\", \"toUpperCase\"; callmethod; trace",
     "object\nABC\n"},
    // Comparisons: left operand first, valueOf only; an operand that stays an object is false.
    {"less2_converts_left_first", 8, LR_OBJECTS "push \"L\"; getvariable; push \"R\"; getvariable; less2; trace",
     "L\nR\ntrue\n"},
    {"less2_object_operand_is_false", 8, "push 0; initobject; push 0; less2; trace; push 0, 0; initobject; less2; trace",
     "false\nfalse\n"},
    {"less2_left_object_skips_right", 8, LR_OBJECTS "push 0; initobject; push \"R\"; getvariable; less2; trace", "false\n"},
    {"less2_clip_is_nan", 8, "push \"this\"; getvariable; push 0; less2; trace; push \"a\", \"this\"; getvariable; less2; trace",
     "undefined\nundefined\n"},
    {"swf4_add_converts_left_first", 4, LR_OBJECTS "push \"L\"; getvariable; push \"R\"; getvariable; add; trace", "L\nR\n3\n"},
    {"swf4_less_converts_left_first", 4, LR_OBJECTS "push \"L\"; getvariable; push \"R\"; getvariable; less; trace", "L\nR\n1\n"},
    {"swf4_equals_converts_right_first", 4, LR_OBJECTS "push \"L\"; getvariable; push \"R\"; getvariable; equals; trace",
     "R\nL\n0\n"},
    // `this` of calls
    {"call_with_null_this_runs_on_global", 8,
     "function f() { push \"this\"; getvariable; push \"_global\"; getvariable; strictequals; return }; "
     "push null, 1, \"f\"; getvariable; push \"call\"; callmethod; trace; "
     "push undefined, 1, \"f\"; getvariable; push \"apply\"; callmethod; trace",
     "true\ntrue\n"},
    {"function_found_on_with_object_runs_as_its_method", 8,
     "push \"o\", \"v\", 7, \"m\"; function () { push \"this\"; getvariable; push \"v\"; getmember; return }; push 2; initobject; setvariable; "
     "push \"o\"; getvariable; with { push 0, \"m\"; callfunction; trace }",
     "7\n"},
    {"local_function_runs_on_the_activation", 8,
     "function outer() { push \"x\", 3; definelocal; function inner() { push \"this\"; getvariable; push \"x\"; getmember; return }; "
     "push 0, \"inner\"; callfunction; return }; push 0, \"outer\"; callfunction; trace",
     "3\n"},
    // super inside a getter found on a prototype looks above that prototype.
    {"super_in_inherited_getter", 8, SUPER_IN_GETTER "push \"o\"; getvariable; push \"p\"; getmember; trace", "base-proto\n"},
    {"super_proto_is_above_home", 8,
     "function Base() { }; push \"Base\"; getvariable; push \"prototype\"; getmember; push \"m\"; "
     "function () { push \"super\"; getvariable; push \"__proto__\"; getmember; typeof; return }; setmember; "
     "push \"o\", 0, \"Base\"; newobject; setvariable; push 0, \"o\"; getvariable; push \"m\"; callmethod; trace",
     "undefined\n"},
    // super above an own method starts two prototypes up; it converts through the toString it finds.
    {"super_of_an_own_method_converts_with_the_method_above", 8,
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"f\"; function () { push \"super\"; getvariable; return }; setmember; "
     "push 0, \"o\"; getvariable; push \"f\"; callmethod; trace; "
     "push \"o\"; getvariable; push \"__proto__\", 0; initobject; setmember; push 0, \"o\"; getvariable; push \"f\"; callmethod; trace",
     "[type Object]\n[object Object]\n"},
    {"suppress_this_wins_over_preload", 8,
     "function2 f() regs=2 flags=0x3 { push r1; typeof; trace }; function2 g() regs=2 flags=0x1 { push r1; typeof; trace }; "
     "push 0, \"f\"; callfunction; pop; push 0, \"g\"; callfunction; pop",
     "undefined\nmovieclip\n"},
    {"function_leaves_what_it_pushed_below_its_result", 6,
     "function f() { push \"a\", \"b\" }; push 0, \"f\"; callfunction; pop; add2; trace", "ab\n"},
    // Built-ins
    {"boolean_without_argument_is_undefined", 8, "push 0, \"Boolean\"; callfunction; trace; push 1, 1, \"Boolean\"; callfunction; trace",
     "undefined\ntrue\n"},
    {"new_on_a_native_method_has_no_prototype", 8,
     "push 0; push \"Math\"; getvariable; push \"cos\"; newmethod; push \"__proto__\"; getmember; typeof; trace", "undefined\n"},
    {"object_prototype_is_read_only", 8,
     "push \"Object\"; getvariable; push \"prototype\", 6; setmember; push \"Object\"; getvariable; push \"prototype\"; getmember; typeof; trace",
     "object\n"},
    {"asnative_object_methods", 8,
     "push 5, 101, 2, \"ASnative\"; callfunction; push \"Object\"; getvariable; push \"prototype\"; getmember; "
     "push \"hasOwnProperty\"; getmember; strictequals; trace; push 3, 200, 2, \"ASnative\"; callfunction; push \"Math\"; getvariable; "
     "push \"sin\"; getmember; strictequals; trace",
     "true\ntrue\n"},
    {"new_function_is_an_object_on_function_prototype", 8,
     "push \"o\", 0, \"Function\"; newobject; setvariable; push \"o\"; getvariable; typeof; trace; "
     "push \"o\"; getvariable; push \"apply\"; getmember; push \"Function\"; getvariable; push \"prototype\"; getmember; "
     "push \"apply\"; getmember; strictequals; trace",
     "object\ntrue\n"},
    {"functions_own_a_hidden_constructor", 8,
     "function f() { }; push \"constructor\", 1, \"f\"; getvariable; push \"hasOwnProperty\"; callmethod; trace; "
     "push \"f\"; getvariable; push \"constructor\"; getmember; push \"Function\"; getvariable; strictequals; trace",
     "true\ntrue\n"},
    {"error_called_as_a_function_is_undefined", 8, "push \"x\", 1, \"Error\"; callfunction; typeof; trace", "undefined\n"},
    {"error_to_string_keeps_the_message_value", 8,
     "push 5, 1, \"Error\"; newobject; store 1; pop; push 0, r1, \"toString\"; callmethod; typeof; trace; "
     "push r1, \"Error\"; getvariable; instanceof; trace",
     "number\ntrue\n"},
    // Names that older movies do not see, and case folding before SWF 7.
    {"function_class_hidden_in_swf5", 5, "push \"Function\"; getvariable; typeof; trace", "undefined\n"},
    {"function_class_seen_in_swf6", 6, "push \"Function\"; getvariable; typeof; trace", "function\n"},
    {"flash_package_hidden_before_swf8", 7, "push \"flash\"; getvariable; typeof; trace", "undefined\n"},
    {"flash_package_seen_in_swf8", 8, "push \"flash\"; getvariable; typeof; trace", "object\n"},
    {"latin1_letters_fold", 6, "push \"\xC3\x84x\", 1; setvariable; push \"\xC3\xA4X\"; getvariable; trace", "1\n"},
    {"cyrillic_letters_fold", 6, "push \"\xD3\xA4\", 2; setvariable; push \"\xD3\xA5\"; getvariable; trace", "2\n"},
    {"digraph_title_case_folds", 6, "push \"\xC7\xB1\", 3; setvariable; push \"\xC7\xB2\"; getvariable; trace; push \"\xC7\xB3\"; getvariable; trace",
     "3\n3\n"},
    {"later_unicode_letters_do_not_fold", 6, "push \"\xC8\xBA\", 4; setvariable; push \"\xE2\xB1\xA5\"; getvariable; trace", "undefined\n"},
    {"no_folding_from_swf7", 7, "push \"\xC3\x84\", 1; setvariable; push \"\xC3\xA4\"; getvariable; trace", "undefined\n"},
    {"root_and_level_names_fold_in_swf6", 6, "push \"_ROOT\"; getvariable; trace; push \"_LEVEL0\"; getvariable; trace",
     "_level0\n_level0\n"},
    {"root_and_level_names_exact_in_swf7", 7, "push \"_ROOT\"; getvariable; trace; push \"_LEVEL0\"; getvariable; trace",
     "undefined\nundefined\n"},
    // Paths
    {"dots_after_a_slash_belong_to_names", 8,
     "push 1, \"a\", 2, \"createEmptyMovieClip\"; callfunction; pop; push 1, \"b\", 2, \"a\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop; "
     "push \"a.b:v\", 5; setvariable; push \"a/b:v\"; getvariable; trace; push \"/a.b:v\"; getvariable; trace; push \"a//b:v\"; getvariable; trace",
     "5\nundefined\nundefined\n"},
    {"function_called_by_path_runs_on_the_path_object", 8,
     "push 1, \"a\", 2, \"createEmptyMovieClip\"; callfunction; pop; "
     "push \"a\"; getvariable; push \"f\"; function () { push \"this\"; getvariable; push \"_name\"; getmember; return }; setmember; "
     "push 0, \"_root.a.f\"; callfunction; trace; push 0, \"/a:f\"; callfunction; trace",
     "a\na\n"},
    {"set_target_of_a_clip_finds_it_again_by_path", 8,
     "push \"a\", 6, \"c\", 2, \"createEmptyMovieClip\"; callfunction; setvariable; push \"a\"; getvariable; push \"x\", \"first\"; setmember; "
     "push \"b\", 7, \"c\", 2, \"createEmptyMovieClip\"; callfunction; setvariable; push \"b\"; getvariable; push \"x\", \"second\"; setmember; "
     "push \"b\"; getvariable; settarget2; push \"x\"; getvariable; trace; settarget \"\"",
     "first\n"},
    // An unknown tellTarget leaves no clip for properties of "" (timeline actions of SWF 6
    // movies go to the root); _target is still read from the block's own clip.
    {"unknown_set_target_has_no_properties", 6,
     "push 1, \"a\", 2, \"createEmptyMovieClip\"; callfunction; pop; settarget \"a\"; settarget \"...:nope\"; push \"\", 11; getproperty; trace; "
     "push \"_target\"; getvariable; trace; settarget \"\"; push \"\", 11; getproperty; trace",
     "undefined\n/\n/\n"},
    {"removed_target_clip_hands_variables_to_the_base_clip", 8,
     "push 1, \"a\", 2, \"createEmptyMovieClip\"; callfunction; pop; push \"v\", \"root\"; setvariable; settarget \"a\"; "
     "push \"v\", \"clip\"; setvariable; push \"v\"; getvariable; trace; push \"/a\"; removesprite; push \"v\"; getvariable; trace; settarget \"\"",
     "clip\nroot\n"},
    {"level_names_read_their_leading_digits", 8,
     "push \"_level0junk\"; getvariable; trace; push \"_levelx\"; getvariable; trace", "_level0\nundefined\n"},
    {"trailing_dot_names_nothing", 8,
     "push 1, \"a\", 2, \"createEmptyMovieClip\"; callfunction; pop; push \"a.\"; getvariable; trace; push \"a\"; getvariable; trace",
     "undefined\n_level0.a\n"},
    {"removed_clip_reference_finds_its_name_before_a_rename", 8,
     "push \"r\", 1, \"c\", 2, \"createEmptyMovieClip\"; callfunction; setvariable; push \"r\"; getvariable; push \"_name\", \"d\"; setmember; "
     "push \"r\"; getvariable; trace; push 0, \"r\"; getvariable; push \"removeMovieClip\"; callmethod; pop; "
     "push 2, \"c\", 2, \"createEmptyMovieClip\"; callfunction; pop; push \"r\"; getvariable; trace",
     "_level0.d\n_level0.c\n"},
    {"swf4_paths_have_no_dots", 4, "push \"v\", 3; setvariable; push \"/:v\"; getvariable; trace; push \"_root.v\"; getvariable; trace",
     "3\nundefined\n"},
    {"swf4_clip_names_read_as_undefined", 4,
     "push 1, \"mc\", 2, \"createEmptyMovieClip\"; callfunction; pop; push \"mc\"; getvariable; typeof; trace; push \"mc\", 13; getproperty; trace",
     "undefined\nmc\n"},
    // Conversions
    {"clips_have_no_primitive_value", 8,
     "push \"MovieClip\"; getvariable; push \"prototype\"; getmember; push \"valueOf\"; function () { push 5; return }; setmember; "
     "push \"this\"; getvariable; push 1; add2; trace; push \"at \", \"this\"; getvariable; add2; trace; "
     "push \"this\"; getvariable; push \"_level0\"; equals2; trace",
     "NaN\nat _level0\nfalse\n"},
    {"to_string_asks_only_to_string", 8,
     "push \"o\", \"valueOf\"; function () { push \"valueOf called\"; trace; push 1; return }; push \"toString\", undefined, 2; initobject; setvariable; "
     "push \"o\"; getvariable; trace",
     "[type Object]\n"},
    {"swf5_object_without_value_of_adds_as_undefined", 5,
     "push \"o\", \"valueOf\", undefined, \"toString\"; function () { push \"str\"; return }; push 2; initobject; setvariable; "
     "push \"[\", \"o\"; getvariable; add2; push \"]\"; add2; trace",
     "[]\n"},
    {"date_adds_as_a_string_from_swf6", 6,
     "push \"d\", 0, 1, \"Date\"; newobject; setvariable; push \"d\"; getvariable; push \"toString\"; function () { push \"D\"; return }; setmember; "
     "push \"d\"; getvariable; push 1; add2; trace",
     "D1\n"},
    {"conversions_do_not_ask_resolve", 8,
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"__proto__\"; delete; pop; "
     "push \"o\"; getvariable; push \"__resolve\"; function (n) { push \"r\"; trace; push 1; return }; setmember; "
     "push \"o\"; getvariable; push 1; add2; trace; push \"o\"; getvariable; trace; push \"o\"; getvariable; push \"foo\"; getmember; trace",
     "NaN\n[type Object]\nr\n1\n"},
    {"resolve_skips_primitives_but_stops_at_objects", 8,
     "push \"p\", \"__resolve\"; function (n) { push \"R\"; return }; push 1; initobject; setvariable; "
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"__proto__\", \"p\"; getvariable; setmember; "
     "push \"o\"; getvariable; push \"__resolve\", 42; setmember; push \"o\"; getvariable; push \"x\"; getmember; trace; "
     "push \"o\"; getvariable; push \"__resolve\", 0; initobject; setmember; push \"o\"; getvariable; push \"x\"; getmember; trace",
     "R\nundefined\n"},
    {"throwing_to_string_getter_throws_after_the_action", 8,
     "push \"o\", 0; initobject; setvariable; "
     "push null; function () { push \"boom\"; throw }; push \"toString\", 3; push \"o\"; getvariable; push \"addProperty\"; callmethod; pop; "
     "try e { push \"o\"; getvariable; trace; push \"not reached\"; trace } catch { push \"e\"; getvariable; trace }",
     "[type Object]\nboom\n"},
    {"array_pop_takes_the_value_under_a_getter", 8,
     "push \"a\", 3, 2, 1, 3; initarray; setvariable; "
     "push null; function () { push 10; return }; push 2, 3; push \"a\"; getvariable; push \"addProperty\"; callmethod; pop; "
     "push \"a\"; getvariable; push 2; getmember; trace; push 0, \"a\"; getvariable; push \"pop\"; callmethod; trace",
     "10\n3\n"},
    // Boxed primitives and with
    {"with_boxes_a_string", 8, "push \"STRING\"; with { push \"length\"; getvariable; trace }", "6\n"},
    {"string_object_length_is_own_hidden_and_fixed", 8,
     "push \"s\", \"blah\", 1, \"String\"; newobject; setvariable; push \"length\", 1, \"s\"; getvariable; push \"hasOwnProperty\"; callmethod; trace; "
     "push \"s\"; getvariable; push \"length\", \"hmm\"; setmember; push \"s\"; getvariable; push \"length\"; delete; pop; "
     "push \"s\"; getvariable; push \"length\"; getmember; trace",
     "true\nhmm\n"},
    // ASSetPropFlags converts its flags before a name list given as an object.
    {"set_prop_flags_name_list_from_to_string", 8,
     "push \"o\", \"a\", 1, \"b\", 2, 2; initobject; setvariable; "
     "push \"n\", \"toString\"; function () { push \"names\"; trace; push \"a,b\"; return }; push 1; initobject; setvariable; "
     "push \"f\", \"valueOf\"; function () { push \"flags\"; trace; push 1; return }; push 1; initobject; setvariable; "
     "push \"f\"; getvariable; push \"n\"; getvariable; push \"o\"; getvariable; push 3, \"ASSetPropFlags\"; callfunction; pop; "
     "push \"a\", 1, \"o\"; getvariable; push \"isPropertyEnumerable\"; callmethod; trace",
     "flags\nnames\nfalse\n"},
    // delete
    {"delete_path_splits_at_the_last_separator", 8,
     "push \"o\", \"c\", \"f\", 1, 1; initobject; push 1; initobject; setvariable; push \"o:c.f\"; delete2; trace; "
     "push \"o\"; getvariable; push \"c\"; getmember; push \"f\"; getmember; trace",
     "true\nundefined\n"},
    {"declared_locals_cannot_be_deleted", 8,
     "function f() { push \"e\", \"hello\"; definelocal; push \"e\"; delete2; trace; push \"e\"; getvariable; return }; push 0, \"f\"; callfunction; trace",
     "false\nhello\n"},
    {"delete_with_only_a_name_before_swf7", 6, "push \"v\", 5; setvariable; push \"v\"; delete; trace; push \"v\"; getvariable; trace",
     "true\nundefined\n"},
    {"delete_with_only_a_name_from_swf7", 7, "push \"v\", 5; setvariable; push \"v\"; delete; trace; push \"v\"; getvariable; trace",
     "false\n5\n"},
    {"delete_through_a_primitive_warns", 8,
     "push \"o\", \"t\", \"str\", 1; initobject; setvariable; push \"o.t.y\"; delete2; trace",
     "Parameters of primitive types are no longer coerced into the required type - Object.\nfalse\n"},
    // for..in end marker: Enumerate pushes undefined below the names.
    {"enumerate_end_marker_is_undefined", 8,
     "push \"o\", \"k\", 1, 1; initobject; setvariable; push \"o\"; enumerate; pop; push undefined; strictequals; trace",
     "true\n"},
    // hasOwnProperty: version-hidden properties count, a clip's children do not.
    {"has_own_property_sees_version_hidden_properties", 6,
     "push \"transform\", 1, \"MovieClip\"; getvariable; push \"prototype\"; getmember; push \"hasOwnProperty\"; callmethod; trace; "
     "push \"MovieClip\"; getvariable; push \"prototype\"; getmember; push \"transform\"; getmember; trace",
     "true\nundefined\n"},
    {"has_own_property_skips_child_clips", 8,
     "push 1, \"kid\", 2, \"createEmptyMovieClip\"; callfunction; pop; push \"v\", 1; setvariable; "
     "push \"kid\", 1, \"this\"; getvariable; push \"hasOwnProperty\"; callmethod; trace; "
     "push \"v\", 1, \"this\"; getvariable; push \"hasOwnProperty\"; callmethod; trace",
     "false\ntrue\n"},
    // flash.* made visible to a SWF 6 movie holds both geom and filters.
    {"flash_package_unhidden_in_swf6_has_geom_and_filters", 6,
     "push 5248, 0, \"flash\", \"_global\"; getvariable; push 4, \"ASSetPropFlags\"; callfunction; pop; "
     "push \"flash\"; getvariable; push \"geom\"; getmember; push \"Transform\"; getmember; typeof; trace; "
     "push \"flash\"; getvariable; push \"filters\"; getmember; push \"BlurFilter\"; getmember; typeof; trace",
     "function\nfunction\n"},
    // Watchers
    {"watcher_sees_inherited_old_value", 8,
     "function C() { }; push \"C\"; getvariable; push \"prototype\"; getmember; push \"v\", \"old\"; setmember; "
     "push \"o\", 0, \"C\"; newobject; setvariable; "
     "push null; function (n, was, now) { push \"was\"; getvariable; trace; push \"now\"; getvariable; return }; push \"v\", 3; "
     "push \"o\"; getvariable; push \"watch\"; callmethod; pop; push \"o\"; getvariable; push \"v\", \"new\"; setmember; "
     "push \"o\"; getvariable; push \"v\"; getmember; trace",
     "old\nnew\n"},
    {"getter_reading_itself_gets_the_slot_before_swf7", 6, SELF_READING_GETTER, "5!\n"},
    {"add_property_runs_the_watcher_which_sees_the_slot", 8,
     "push \"o\", 0; initobject; setvariable; "
     "push null; function (n, was, now) { push \"was\"; getvariable; trace; push \"now\"; getvariable; return }; push \"p\", 2; "
     "push \"o\"; getvariable; push \"watch\"; callmethod; pop; push \"o\"; getvariable; push \"p\", 1; setmember; "
     "push null; function () { push \"g\"; return }; push \"p\", 3, \"o\"; getvariable; push \"addProperty\"; callmethod; pop; "
     "push \"p\", 1, \"o\"; getvariable; push \"unwatch\"; callmethod; trace",
     "undefined\n1\nfalse\n"},
    {"throwing_watcher_leaves_undefined", 8,
     "push \"o\", \"v\", 1, 1; initobject; setvariable; "
     "push null; function () { push \"no\"; throw }; push \"v\", 3; push \"o\"; getvariable; push \"watch\"; callmethod; pop; "
     "try e { push \"o\"; getvariable; push \"v\", 2; setmember } catch { push \"e\"; getvariable; trace }; "
     "push \"o\"; getvariable; push \"v\"; getmember; trace",
     "no\nundefined\n"},
    // A primitive used as an object: its __proto__ is its class's prototype, and a replaced
    // _global.String makes the wrapper (its constructor runs on each use).
    {"primitive_proto_is_the_class_prototype", 6,
     "push \"a\", 1; setvariable; push \"valueOf\", 1, \"a\"; getvariable; push \"__proto__\"; getmember; "
     "push \"hasOwnProperty\"; callmethod; trace; push \"s\"; push \"__proto__\"; getmember; "
     "push \"String\"; getvariable; push \"prototype\"; getmember; strictequals; trace",
     "true\ntrue\n"},
    {"replaced_global_string_makes_the_wrappers", 7,
     "push \"_global\"; getvariable; push \"String\"; function () { push \"made\"; trace; "
     "push \"this\"; getvariable; push \"id\", \"w\"; setmember }; setmember; "
     "push \"abc\"; push \"id\"; getmember; trace; push \"abc\"; push \"length\"; getmember; trace; "
     "push 0, \"abc\"; push \"charAt\"; callmethod; trace",
     "made\nw\n3\nmade\nundefined\n"},
    // __proto__ may hold a number: a constructor's primitive prototype becomes it, and the
    // object then inherits nothing (no valueOf: it equals undefined).
    {"primitive_prototype_is_kept_as_proto", 6,
     "function C() { }; push \"C\"; getvariable; push \"prototype\", 8; setmember; "
     "push \"c\", 0, \"C\"; newobject; setvariable; push \"c\"; getvariable; push \"__proto__\"; getmember; trace; "
     "push \"String\"; getvariable; push \"prototype\", 8; setmember; "
     "push \"s\", \"hi\", 1, \"String\"; newobject; setvariable; push \"s\"; getvariable; push undefined; equals2; trace; "
     "push \"t\", \"hi\", 1, \"Object\"; newobject; setvariable; push \"t\"; getvariable; push \"__proto__\"; getmember; trace; "
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"__proto__\", \"x\"; setmember; "
     "push \"o\"; getvariable; push \"__proto__\"; getmember; typeof; trace; push \"o\"; getvariable; push \"__proto__\"; delete; trace; "
     "push \"o\"; getvariable; push \"__proto__\"; getmember; trace",
     "8\ntrue\n8\nstring\ntrue\nundefined\n"},
    // An own property hidden from the movie's version is replaced by an assignment: the
    // setter it hides higher up the chain does not run.
    {"assignment_replaces_a_version_hidden_own_property", 7,
     "push \"b\", 0; initobject; setvariable; "
     "function () { push \"set\"; trace }; function () { push \"g\"; return }; "
     "push \"m\", 3, \"b\"; getvariable; push \"addProperty\"; callmethod; pop; "
     "push \"a\", \"m\", 1, 1; initobject; setvariable; push \"a\"; getvariable; push \"__proto__\", \"b\"; getvariable; setmember; "
     "push 4096, \"m\", \"a\"; getvariable; push 3, \"ASSetPropFlags\"; callfunction; pop; "
     "push \"a\"; getvariable; push \"m\"; getmember; trace; "
     "push \"a\"; getvariable; push \"m\", 2; setmember; push \"a\"; getvariable; push \"m\"; getmember; trace",
     "g\n2\n"},
    // super.who() found several levels up runs with its home one step above the lookup's
    // start: there super() reaches A.prototype.__constructor__ (F) and super.who() finds
    // F.prototype.who once more.
    {"super_call_home_steps_once", 7,
     "function F() { push \"F()\"; trace }; function A() { }; function B() { }; function C() { }; "
     "push \"A\"; getvariable; push \"prototype\"; getmember; push \"__constructor__\", \"F\"; getvariable; setmember; "
     "push \"A\"; getvariable; push \"prototype\"; getmember; push \"__proto__\", \"F\"; getvariable; push \"prototype\"; getmember; setmember; "
     "push \"B\"; getvariable; push \"prototype\"; getmember; push \"__proto__\", \"A\"; getvariable; push \"prototype\"; getmember; setmember; "
     "push \"C\"; getvariable; push \"prototype\"; getmember; push \"__proto__\", \"B\"; getvariable; push \"prototype\"; getmember; setmember; "
     "push \"F\"; getvariable; push \"prototype\"; getmember; push \"who\"; "
     "function () { push 0, \"super\"; callfunction; pop; push 0, \"super\"; getvariable; push \"who\"; callmethod; push \"F\"; add2; return }; setmember; "
     "push \"C\"; getvariable; push \"prototype\"; getmember; push \"who\"; "
     "function () { push 0, \"super\"; getvariable; push \"who\"; callmethod; push \"C\"; add2; return }; setmember; "
     "push \"o\", 0, \"C\"; newobject; setvariable; push 0, \"o\"; getvariable; push \"who\"; callmethod; trace",
     "F()\nundefinedFFC\n"},
    // instanceof meets an interface through its prototype: a constructor given the
    // interface's prototype matches too.
    {"instanceof_matches_an_interface_by_its_prototype", 7,
     "push \"A\", 0; initobject; setvariable; push \"A\"; getvariable; push \"prototype\", 0; initobject; setmember; "
     "push \"B\", 0; initobject; setvariable; push \"B\"; getvariable; push \"prototype\", 0; initobject; setmember; "
     "push \"A\"; getvariable; push 1, \"B\"; getvariable; implementsop; "
     "push \"ob\", 0; initobject; setvariable; push \"ob\"; getvariable; push \"__proto__\", \"B\"; getvariable; push \"prototype\"; getmember; setmember; "
     "push \"C\", 0; initobject; setvariable; push \"ob\"; getvariable; push \"C\"; getvariable; instanceof; trace; "
     "push \"C\"; getvariable; push \"prototype\", \"A\"; getvariable; push \"prototype\"; getmember; setmember; "
     "push \"ob\"; getvariable; push \"C\"; getvariable; instanceof; trace",
     "false\ntrue\n"},
    // A NaN equals only the same stored NaN: a variable read twice, _global.NaN and
    // Number.NaN; each computation makes a new one.
    {"nan_equals_only_the_same_stored_nan", 8,
     "push \"x\", \"NaN\"; getvariable; setvariable; push \"y\", \"abc\", 0; multiply; setvariable; "
     "push \"x\"; getvariable; push \"NaN\"; getvariable; equals2; trace; "
     "push \"y\"; getvariable; push \"y\"; getvariable; equals2; trace; "
     "push \"y\"; getvariable; push \"NaN\"; getvariable; equals2; trace; "
     "push \"z\", \"y\"; getvariable; push 1; add2; setvariable; push \"z\"; getvariable; push \"y\"; getvariable; equals2; trace; "
     "push \"n\", \"x\"; getvariable; push 1, \"Number\"; newobject; push 1, \"Number\"; callfunction; setvariable; "
     "push \"n\"; getvariable; push \"x\"; getvariable; strictequals; trace; "
     "push \"NaN\"; getvariable; push \"Number\"; getvariable; push \"NaN\"; getmember; strictequals; trace",
     "true\ntrue\nfalse\nfalse\nfalse\ntrue\n"},
    {"nan_constant_equals_itself_in_swf5", 5,
     "push \"NaN\"; getvariable; push \"NaN\"; getvariable; equals2; trace; push 0, 0; divide; push 0, 0; divide; equals2; trace",
     "true\nfalse\n"},
    // String comparison: the empty string is less than no string.
    {"empty_string_is_less_than_none", 8,
     "push \"\", \"0\"; less2; trace; push \"a\", \"b\"; less2; trace; push \"0\", \"\"; less2; trace",
     "false\ntrue\nfalse\n"},
    // A display object equals an object whose valueOf gives that display object; other
    // distinct objects stay unequal whatever their values.
    {"clip_equals_an_object_whose_value_is_the_clip", 8,
     "push \"o\", 0; initobject; setvariable; push \"o\"; getvariable; push \"valueOf\"; "
     "function () { push \"_root\"; getvariable; return }; setmember; "
     "push \"_root\"; getvariable; push \"o\"; getvariable; equals2; trace; "
     "push \"o\"; getvariable; push \"_root\"; getvariable; equals2; trace; "
     "push 1, 1, \"Number\"; newobject; push 1, 1, \"Number\"; newobject; equals2; trace",
     "true\ntrue\nfalse\n"},
    // SWF 5 functions inherit nothing (their __proto__ has the SWF 6 flag) until
    // ASSetPropFlags clears that flag; without valueOf they are undefined (0 as numbers).
    {"swf5_functions_inherit_nothing_until_the_flag_is_cleared", 5,
     "function f() { }; push \"f\"; getvariable; push \"__proto__\"; getmember; typeof; trace; "
     "push \"f\"; getvariable; push \"toString\"; getmember; typeof; trace; "
     "push \"f\"; getvariable; tonumber; trace; "
     "push 128, 0, null, \"f\"; getvariable; push 4, \"ASSetPropFlags\"; callfunction; pop; "
     "push \"f\"; getvariable; push \"__proto__\"; getmember; typeof; trace; "
     "push \"f\"; getvariable; push \"toString\"; getmember; typeof; trace",
     "undefined\nundefined\n0\nobject\nfunction\n"},
    // SWF 5 compares two distinct objects by what valueOf gives: boxes by their values,
    // functions as undefined, arrays (valueOf gives the array) by identity.
    {"swf5_objects_compare_by_value_of", 5,
     "push 1, 1, \"Number\"; newobject; push 1, 1, \"Number\"; newobject; equals2; trace; "
     "function a() { }; function b() { }; push \"a\"; getvariable; push \"b\"; getvariable; equals2; trace; "
     "push 1, 1; initarray; push 1, 1; initarray; equals2; trace",
     "true\ntrue\nfalse\n"},
    {"swf6_objects_compare_by_identity", 6,
     "push 1, 1, \"Number\"; newobject; push 1, 1, \"Number\"; newobject; equals2; trace; "
     "function a() { }; function b() { }; push \"a\"; getvariable; push \"b\"; getvariable; equals2; trace",
     "false\nfalse\n"},
    // __constructor__ is hidden from SWF 5 movies.
    {"constructor_link_is_a_swf6_name", 5,
     "function C() { }; push \"c\", 0, \"C\"; newobject; setvariable; "
     "push \"c\"; getvariable; push \"__constructor__\"; getmember; typeof; trace",
     "undefined\n"},
    {"constructor_link_seen_from_swf6", 6,
     "function C() { }; push \"c\", 0, \"C\"; newobject; setvariable; "
     "push \"c\"; getvariable; push \"__constructor__\"; getmember; typeof; trace",
     "function\n"},
};

// From SWF 7 on an accessor re-enters itself up to 65 levels before the slot is read.
TEST(AccessorNesting, GetterReentersUpToTheLimitFromSwf7) {
    // The assignment of 5 reaches the slot under the accessor although the setter's body is empty,
    // and that 5 is what the innermost read returns. Each getter level then appends one "!" on the
    // way out: 65 levels give "5" followed by 65 marks, 66 characters before the newline. The same
    // snippet in the version 6 row stops after one level and gives "5!". The count is spelled out
    // with std::string(65, '!'), which yields a std::string and not a literal, so this case stands
    // outside the table, whose trace field is a const char*.
    EXPECT_EQ(runSnippet(SELF_READING_GETTER, 7), "5" + std::string(65, '!') + "\n");
}

// Pins how long operands live when a block leaves them behind: they belong to the VM, not to the
// block, so a later entry in the same tick can use them, and endTick throws them away. The two
// halves differ only in the endTick call between the push and the trace. runSnippet cannot express
// this, because it builds a new VM for each call and so starts with nothing left over from the
// previous snippet.
TEST(OperandStack, SharedWithinATickDroppedAfterIt) {
    // One Rig serves all the steps, since the operand stack under test lives in its VM. Rig::run
    // empties the host's trace lines before it runs a block but does not reset the VM, so the
    // strings compared below hold the output of a single entry while the stack carries over from
    // one entry to the next. The default limits are enough here, as no step comes near a budget.
    avm1test::Rig r(8);
    // Ends with the value still on the stack, as nothing in the block consumes it. The returned
    // text is ignored because the block traces nothing; its only effect is the operand it leaves
    // for the next entry.
    r.run("push 5");
    // This block pushes nothing itself, so the 5 it prints can only have come from the block
    // before. Trace also takes the value off the stack, which leaves it empty again for the second
    // half of the test.
    EXPECT_EQ(r.run("trace"), "5\n");
    // A different number from the first half keeps the possible failures apart. If the last trace
    // printed 6, endTick would have kept the operand; if it printed 5, the earlier trace would not
    // have removed its own. With the same number in both halves these two mistakes would look
    // alike.
    r.run("push 6");
    // Has to stand between the push and the trace, because it is the only thing that separates
    // this half from the first one. Without it the next block would print 6, just as the earlier
    // one printed 5. A host that drives the VM therefore decides with this call when leftover
    // operands disappear; the end of an action block alone does not clear them.
    r.vm.endTick();
    // Also shows what an empty stack does: trace still runs and prints one line, with undefined
    // standing in for the missing operand, instead of ending the block or printing nothing. An
    // empty result here would mean that the block had stopped before its trace took effect, which
    // is a different fault from a leftover 6.
    EXPECT_EQ(r.run("trace"), "undefined\n");
}

// Connects the table with the suite: without it TraceMatches would have no parameters and none of
// the rows would run. The array's length is deduced and ValuesIn takes all of it, so a new row
// needs no change here. The lambda names each test after its row; by default GoogleTest would use
// the row's index, and inserting a rule in the middle would then rename all the tests after it and
// break saved filters. Language is only a prefix that tells this set of rows from another that
// might be registered for the same suite.
INSTANTIATE_TEST_SUITE_P(Language, Rules, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

}  // namespace
