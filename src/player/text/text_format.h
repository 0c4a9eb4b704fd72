// A text format: the character and paragraph properties of a span of text, each one optional
// (unset means "not given" in a partial format, or "mixed" in the format of a range).
// Sizes and margins are in pixels, as scripts see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flash::text {

enum class Align : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

struct TextFormat {
    // Character properties.
    std::optional<std::string> font;
    std::optional<double> size;
    std::optional<uint32_t> color;  // 0xRRGGBB
    std::optional<bool> bold, italic, underline;
    std::optional<std::string> url, target;
    std::optional<double> letterSpacing;
    std::optional<bool> kerning;
    // Paragraph properties (the layout takes them from a paragraph's first character).
    std::optional<Align> align;
    std::optional<double> leftMargin, rightMargin, indent, blockIndent, leading;
    std::optional<bool> bullet;
    std::optional<std::vector<double>> tabStops;

    // The format of a new text field: every property set.
    static TextFormat defaults();
    // Sets every property that o sets.
    void merge(const TextFormat& o);
    // Keeps the properties that o has with the same value; the rest become unset.
    void intersect(const TextFormat& o);
    bool operator==(const TextFormat& o) const;
    bool operator!=(const TextFormat& o) const { return !(*this == o); }

    // Resolved values (defaults where unset), clamped to what layout can handle.
    double sizePx() const;
    double leadingPx() const;
};

}  // namespace flash::text
