#include "text/layout.h"

#include <algorithm>
#include <cmath>

namespace flash::text {

namespace {

constexpr double kDefaultTabTwips = 32 * 20;  // tab stops every 32 pixels unless the format sets some

struct CharInfo {
    const FontFace* face = nullptr;
    int glyph = -1;
    double size = 0;     // twips per em
    double advance = 0;  // twips, without tabs
    double ascent = 0, descent = 0;
};

struct Paragraph {
    size_t begin, end;  // [begin, end) without the newline
};

bool isBreakSpace(char16_t c) { return c == ' ' || c == 0x3000; }

class Layouter {
public:
    Layouter(const StyledText& t, const LayoutBox& b, FontResolver& f) : text_(t), box_(b), fonts_(f) {}

    TextLayout run() {
        const std::u16string& s = text_.text();
        // Character metrics once per character, looking faces up once per run.
        info_.resize(s.size());
        text_.forEachRun(0, s.size(), [&](size_t b, size_t e, const TextFormat& f) {
            const FontFace* face = fonts_.resolve(f.font.value_or(""), f.bold.value_or(false), f.italic.value_or(false));
            double size = std::floor(f.sizePx() * 20);
            double spacing = std::clamp(f.letterSpacing.value_or(0), -1000.0, 1000.0) * 20;
            bool kern = f.kerning.value_or(false);
            double scale = face && face->unitsPerEm() > 0 ? size / face->unitsPerEm() : 0;
            // Text without a font (an embedded font the movie lacks) takes no room at all.
            double asc = face ? face->ascent() * scale : 0;
            double desc = face ? face->descent() * scale : 0;
            if (face && face->wholePixelExtents()) {
                asc = std::ceil(asc / 20) * 20;
                desc = std::ceil(desc / 20) * 20;
            }
            const bool pixelAligned = face && face->pixelAligned();
            const bool wholePixels = face && !pixelAligned && face->wholePixelAdvances();
            for (size_t i = b; i < e; ++i) {
                CharInfo& ci = info_[i];
                char16_t c = box_.password ? u'*' : s[i];
                ci.face = face;
                ci.size = size;
                ci.ascent = asc;
                ci.descent = desc;
                if (!face || c == '\r' || c == '\n') continue;
                ci.glyph = face->glyphIndex(c);
                if (ci.glyph >= 0) {
                    // Whole twips, as the reference player lays out; whole pixels for fonts
                    // that align their glyphs to pixels.
                    double a = face->advance(ci.glyph) * scale;
                    ci.advance = pixelAligned  ? std::ceil(a / 20) * 20
                                 : wholePixels ? std::floor(a / 20 + 0.5) * 20
                                               : std::floor(a);
                }
                if (!wholePixels || ci.advance + spacing > 0) ci.advance += spacing;
                if (kern && i + 1 < e && !box_.password) ci.advance += face->kerning(c, s[i + 1]) * scale;
            }
        });
        size_t start = 0;
        while (out_.lines.size() < kMaxLines) {
            size_t end = start;
            while (end < s.size() && s[end] != '\r' && s[end] != '\n') ++end;
            paragraph(start, end);
            if (end >= s.size()) break;
            start = end + 1;
            if (start == s.size()) {
                paragraph(start, start);  // a trailing newline starts an empty last line
                break;
            }
        }
        // The last line's leading counts only when it is the only line, as the reference
        // player measures textHeight.
        double height = 0;
        for (const LayoutLine& l : out_.lines) height += l.ascent + l.descent + l.leading;
        if (out_.lines.size() > 1) height -= out_.lines.back().leading;
        // Empty text keeps its line (it has a place and metrics) but measures nothing, so
        // an autosized empty field shrinks to its gutter.
        out_.textHeight = s.empty() ? 0 : height;
        return std::move(out_);
    }

private:
    const TextFormat& formatAt(size_t i) const {
        static const TextFormat kDefaults = TextFormat::defaults();
        if (text_.empty()) return kDefaults;
        return text_.formatAt(std::min(i, text_.size() - 1));
    }

