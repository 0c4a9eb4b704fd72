// Reading the screensaver's command line: words, the switch letter and the handle argument.
//
// Portable so that its rules are unit-tested natively as well as under Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scr {

// Splits a whole command line (program name first, as GetCommandLineA gives it) into its words.
// Blanks and control characters (codes 1 to 32) separate words; a stretch in double quotes stays
// in one word and loses its quotes; an empty "" between words is skipped. Splitting stops at the
// first word that comes out empty (an unmatched quote at the very end).
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments: the words after the program name.
std::vector<std::string> ArgumentsOf(std::string_view line);

// The second character of the first argument, upper-cased when it is one of a to z; 0 when the
// argument has no second character.
char SwitchLetter(const std::string& first_argument);

enum class Action { kSettingsDialog, kPlayer, kPasswordChange, kNothing };

Action ActionFor(const std::vector<std::string>& arguments);

// The handle argument: a signed 32-bit integer with optional leading spaces and sign, decimal or
// hexadecimal after "$", "x" or "0x" (x in either case), nothing after the digits. Hexadecimal
// takes up to 32 bits and wraps into the signed range, as window handles are written. 0 for
// anything else, an out-of-range number included.
std::int32_t ParseHandleArgument(const std::string& text);

}  // namespace scr
