// UTF-8 <-> UTF-16 conversion. Text fields index their text in UTF-16 code units, as
// ActionScript does; the rest of the player passes UTF-8 strings.
#pragma once

#include <string>
#include <string_view>

namespace flash::text {

// Invalid UTF-8 bytes become U+FFFD.
std::u16string fromUtf8(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view s);
// SWF 5 and older movies store text in a code page; their bytes map 1:1 to U+0000..U+00FF.
std::u16string fromLatin1(std::string_view s);

}  // namespace flash::text