    // Where a tab at x takes the pen: the next stop; past the format's last stop a tab
    // does not move the pen.
    double tabTo(double x, const TextFormat& pf) const {
        if (pf.tabStops && !pf.tabStops->empty()) {
            for (double stop : *pf.tabStops)
                if (stop * 20 > x + 0.5) return stop * 20;
            return x;
        }
        return (std::floor(x / kDefaultTabTwips) + 1) * kDefaultTabTwips;
    }

    void paragraph(size_t pb, size_t pe) {
        const std::u16string& s = text_.text();
        const TextFormat& pf = formatAt(pb);
        const double left = std::clamp(pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0), 0.0, 10000.0) * 20;
        const double right = std::clamp(pf.rightMargin.value_or(0), 0.0, 10000.0) * 20;
        const double indent = std::clamp(pf.indent.value_or(0), -10000.0, 10000.0) * 20;
        const double bulletIndent = pf.bullet.value_or(false) ? std::floor(pf.sizePx() * 20 * 1.5) : 0;
        const double leading = std::floor(pf.leadingPx() * 20);
        const Align align = pf.align.value_or(Align::Left);
        const double boxInner = box_.width - 2 * kGutter - left - right - bulletIndent;
        size_t i = pb;
        bool first = true;
        do {
            // A negative indent never pulls text left of the margin's start.
            double lineIndent = first ? std::max(indent, -left) : 0;
            double avail = boxInner - lineIndent;
            // A line with no room at all is not wrapped: the reference player leaves it whole.
            const bool wrap = box_.wordWrap && avail > 0;
            // Find the end of this line.
            size_t end = i, lastBreak = 0;
            double x = 0;
            while (end < pe) {
                double adv = s[end] == '\t' ? tabTo(x, pf) - x : info_[end].advance;
                if (wrap && end > i && !isBreakSpace(s[end]) && x + adv > avail) {
                    if (lastBreak > i) end = lastBreak;
                    break;
                }
                x += adv;
                ++end;
                if (isBreakSpace(s[end - 1])) lastBreak = end;
            }
            if (end == i && i < pe) ++end;  // every line takes at least one character
            emitLine(i, end, pf, left + bulletIndent + lineIndent, avail, align, leading, end >= pe, first && bulletIndent > 0);
            first = false;
            i = end;
            if (out_.lines.size() >= kMaxLines) return;
        } while (i < pe);
    }

