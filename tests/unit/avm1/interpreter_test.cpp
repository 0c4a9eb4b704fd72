// The interpreter: stack actions, variables and scopes, functions, control flow, exceptions.
#include <gtest/gtest.h>

#include "run_helpers.h"

using avm1test::runSnippet;

// One row of the table below: a program in the test assembler's text form, the movie version to
// run it as, and the complete trace output it must give. The version belongs to the row because
// several rules change with it; "[" joined with undefined gives "[" in SWF 6 but "[undefined" in
// SWF 7.
struct SnippetCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int version;
    const char* source;
    const char* trace;  // lines joined with '\n', ending in '\n'
};

// Needs no members, because everything a case uses comes from its parameter.
class Snippets : public ::testing::TestWithParam<SnippetCase> {};

// Runs once for each row of kCases. Output is compared as a whole, so an extra or missing line
// fails as surely as a wrong one.
TEST_P(Snippets, TraceMatches) {
    const auto& c = GetParam();
    // The source is printed on failure, since the row's name alone does not show which
    // instructions ran.
    EXPECT_EQ(runSnippet(c.source, c.version), c.trace) << c.source;
}

// Operands are pushed in order and the last one is on top. For calls the name is on top, then the
// argument count, then the first argument, so "push 3, 4, 2, add" calls add(4, 3). The same holds
// for createEmptyMovieClip, where "mc" is the name and 1 the depth. initobject takes a count and
// that many pairs, leaving a variable name pushed earlier for setvariable. store keeps its value
// on the stack, hence the pop after it. Shift results are signed 32-bit numbers: 1 shifted by 31
// gives -2147483648, and only SWF 9 makes an unsigned shift of -1 print 4294967295.
static const SnippetCase kCases[] = {
    // Arithmetic and conversions
    {"add2_numbers", 8, "push 1, 2; add2; trace", "3\n"},
    {"add2_concat", 8, "push \"a\", 1; add2; trace", "a1\n"},
    {"swf4_divide_by_zero", 4, "push 1, 0; divide; trace", "#ERROR#\n"},
    {"swf5_divide_by_zero", 5, "push 1, 0; divide; trace", "Infinity\n"},
    {"swf4_bool_results_are_numbers", 4, "push 1, 2; less; trace", "1\n"},
    {"modulo", 8, "push 7, 3; modulo; trace; push -7, 3; modulo; trace", "1\n-1\n"},
    {"bit_ops", 8, "push 6, 3; bitand; trace; push 6, 3; bitor; trace; push 1, 31; bitlshift; trace; push -1, 28; biturshift; trace",
     "2\n7\n-2147483648\n15\n"},
    {"urshift_signed_before_swf9", 8, "push -1, 0; biturshift; trace", "-1\n"},
    {"urshift_unsigned_from_swf9", 9, "push -1, 0; biturshift; trace", "4294967295\n"},
    {"undefined_to_string_swf6", 6, "push \"[\", undefined; add2; trace", "[\n"},
    {"undefined_to_string_swf7", 7, "push \"[\", undefined; add2; trace", "[undefined\n"},
    {"undefined_to_number_swf6", 6, "push undefined; tonumber; trace", "0\n"},
    {"undefined_to_number_swf7", 7, "push undefined; tonumber; trace", "NaN\n"},
    {"trace_undefined_prints_word", 6, "push undefined; trace", "undefined\n"},
    {"less2_nan_is_undefined", 8, "push 1, nan; less2; trace", "undefined\n"},
    {"equals2_loose", 8, "push \"1\", 1; equals2; trace; push null, undefined; equals2; trace; push 0, null; equals2; trace",
     "true\ntrue\nfalse\n"},
    {"strict_equals", 8, "push \"1\", 1; strictequals; trace", "false\n"},
    {"string_ops", 8, "push \"hello\"; stringlength; trace; push \"hello\", 2, 3; stringextract; trace", "5\nell\n"},
    {"chr_ord", 8, "push 65; asciitochar; trace; push \"A\"; chartoascii; trace", "A\n65\n"},
    {"typeof", 8, "push 1; typeof; trace; push \"s\"; typeof; trace; push null; typeof; trace; push \"this\"; getvariable; typeof; trace",
     "number\nstring\nnull\nmovieclip\n"},
    // Variables, case sensitivity and scopes
    {"set_get_variable", 8, "push \"x\", 5; setvariable; push \"x\"; getvariable; trace", "5\n"},
    {"case_insensitive_before_7", 6, "push \"Foo\", 1; setvariable; push \"foo\"; getvariable; trace", "1\n"},
    {"case_sensitive_from_7", 7, "push \"Foo\", 1; setvariable; push \"foo\"; getvariable; trace", "undefined\n"},
    {"slash_path_variable", 8, "push \"v\", 3; setvariable; push \"/:v\"; getvariable; trace; push \"_root.v\"; getvariable; trace",
     "3\n3\n"},
    {"this_is_the_timeline", 8, "push \"this\"; getvariable; trace", "_level0\n"},
    {"registers", 8, "push 42; store 1; pop; push r1; trace", "42\n"},
    {"with_scope", 8,
     "push \"o\", \"a\", 1, 1; initobject; setvariable; push \"o\"; getvariable; with { push \"a\"; getvariable; trace; push \"a\", 2; setvariable }; "
     "push \"o\"; getvariable; push \"a\"; getmember; trace",
     "1\n2\n"},
    // Functions
    {"define_and_call", 8, "function add(a, b) { push \"a\"; getvariable; push \"b\"; getvariable; add2; return }; push 3, 4, 2, \"add\"; callfunction; trace",
     "7\n"},
    {"function_locals_do_not_leak", 8,
     "function f() { push \"loc\", 1; definelocal; push \"glob\", 2; setvariable }; push 0, \"f\"; callfunction; pop; "
     "push \"loc\"; getvariable; trace; push \"glob\"; getvariable; trace",
     "undefined\n2\n"},
    {"closure_keeps_scope", 8,
     "function mk() { push \"n\", 10; definelocal; function () { push \"n\"; getvariable; return }; return }; "
     "push 0, \"mk\"; callfunction; store 1; pop; push 0, r1, undefined; callmethod; trace",
     "10\n"},
    {"arguments_object", 8, "function f() { push \"arguments\"; getvariable; push \"length\"; getmember; return }; push 1, 2, 3, 3, \"f\"; callfunction; trace",
     "3\n"},
    {"function2_registers_and_preload", 8,
     "function2 f(r2:x) regs=3 flags=0x2 { push r2, r2; multiply; return }; push 5, 1, \"f\"; callfunction; trace", "25\n"},
    {"method_this", 8,
     "push \"o\", \"v\", 7, 1; initobject; setvariable; push \"o\"; getvariable; push \"m\"; function () { push \"this\"; getvariable; push \"v\"; getmember; return }; setmember; "
     "push 0, \"o\"; getvariable; push \"m\"; callmethod; trace",
     "7\n"},
    {"new_object_prototype_chain", 8,
     "function C() { push \"this\"; getvariable; push \"x\", 1; setmember }; "
     "push \"C\"; getvariable; push \"prototype\"; getmember; push \"y\", 2; setmember; "
     "push \"o\", 0, \"C\"; newobject; setvariable; push \"o\"; getvariable; push \"x\"; getmember; trace; push \"o\"; getvariable; push \"y\"; getmember; trace; "
     "push \"o\"; getvariable; push \"C\"; getvariable; instanceof; trace",
     "1\n2\ntrue\n"},
    {"extends_and_super", 8,
     "function A() { push \"this\"; getvariable; push \"a\", 1; setmember }; "
     "function B() { push 0, \"super\"; callfunction; pop; push \"this\"; getvariable; push \"b\", 2; setmember }; "
     "push \"B\"; getvariable; push \"A\"; getvariable; extends; "
     "push \"o\", 0, \"B\"; newobject; setvariable; push \"o\"; getvariable; push \"a\"; getmember; trace; push \"o\"; getvariable; push \"A\"; getvariable; instanceof; trace",
     "1\ntrue\n"},
    // Control flow
    {"loop_with_jumps", 8, "push 0; store 1; pop; top: push r1, 3; less2; not; if done; push r1; trace; push r1; increment; store 1; pop; jump top; done:",
     "0\n1\n2\n"},
    {"for_in_order_newest_first", 8,
     "push \"o\"; push 0; initobject; setvariable; push \"o\"; getvariable; push \"a\", 1; setmember; push \"o\"; getvariable; push \"b\", 2; setmember; "
     "push \"o\"; getvariable; enumerate2; next: store 0; push null; equals2; if end; push r0; trace; jump next; end:",
     "b\na\n"},
    {"jump_out_of_block_ends_it", 8, "push 1; trace; bytes 0x99 0x02 0x00 0x00 0x10; push 2; trace", "1\n"},
    // Exceptions
    {"try_catch", 7, "try e { push \"boom\"; throw } catch { push \"e\"; getvariable; trace }; push \"after\"; trace", "boom\nafter\n"},
    {"try_finally_runs", 7, "try e { push \"t\"; trace } catch { push \"c\"; trace } finally { push \"f\"; trace }", "t\nf\n"},
    {"throw_across_function", 7, "function f() { push \"x\"; throw }; try r1 { push 0, \"f\"; callfunction } catch { push r1; trace }", "x\n"},
    {"uncaught_is_reported", 7, "push \"Oh no!\"; throw; push \"never\"; trace", "Warning: Uncaught exception, Oh no!\n"},
    // Display objects through the host
    {"create_clip_and_properties", 8,
     "push 1, \"mc\", 2, \"createEmptyMovieClip\"; callfunction; pop; push \"mc\"; getvariable; push \"_x\", 15; setmember; "
     "push \"mc\", 0; getproperty; trace; push \"mc\"; getvariable; trace; push \"mc\", 11; getproperty; trace",
     "15\n_level0.mc\n/mc\n"},
    {"tell_target", 8,
     "push 1, \"mc\", 2, \"createEmptyMovieClip\"; callfunction; pop; settarget \"mc\"; push \"v\", 9; setvariable; settarget \"\"; push \"mc.v\"; getvariable; trace",
     "9\n"},
};

