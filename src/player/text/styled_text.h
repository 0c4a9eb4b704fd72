// The contents of a text field: UTF-16 text where every character carries a complete format.
// Paragraphs end at '\r' (the field's own newline; '\n' is stored as given).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text_format.h"

namespace flash::text {

class StyledText {
public:
    // Longest text a field holds; longer text is cut, so that layout stays bounded.
    static constexpr size_t kMaxLength = size_t(1) << 20;
    // Distinct formats kept; later new formats reuse the last one.
    static constexpr size_t kMaxFormats = 4096;

    StyledText();

    const std::u16string& text() const { return text_; }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // The complete format of character i (i < size()).
    const TextFormat& formatAt(size_t i) const { return formats_[fmt_[i]]; }
    // Properties shared by every character of [begin, end); an empty range gives the format
    // of the character at begin (or the last one).
    TextFormat formatOf(size_t begin, size_t end) const;

    // Replaces [begin, end) by s, whose characters take `format` (complete).
    void replace(size_t begin, size_t end, std::u16string_view s, const TextFormat& format);
    void append(std::u16string_view s, const TextFormat& format) { replace(size(), size(), s, format); }
    void clear() { text_.clear(); fmt_.clear(); }
    // Merges a partial format into every character of [begin, end).
    void applyFormat(size_t begin, size_t end, const TextFormat& partial);

    // Runs of equal format: calls f(begin, end, format) in text order.
    template <class F>
    void forEachRun(size_t begin, size_t end, F&& f) const {
        size_t i = begin;
        while (i < end && i < size()) {
            size_t j = i + 1;
            while (j < end && j < size() && fmt_[j] == fmt_[i]) ++j;
            f(i, j, formats_[fmt_[i]]);
            i = j;
        }
    }

private:
    uint32_t intern(const TextFormat& f);

    std::u16string text_;
    std::vector<uint32_t> fmt_;        // format index per character
    std::vector<TextFormat> formats_;  // [0] is the default format
};

}  // namespace flash::text
