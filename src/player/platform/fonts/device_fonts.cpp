/*
 * Sorts a font name into Sans, Serif or Mono by searching its lowercase form for known fragments.
 * The groups are tried in order and the first hit decides, so moving a test can change the family.
 */
#include "platform/fonts/device_fonts.h"

#include <cctype>

namespace flash::platform {

namespace {
std::string lower(const std::string& s) {
    std::string out;
    for (char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
}  // namespace

FontFamily familyFor(const std::string& name) {
    std::string n = lower(name);
    if (n == "_sans") return FontFamily::Sans;
    if (n == "_serif") return FontFamily::Serif;
    if (n == "_typewriter") return FontFamily::Mono;
    // Tested before the sans group, so "DejaVu Sans Mono" becomes Mono.
    if (contains(n, "courier") || contains(n, "mono") || contains(n, "consol") || contains(n, "lucida console"))
        return FontFamily::Mono;
    // "serif" also occurs in sans names: "MS Sans Serif" enters here and leaves as Sans through
    // the inner check.
    if (contains(n, "times") || contains(n, "georgia") || contains(n, "serif") || contains(n, "garamond") ||
        contains(n, "palatino") || contains(n, "book"))
        return n.find("sans") != std::string::npos ? FontFamily::Sans : FontFamily::Serif;
    if (contains(n, "arial") || contains(n, "verdana") || contains(n, "helvetica") || contains(n, "tahoma") ||
        contains(n, "sans") || contains(n, "trebuchet") || contains(n, "calibri") || contains(n, "segoe") ||
        contains(n, "noto") || contains(n, "dejavu") || contains(n, "lucida"))
        return FontFamily::Sans;
    return FontFamily::Serif;
}

}  // namespace flash::platform