// The generator replaces gtest's running number by the row's name, so a case can be selected as
// Interpreter/Snippets.TraceMatches/add2_numbers and keeps that name when rows are inserted above
// it. Two rows with the same name would be rejected by gtest.
INSTANTIATE_TEST_SUITE_P(Interpreter, Snippets, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SnippetCase>& i) { return std::string(i.param.name); });

// The operand stack belongs to the timeline and not to a single block of actions: what one block
// leaves behind, the next one can pop.
TEST(Interpreter, StackIsSharedBetweenBlocksOfTheSameTimeline) {
    // One rig for both runs is essential here, as the value has to survive from the first to the
    // second.
    avm1test::Rig r(8);
    // Pushes without consuming, so this block ends with one value on the stack and traces nothing.
    r.run("push \"left over\"");
    // trace has no operand of its own and can only print what the earlier block left. run returns
    // the output of this run.
    EXPECT_EQ(r.run("trace"), "left over\n");
}

// Follows one register through a call in both directions. The block puts 3 into r3; the function,
// which declares two registers, traces that 3 and stores 9; the block then traces 9. If the
// function had an r3 of its own, the last line would still be 3. If out-of-range registers were
// simply ignored, the function could not print 3 either.
TEST(Interpreter, RegistersBeyondAFunctionsCountAreTheBlocksOwn) {
    // A DefineFunction2 with 2 registers sees r3 of the block that called it.
    EXPECT_EQ(runSnippet("push 3; store 3; pop; function2 f() regs=2 flags=0 { push r3; trace; push 9; store 3 }; "
                         "push 0, \"f\"; callfunction; pop; push r3; trace"),
              "3\n9\n");
}
