// Case-insensitive comparison of identifiers, as movies before SWF 7 compare them.
#pragma once

#include <cstdint>
#include <string_view>

namespace avm1 {

// The lower-case form of a code point (itself when it has none).
std::uint32_t foldCase(std::uint32_t cp);
// UTF-8 strings equal after folding every letter.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// A hash that agrees with equalsIgnoreCase.
std::uint32_t foldHash(std::string_view s);

}  // namespace avm1
