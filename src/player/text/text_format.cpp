/*
 * Supplies the default format and the operations that combine, compare and bound formats whose
 * properties may each be unset. Merging lays a partial format over another, while intersecting
 * keeps only what two formats agree on. StyledText builds on both, and on equality to share table
 * entries, so a property left out of one of these lists would be lost or ignored there.
 */
#include "text/text_format.h"

#include <algorithm>
#include <cmath>

namespace flash::text {

TextFormat TextFormat::defaults() {
    TextFormat f;
    f.font = "Times New Roman";
    f.size = 12;
    f.color = 0;
    f.bold = f.italic = f.underline = false;
    f.url = "";
    f.target = "";
    f.letterSpacing = 0;
    f.kerning = false;
    f.align = Align::Left;
    f.leftMargin = f.rightMargin = f.indent = f.blockIndent = f.leading = 0;
    f.bullet = false;
    // An empty list counts as set, unlike an unset one; layout then falls back to its regular tab
    // spacing.
    f.tabStops = std::vector<double>{};
    return f;
}

namespace {
template <class T>
void take(std::optional<T>& a, const std::optional<T>& b) {
    if (b) a = b;
}
template <class T>
void keepEqual(std::optional<T>& a, const std::optional<T>& b) {
    // A property once reset stays unset, so intersecting sizes 12, 14 and 12 in turn leaves no
    // size.
    if (a && (!b || !(*a == *b))) a.reset();
}
}  // namespace

void TextFormat::merge(const TextFormat& o) {
    take(font, o.font);
    take(size, o.size);
    take(color, o.color);
    take(bold, o.bold);
    take(italic, o.italic);
    take(underline, o.underline);
    take(url, o.url);
    take(target, o.target);
    take(letterSpacing, o.letterSpacing);
    take(kerning, o.kerning);
    take(align, o.align);
    take(leftMargin, o.leftMargin);
    take(rightMargin, o.rightMargin);
    take(indent, o.indent);
    take(blockIndent, o.blockIndent);
    take(leading, o.leading);
    take(bullet, o.bullet);
    take(tabStops, o.tabStops);
}

void TextFormat::intersect(const TextFormat& o) {
    keepEqual(font, o.font);
    keepEqual(size, o.size);
    keepEqual(color, o.color);
    keepEqual(bold, o.bold);
    keepEqual(italic, o.italic);
    keepEqual(underline, o.underline);
    keepEqual(url, o.url);
    keepEqual(target, o.target);
    keepEqual(letterSpacing, o.letterSpacing);
    keepEqual(kerning, o.kerning);
    keepEqual(align, o.align);
    keepEqual(leftMargin, o.leftMargin);
    keepEqual(rightMargin, o.rightMargin);
    keepEqual(indent, o.indent);
    keepEqual(blockIndent, o.blockIndent);
    keepEqual(leading, o.leading);
    keepEqual(bullet, o.bullet);
    keepEqual(tabStops, o.tabStops);
}

// Two unset properties compare equal, but unset differs from a set zero or false.
bool TextFormat::operator==(const TextFormat& o) const {
    return font == o.font && size == o.size && color == o.color && bold == o.bold && italic == o.italic &&
           underline == o.underline && url == o.url && target == o.target && letterSpacing == o.letterSpacing &&
           kerning == o.kerning && align == o.align && leftMargin == o.leftMargin && rightMargin == o.rightMargin &&
           indent == o.indent && blockIndent == o.blockIndent && leading == o.leading && bullet == o.bullet &&
           tabStops == o.tabStops;
}

double TextFormat::sizePx() const {
    double s = size.value_or(12);
    // The negated test also catches NaN, for which every ordered comparison is false; -3 and NaN
    // both give 0.
    if (!(s >= 0)) s = 0;
    return std::min(s, 2000.0);
}

double TextFormat::leadingPx() const {
    double l = leading.value_or(0);
    // Only NaN differs from itself, and clamp would let it through. Negative leading is kept, down
    // to -2000.
    if (!(l == l)) l = 0;
    return std::clamp(l, -2000.0, 2000.0);
}

}  // namespace flash::text
