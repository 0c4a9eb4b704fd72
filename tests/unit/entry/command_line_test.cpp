/*
 * Table-driven checks of the steps from a raw command line to a decision: ArgumentsOf cuts the
 * line into words and drops the program name, ActionFor picks an action from such words, and
 * ParseHandleArgument turns text into a signed 32-bit number. Each step gets its own literal
 * inputs, so no test relies on another's result or on running order.
 */
#include "scr/command_line.h"

#include <gtest/gtest.h>

namespace scr {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Words arguments;
};

class CommandLineSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplitTest, ArgumentsAfterTheProgramName) {
  EXPECT_EQ(ArgumentsOf(GetParam().line), GetParam().arguments) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineSplitTest,
    testing::Values(
        SplitCase{"flashscr.scr", {}},
        SplitCase{"\"C:\\Program Files\\x.scr\"", {}},
        SplitCase{"\"C:\\Program Files\\x.scr\" /s", {"/s"}},
        SplitCase{"x.scr   /c:1234", {"/c:1234"}},
        SplitCase{"x.scr /c 1234", {"/c", "1234"}},
        SplitCase{"x.scr\t/p\x01" "99", {"/p", "99"}},   // control characters separate words
        SplitCase{"x.scr \"/a\" \"12 34\"", {"/a", "12 34"}},
        SplitCase{"x.scr a\"b c\"d", {"ab cd"}},           // quotes inside a word
        SplitCase{"x.scr \"\" /s", {"/s"}},                // an empty pair between words is skipped
        SplitCase{"x.scr \"\" \"\" /s x", {"/s", "x"}},
        SplitCase{"x.scr /s \"", {"/s"}},                  // a lone quote at the end is no word
        SplitCase{"x.scr C:\\dir\\\" /s", {"C:\\dir\\ /s"}},  // backslashes are plain characters
        SplitCase{"x.scr a\"\"b", {"ab"}},                 // a doubled quote inside a word vanishes
        SplitCase{"x.scr \xe9/s", {"\xe9/s"}}));           // bytes above 127 are not blanks

struct ActionCase {
  Words arguments;
  Action action;
};

class SwitchActionTest : public testing::TestWithParam<ActionCase> {};

TEST_P(SwitchActionTest, SwitchLetterSelectsTheAction) {
  // The empty list is a valid case, so the message must not index its first word.
  EXPECT_EQ(ActionFor(GetParam().arguments), GetParam().action)
      << (GetParam().arguments.empty() ? "(none)" : GetParam().arguments[0]);
}

// The second character of the first word decides: "/sx" and "xs" both yield S. No words at all
// select the settings dialog, while a word too short to have a second character selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchActionTest,
    testing::Values(ActionCase{{}, Action::kSettingsDialog},
                    ActionCase{{"/s"}, Action::kPlayer},
                    ActionCase{{"/S"}, Action::kPlayer},
                    ActionCase{{"-s"}, Action::kPlayer},
                    ActionCase{{"/sx", "more"}, Action::kPlayer},
                    ActionCase{{"xs"}, Action::kPlayer},  // the first character is not looked at
                    ActionCase{{"/c"}, Action::kSettingsDialog},
                    ActionCase{{"/c:1234"}, Action::kSettingsDialog},
                    ActionCase{{"/C", "1234"}, Action::kSettingsDialog},
                    ActionCase{{"/a", "1234"}, Action::kPasswordChange},
                    ActionCase{{"/A"}, Action::kPasswordChange},
                    ActionCase{{"/p", "1234"}, Action::kNothing},
                    ActionCase{{"s"}, Action::kNothing},
                    ActionCase{{"/"}, Action::kNothing},
                    ActionCase{{"/\xe0"}, Action::kNothing},   // accented letters are not upper-cased
                    ActionCase{{"/\xf3"}, Action::kNothing},
                    ActionCase{{"/x"}, Action::kNothing}));

TEST(SwitchLetter, UpperCasesOnlyPlainLetters) {
  EXPECT_EQ(SwitchLetter("/q"), 'Q');
  EXPECT_EQ(SwitchLetter("/Q"), 'Q');
  EXPECT_EQ(SwitchLetter("/1"), '1');
  EXPECT_EQ(SwitchLetter("/\xe9"), '\xe9');
  // With no second character the result is 0, which matches no switch letter.
  EXPECT_EQ(SwitchLetter("/"), 0);
  EXPECT_EQ(SwitchLetter(""), 0);
}

struct HandleCase {
  const char* text;
  std::int32_t handle;
};

class HandleArgumentTest : public testing::TestWithParam<HandleCase> {};

TEST_P(HandleArgumentTest, ReadsASigned32BitNumber) {
  EXPECT_EQ(ParseHandleArgument(GetParam().text), GetParam().handle) << '"' << GetParam().text << '"';
}

// Hexadecimal may fill all 32 bits and is read as a bit pattern, so $FFFFFFFF is -1, while decimal
// must fit the signed range: 2147483648 is one too many and gives 0. Leading spaces are skipped,
// but a tab or a trailing space spoils the number. Malformed text and a real "0" both give 0, so
// the result alone can't tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Texts, HandleArgumentTest,
    testing::Values(HandleCase{"1234", 1234}, HandleCase{"   1234", 1234}, HandleCase{"+7", 7},
                    HandleCase{"-7", -7}, HandleCase{"$1F", 31}, HandleCase{"x1f", 31},
                    HandleCase{"X1F", 31}, HandleCase{"0x1F", 31}, HandleCase{"0X10", 16},
                    HandleCase{"-$10", -16}, HandleCase{"2147483647", 2147483647},
                    HandleCase{"-2147483648", INT32_MIN}, HandleCase{"2147483648", 0},
                    HandleCase{"$FFFFFFFF", -1}, HandleCase{"$100000000", 0},
                    HandleCase{"99999999999999999999", 0}, HandleCase{"", 0}, HandleCase{" ", 0},
                    HandleCase{"12ab", 0}, HandleCase{"1234 ", 0}, HandleCase{"abc", 0},
                    HandleCase{"$", 0}, HandleCase{"0x", 0}, HandleCase{"-", 0},
                    HandleCase{"\t5", 0}, HandleCase{"0", 0}, HandleCase{"007", 7},
                    HandleCase{"$G", 0}));

}  // namespace
}  // namespace scr
