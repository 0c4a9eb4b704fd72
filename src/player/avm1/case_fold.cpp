// Case folding of identifiers for movies before SWF 7. The reference player folds letters
// beyond ASCII too (Latin, Greek, Cyrillic, Armenian, fullwidth ...), by a fixed table of
// its time: letters added to Unicode later (U+023A, U+03F7, ...) do not fold. Our own table,
// so that every platform folds alike (no locale, no C library).
#include "avm1/case_fold.h"

namespace avm1 {

namespace {

// Pairs where the upper-case letter sits at the even (or odd) code point and the lower-case
// letter right after it.
struct PairRange { std::uint16_t first, last; bool upperEven; };
constexpr PairRange kPairs[] = {
    {0x0100, 0x012F, true}, {0x0132, 0x0137, true}, {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
    {0x0179, 0x017E, false}, {0x0182, 0x0185, true}, {0x0187, 0x0188, false}, {0x018B, 0x018C, false},
    {0x0191, 0x0192, false}, {0x0198, 0x0199, true}, {0x01A0, 0x01A5, true}, {0x01A7, 0x01A8, false},
    {0x01AC, 0x01AD, true}, {0x01AF, 0x01B0, false}, {0x01B3, 0x01B6, false}, {0x01B8, 0x01B9, true},
    {0x01BC, 0x01BD, true}, {0x01CD, 0x01DC, false}, {0x01DE, 0x01EF, true}, {0x01F4, 0x01F5, true},
    {0x01F8, 0x021F, true}, {0x0222, 0x0233, true}, {0x03DA, 0x03EF, true}, {0x0460, 0x0481, true},
    {0x048C, 0x04BF, true}, {0x04C1, 0x04C4, false}, {0x04C7, 0x04C8, false}, {0x04CB, 0x04CC, false},
    {0x04D0, 0x04F5, true}, {0x04F8, 0x04F9, true}, {0x1E00, 0x1E95, true}, {0x1EA0, 0x1EF9, true},
};

// Ranges that move by a fixed offset.
struct ShiftRange { std::uint16_t first, last; std::int16_t delta; };
constexpr ShiftRange kShifts[] = {
    {0x00C0, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, {0x0388, 0x038A, 37}, {0x038E, 0x038F, 63},
    {0x0391, 0x03A1, 32}, {0x03A3, 0x03AB, 32}, {0x0400, 0x040F, 80}, {0x0410, 0x042F, 32},
    {0x0531, 0x0556, 48}, {0x1F08, 0x1F0F, -8}, {0x1F18, 0x1F1D, -8}, {0x1F28, 0x1F2F, -8},
    {0x1F38, 0x1F3F, -8}, {0x1F48, 0x1F4D, -8}, {0x1F68, 0x1F6F, -8}, {0x1F88, 0x1F8F, -8},
    {0x1F98, 0x1F9F, -8}, {0x1FA8, 0x1FAF, -8}, {0x1FB8, 0x1FB9, -8}, {0x1FBA, 0x1FBB, -74},
    {0x1FC8, 0x1FCB, -86}, {0x1FD8, 0x1FD9, -8}, {0x1FDA, 0x1FDB, -100}, {0x1FE8, 0x1FE9, -8},
    {0x1FEA, 0x1FEB, -112}, {0x1FF8, 0x1FF9, -128}, {0x1FFA, 0x1FFB, -126}, {0x2160, 0x216F, 16},
    {0x24B6, 0x24CF, 26}, {0xFF21, 0xFF3A, 32},
};

// Single letters.
struct Single { std::uint16_t from, to; };
constexpr Single kSingles[] = {
    {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0189, 0x0256}, {0x018A, 0x0257},
    {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0193, 0x0260}, {0x0194, 0x0263},
    {0x0196, 0x0269}, {0x0197, 0x0268}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275},
    {0x01A6, 0x0280}, {0x01A9, 0x0283}, {0x01AE, 0x0288}, {0x01B1, 0x028A}, {0x01B2, 0x028B},
    {0x01B7, 0x0292}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x01C7, 0x01C9}, {0x01C8, 0x01C9},
    {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x01F6, 0x0195},
    {0x01F7, 0x01BF}, {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x1F59, 0x1F51}, {0x1F5B, 0x1F53},
    {0x1F5D, 0x1F55}, {0x1F5F, 0x1F57}, {0x1FBC, 0x1FB3}, {0x1FCC, 0x1FC3}, {0x1FEC, 0x1FE5},
    {0x1FFC, 0x1FF3},
};

// Decodes one UTF-8 sequence at s[i]; malformed bytes stand for themselves.
std::uint32_t decode(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0xC0) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

std::uint32_t foldCase(std::uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    if (cp > 0xFFFF) return cp;
    for (const auto& r : kShifts)
        if (cp >= r.first && cp <= r.last) return static_cast<std::uint32_t>(static_cast<int>(cp) + r.delta);
    for (const auto& r : kPairs)
        if (cp >= r.first && cp <= r.last) {
            bool even = (cp & 1) == 0;
            return even == r.upperEven ? cp + 1 : cp;
        }
    for (const auto& s : kSingles)
        if (cp == s.from) return s.to;
    return cp;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {
            if (foldCase(x) != foldCase(y)) return false;
            ++i, ++j;
            continue;
        }
        if (foldCase(decode(a, i)) != foldCase(decode(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

std::uint32_t foldHash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c < 0x80 ? (++i, static_cast<std::uint32_t>(c)) : decode(s, i);
        h ^= foldCase(cp);
        h *= 16777619u;
    }
    return h;
}

}  // namespace avm1
