// The HTML subset of text fields: <p align>, <br>, <b>, <i>, <u>, <font face size color
// letterspacing kerning>, <a href target>, <li>, <textformat leftmargin rightmargin indent
// blockindent leading tabstops>, <span> and the character entities. Unknown tags are skipped
// with their content kept, as the reference player does.
#pragma once

#include <string>
#include <string_view>

#include "text/styled_text.h"
#include "text/text_format.h"

namespace flash::text {

struct HtmlOptions {
    bool multiline = true;       // paragraphs and <br> break lines only in multiline fields
    bool condenseWhite = false;  // runs of white space become one space, newlines vanish
    // Movies before version 8: text between tags made only of white space is dropped, and
    // <font> reads no letterspacing or kerning.
    bool legacy = false;
};

// Parses html into out (replacing its contents); base is the format the text starts with.
void parseHtml(std::u16string_view html, const TextFormat& base, const HtmlOptions& options, StyledText& out);

// The htmlText of styled text. swf8: newer players add LETTERSPACING and KERNING to <FONT>.
std::u16string toHtml(const StyledText& text, bool swf8);

}  // namespace flash::text
