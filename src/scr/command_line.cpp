/*
 * Turns the raw command line into words and the words into an action or a window handle.
 * SplitCommandLine and ArgumentsOf both draw words from NextWord, which moves a shared position
 * along the line until a word comes out empty. ActionFor looks at the first argument only, and
 * ParseHandleArgument answers 0 for text it rejects, so a caller cannot tell that from a real 0.
 */
#include "scr/command_line.h"

namespace scr {
namespace {

bool IsSeparator(char c) {
  // As a signed char, bytes from 0x80 up would be negative and pass for separators.
  const unsigned char u = static_cast<unsigned char>(c);
  return u != 0 && u <= ' ';
}

// Reads one word starting at `pos`; returns false at the end of the line.
bool NextWord(std::string_view line, std::size_t* pos, std::string* word) {
  std::size_t p = *pos;
  for (;;) {
    while (p < line.size() && IsSeparator(line[p])) ++p;
    // Left in place, such a pair would give an empty word and end the splitting early.
    if (p + 1 < line.size() && line[p] == '"' && line[p + 1] == '"') {
      p += 2;  // an empty pair between words is skipped
      continue;
    }
    break;
  }
  word->clear();
  bool quoted = false;
  while (p < line.size() && line[p] != '\0' && (quoted || !IsSeparator(line[p]))) {
    // Quotes may open and close inside a word: a"b c"d is the single word ab cd.
    if (line[p] == '"')
      quoted = !quoted;
    else
      word->push_back(line[p]);
    ++p;
  }
  *pos = p;
  return !word->empty();
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  const std::size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  std::vector<std::string> words;
  std::size_t pos = 0;
  std::string word;
  while (NextWord(line, &pos, &word)) words.push_back(word);
  return words;
}

std::vector<std::string> ArgumentsOf(std::string_view line) {
  // The program name is read by the same rules and then dropped; an empty program name still
  // counts as read.
  std::size_t pos = 0;
  std::string word;
  NextWord(line, &pos, &word);
  std::vector<std::string> args;
  while (NextWord(line, &pos, &word)) args.push_back(word);
  return args;
}

char SwitchLetter(const std::string& first_argument) {
  if (first_argument.size() < 2) return 0;
  // The first character is not checked, so "/s", "-s" and "/Screen" all give S.
  char c = first_argument[1];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

Action ActionFor(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Action::kSettingsDialog;
  switch (SwitchLetter(arguments[0])) {
    case 'A': return Action::kPasswordChange;
    case 'C': return Action::kSettingsDialog;
    case 'S': return Action::kPlayer;
    default: return Action::kNothing;
  }
}

std::int32_t ParseHandleArgument(const std::string& text) {
  std::size_t p = 0;
  while (p < text.size() && text[p] == ' ') ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) {
    negative = text[p] == '-';
    ++p;
  }
  bool hex = false;
  if (p < text.size() && text[p] == '$') {
    hex = true;
    ++p;
  } else if (p < text.size() && (text[p] == 'x' || text[p] == 'X')) {
    hex = true;
    ++p;
  } else if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
    hex = true;
    p += 2;
  }
  if (p >= text.size()) return 0;
  std::uint64_t value = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Tested after every digit, so the next multiplication starts below 2^32 and cannot overflow
    // 64 bits.
    if (value > 0xFFFFFFFFull) return 0;
  }
  if (hex) {
    const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // Negated as unsigned because 80000000 has no positive signed counterpart; it wraps to itself.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
  }
  // The negative side reaches one further: -2147483648 is accepted, while 2147483648 gives 0.
  if (negative) return value > 2147483648ull ? 0 : static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  return value > 2147483647ull ? 0 : static_cast<std::int32_t>(value);
}

}  // namespace scr
