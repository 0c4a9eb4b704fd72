/*
 * Stores text as characters plus a parallel list of format indices, so fmt_ must stay as long as
 * text_. Formats live in a table that only grows, which keeps earlier indices valid through later
 * edits. Edits look up or add the format first, then write its index; reads follow the index back.
 */
#include "text/styled_text.h"

#include <algorithm>

namespace flash::text {

StyledText::StyledText() { formats_.push_back(TextFormat::defaults()); }

uint32_t StyledText::intern(const TextFormat& f) {
    // The newest formats are the likeliest to match again.
    for (size_t i = formats_.size(); i-- > 0;)
        if (formats_[i] == f) return static_cast<uint32_t>(i);
    if (formats_.size() >= kMaxFormats) return static_cast<uint32_t>(formats_.size() - 1);
    formats_.push_back(f);
    return static_cast<uint32_t>(formats_.size() - 1);
}

TextFormat StyledText::formatOf(size_t begin, size_t end) const {
    if (text_.empty()) return formats_[0];
    begin = std::min(begin, size() - 1);
    // An empty range still reads one character: (5, 5) in a three-character text becomes (2, 3).
    end = std::clamp(end, begin + 1, size());
    TextFormat out = formats_[fmt_[begin]];
    uint32_t last = fmt_[begin];
    for (size_t i = begin + 1; i < end; ++i) {
        if (fmt_[i] == last) continue;
        last = fmt_[i];
        out.intersect(formats_[last]);
    }
    return out;
}

void StyledText::replace(size_t begin, size_t end, std::u16string_view s, const TextFormat& format) {
    begin = std::min(begin, size());
    end = std::clamp(end, begin, size());
    // Replaced characters free their own room: swapping 10 characters in a full text admits 10 new
    // ones.
    size_t room = kMaxLength - std::min(kMaxLength, size() - (end - begin));
    if (s.size() > room) s = s.substr(0, room);
    uint32_t f = intern(format);
    text_.replace(begin, end - begin, s.data(), s.size());
    fmt_.erase(fmt_.begin() + static_cast<std::ptrdiff_t>(begin), fmt_.begin() + static_cast<std::ptrdiff_t>(end));
    fmt_.insert(fmt_.begin() + static_cast<std::ptrdiff_t>(begin), s.size(), f);
}

void StyledText::applyFormat(size_t begin, size_t end, const TextFormat& partial) {
    end = std::min(end, size());
    // UINT32_MAX is no table index, so the first character always triggers a merge.
    uint32_t lastFrom = UINT32_MAX, lastTo = 0;
    for (size_t i = begin; i < end; ++i) {
        if (fmt_[i] != lastFrom) {
            lastFrom = fmt_[i];
            // Merging works on a copy because other characters may share the table entry.
            TextFormat merged = formats_[lastFrom];
            merged.merge(partial);
            lastTo = intern(merged);
        }
        fmt_[i] = lastTo;
    }
}

}  // namespace flash::text