    void emitLine(size_t b, size_t e, const TextFormat& pf, double left, double avail, Align align, double leading,
                  bool lastOfParagraph, bool bullet) {
        const std::u16string& s = text_.text();
        LayoutLine line;
        line.begin = static_cast<uint32_t>(b);
        line.end = static_cast<uint32_t>(e);
        line.leading = leading;
        // Metrics: the tallest font on the line; an empty line has its format's.
        const CharInfo* probe = b < info_.size() ? &info_[b] : nullptr;
        if (b == e) {
            const TextFormat& f = formatAt(b == 0 ? 0 : b - (b >= text_.size() ? 1 : 0));
            const FontFace* face = fonts_.resolve(f.font.value_or(""), f.bold.value_or(false), f.italic.value_or(false));
            double size = std::floor(f.sizePx() * 20);
            double scale = face && face->unitsPerEm() > 0 ? size / face->unitsPerEm() : 0;
            line.ascent = face ? face->ascent() * scale : 0;
            line.descent = face ? face->descent() * scale : 0;
        }
        (void)probe;
        for (size_t k = b; k < e; ++k) {
            line.ascent = std::max(line.ascent, info_[k].ascent);
            line.descent = std::max(line.descent, info_[k].descent);
        }
        // Trailing spaces take no room for alignment.
        size_t visibleEnd = e;
        while (visibleEnd > b && isBreakSpace(s[visibleEnd - 1])) --visibleEnd;
        double width = 0, x = 0;
        std::vector<double> adv(e - b);
        for (size_t k = b; k < e; ++k) {
            adv[k - b] = s[k] == '\t' ? tabTo(x, pf) - x : info_[k].advance;
            x += adv[k - b];
            if (k < visibleEnd) width = x;
        }
        const double fullWidth = x;  // trailing spaces included, as textWidth counts them
        double extra = std::max(0.0, avail - width);
        double offset = 0, spaceExtra = 0;
        if (align == Align::Right) offset = extra;
        else if (align == Align::Center) offset = std::floor(extra / 2);
        else if (align == Align::Justify && !lastOfParagraph && box_.wordWrap) {
            size_t spaces = 0;
            for (size_t k = b; k < visibleEnd; ++k) spaces += isBreakSpace(s[k]);
            if (spaces) spaceExtra = extra / static_cast<double>(spaces);
        }
        line.x = kGutter + left + offset;
        line.width = width + spaceExtra * 0;
        line.top = out_.lines.empty() ? kGutter
                                      : out_.lines.back().top + out_.lines.back().ascent + out_.lines.back().descent +
                                            out_.lines.back().leading;
        // Baselines sit on whole pixels, as the reference player draws text.
        line.baseline = std::round((line.top + line.ascent) / 20) * 20;
        // Runs of one face, size, colour and underline.
        double pen = line.x;
        GlyphRun* run = nullptr;
        if (bullet) {
            const CharInfo& ci = b < info_.size() ? info_[b] : CharInfo{};
            if (ci.face) {
                int g = ci.face->glyphIndex(0x2022);
                if (g >= 0) {
                    GlyphRun r;
                    r.face = ci.face;
                    r.size = ci.size;
                    r.color = formatAt(b).color.value_or(0);
                    r.x0 = line.x - std::floor(pf.sizePx() * 20);
                    r.glyphs.push_back({g, r.x0, 0, static_cast<uint32_t>(b)});
                    r.x1 = r.x0;
                    line.runs.push_back(std::move(r));
                }
            }
        }
        for (size_t k = b; k < e; ++k) {
            const CharInfo& ci = info_[k];
            const TextFormat& f = text_.formatAt(k);
            uint32_t color = f.color.value_or(0);
            bool underline = f.underline.value_or(false);
            const std::string& url = f.url ? *f.url : std::string();
            if (!run || run->face != ci.face || run->size != ci.size || run->color != color ||
                run->underline != underline || run->url != url) {
                line.runs.emplace_back();
                run = &line.runs.back();
                run->face = ci.face;
                run->size = ci.size;
                run->color = color;
                run->underline = underline;
                run->url = url;
                run->x0 = pen;
            }
            double a = adv[k - b] + (isBreakSpace(s[k]) && k < visibleEnd ? spaceExtra : 0);
            if (ci.glyph >= 0 && s[k] != '\t') run->glyphs.push_back({ci.glyph, pen, a, static_cast<uint32_t>(k)});
            pen += a;
            run->x1 = k < visibleEnd ? pen : run->x1;
        }
        double textRight = fullWidth;  // margins and indents are not text
        out_.textWidth = std::max(out_.textWidth, textRight);
        out_.lines.push_back(std::move(line));
    }

    const StyledText& text_;
    const LayoutBox& box_;
    FontResolver& fonts_;
    std::vector<CharInfo> info_;
    TextLayout out_;
};

}  // namespace

TextLayout layoutText(const StyledText& text, const LayoutBox& box, FontResolver& fonts) {
    return Layouter(text, box, fonts).run();
}

size_t linesThatFit(const TextLayout& layout, size_t first, double boxHeight) {
    if (first >= layout.lines.size()) return 0;
    double top = layout.lines[first].top;
    size_t n = 0;
    for (size_t i = first; i < layout.lines.size(); ++i) {
        const LayoutLine& l = layout.lines[i];
        if (n > 0 && l.top - top + l.ascent + l.descent > boxHeight - 2 * kGutter + 0.5) break;
        ++n;
    }
    return n;
}

size_t maxScroll(const TextLayout& layout, double boxHeight) {
    size_t n = layout.lines.size();
    if (n == 0) return 1;
    // The smallest first line from which the rest fits, walking up from the last line.
    const LayoutLine& last = layout.lines[n - 1];
    double bottom = last.top + last.ascent + last.descent;
    size_t first = n - 1;
    while (first > 0 && bottom - layout.lines[first - 1].top <= boxHeight - 2 * kGutter + 0.5) --first;
    return first + 1;
}

}  // namespace flash::text
