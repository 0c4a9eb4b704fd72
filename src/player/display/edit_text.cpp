#include "display/edit_text.h"

#include <algorithm>
#include <cmath>

#include "display/font_library.h"
#include "display/player.h"
#include "text/html.h"
#include "text/utf.h"

namespace flash::display {

namespace {

render::Rgba rgb(uint32_t c, uint8_t a = 255) {
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), a};
}

void addRect(render::ShapeGeometry& g, double x0, double y0, double x1, double y1, uint16_t fill) {
    g.edges.push_back(render::Edge::straight(x0, y0, x1, y0, 0, fill, 0));
    g.edges.push_back(render::Edge::straight(x1, y0, x1, y1, 0, fill, 0));
    g.edges.push_back(render::Edge::straight(x1, y1, x0, y1, 0, fill, 0));
    g.edges.push_back(render::Edge::straight(x0, y1, x0, y0, 0, fill, 0));
}

// The largest field box accepted, in twips: far beyond any stage, small enough for exact math.
constexpr double kMaxExtent = 1e8;

// Coverage of the bottom right corner pixel of the border of a field of embedded fonts.
constexpr uint8_t kEmbeddedCornerAlpha = 144;

// Whole device pixels, halves down: the reference player rounds a field's position and its
// size each on its own (a box from 76.4 to 103.7 covers 76 to 103, one from 38.2 to 51.85
// covers 38 to 52, one at 20.5 starts at 20).
double roundHalfDown(double v) { return std::ceil(std::clamp(v, -1e9, 1e9) - 0.5); }
void snapSpan(double a, double b, double& lo, double& hi) {
    lo = roundHalfDown(std::min(a, b));
    hi = lo + roundHalfDown(std::fabs(b - a));
}

}  // namespace

EditTextInstance::EditTextInstance(Player& player, uint16_t characterId, const swf::EditText* def, int swfVersion)
    : DisplayObject(ObjectKind::EditText, characterId), player_(player), swfVersion_(swfVersion) {
    newFormat_ = text::TextFormat::defaults();
    if (!def) {
        bounds = {0, 2000, 0, 2000};
        return;
    }
    bounds = def->bounds;
    wordWrap = def->wordWrap;
    multiline = def->multiline;
    password = def->password;
    html = def->html;
    border = background = def->border;
    embedFonts = def->useOutlines;
    autoSize = def->autoSize ? AutoSize::Left : AutoSize::None;
    selectable = !def->noSelect;
    editable = !def->readOnly;
    maxChars = def->maxLength ? *def->maxLength : 0;
    if (const FontLibrary::TextSettings* s = player.fonts().textSettings(characterId)) {
        advancedAntiAlias = s->advanced;
        gridFit = s->gridFit;
        thickness = s->thickness;
        sharpness = s->sharpness;
    }
    variable = def->variableName;
    if (def->fontId) {
        const swf::Character* c = player.movie().character(*def->fontId);
        if (const auto* f = c ? std::get_if<swf::Font>(c) : nullptr) {
            newFormat_.font = f->name;
            // HTML text styles itself with <b> and <i>; plain text takes the font's style.
            if (!def->html) {
                newFormat_.bold = f->bold;
                newFormat_.italic = f->italic;
            }
        }
    } else if (!def->fontClass.empty()) {
        newFormat_.font = def->fontClass;
    }
    newFormat_.size = def->fontHeight / 20.0;
    if (def->color) newFormat_.color = (uint32_t(def->color->r) << 16) | (uint32_t(def->color->g) << 8) | def->color->b;
    if (def->hasLayout) {
        // An HTML field takes its alignment from its HTML; only movies from version 8 on
        // give its initial HTML the field's alignment as the starting one.
        if (!def->html || (def->hasText && swfVersion >= 8))
            newFormat_.align = static_cast<text::Align>(std::min<uint8_t>(def->align, 3));
        // The tag's twips lay the text out; scripts and htmlText see them rounded to whole
        // pixels (a leading of 533 twips spaces lines by 26.65 pixels and reads as 27).
        newFormat_.leftMargin = def->leftMargin / 20.0;
        newFormat_.rightMargin = def->rightMargin / 20.0;
        newFormat_.indent = def->indent / 20.0;
        newFormat_.leading = def->leading / 20.0;
    }
    if (def->hasText) {
        std::u16string initial = swfVersion >= 6 ? text::fromUtf8(def->initialText) : text::fromLatin1(def->initialText);
        if (html) setHtmlText(initial);
        else setText(initial);
    }
}

std::u16string EditTextInstance::text() const { return content_.text(); }

void EditTextInstance::setText(std::u16string_view s) {
    // The field's newline is '\r'; "\r\n" and '\n' become one.
    std::u16string t;
    t.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        t.push_back(s[i] == '\n' ? u'\r' : s[i]);
    }
    // The format of the text it replaces carries over to new text, as typed text does.
    text::TextFormat f = newFormat_;
    content_.clear();
    content_.append(t, f);
    invalidate();
}

std::u16string EditTextInstance::htmlText() const {
    if (!html) return content_.text();
    // Every movie version gets LETTERSPACING and KERNING, as the reference player writes them.
    return text::toHtml(content_, true);
}

void EditTextInstance::setHtmlText(std::u16string_view h) {
    if (!html) {
        setText(h);
        return;
    }
    text::HtmlOptions o;
    o.multiline = multiline;
    o.condenseWhite = condenseWhite;
    o.legacy = swfVersion_ < 8;
    // Before version 8, HTML text is left-aligned unless a <p align> says otherwise, and so
    // is text added later; later movies start from the field's alignment.
    if (swfVersion_ < 8) newFormat_.align = text::Align::Left;
    text::parseHtml(h, newFormat_, o, content_);
    invalidate();
}

void EditTextInstance::replaceText(size_t begin, size_t end, std::u16string_view s) {
    text::TextFormat f = content_.empty() ? newFormat_ : content_.formatOf(begin, begin);
    content_.replace(begin, end, s, f);
    invalidate();
}

void EditTextInstance::replaceSelection(std::u16string_view s) {
    size_t len = content_.size();
    size_t b = std::min({selectionAnchor, selectionCaret, len}), e = std::min(std::max(selectionAnchor, selectionCaret), len);
    replaceText(b, e, s);
    selectionAnchor = selectionCaret = std::min(b + s.size(), content_.size());
}

void EditTextInstance::setNewFormat(const text::TextFormat& partial) { newFormat_.merge(partial); }

text::TextFormat EditTextInstance::formatOf(size_t begin, size_t end) const {
    if (content_.empty()) return newFormat_;
    return content_.formatOf(begin, end);
}

void EditTextInstance::applyFormat(size_t begin, size_t end, const text::TextFormat& partial) {
    content_.applyFormat(begin, end, partial);
    invalidate();
}

void EditTextInstance::setTextColor(uint32_t c) {
    text::TextFormat f;
    f.color = c & 0xFFFFFF;
    newFormat_.merge(f);
    content_.applyFormat(0, content_.size(), f);
    invalidate();
}

void EditTextInstance::relayout() {
    dirty_ = false;
    geometryDirty_ = true;
    FontLibrary& fonts = player_.fonts();
    text::FontResolver& resolver = embedFonts ? fonts.embeddedResolver() : fonts.deviceResolver();
    text::LayoutBox box;
    box.width = std::clamp(double(bounds.xMax - bounds.xMin), 0.0, kMaxExtent);
    box.height = std::clamp(double(bounds.yMax - bounds.yMin), 0.0, kMaxExtent);
    box.wordWrap = wordWrap;
    box.multiline = multiline;
    box.password = password;
    layout_ = text::layoutText(content_, box, resolver);
    if (autoSize != AutoSize::None) {
        double w = std::floor(layout_.textWidth) + 2 * text::kGutter;
        // The box also holds the last line's leading.
        double lastLeading = layout_.lines.size() < 2 ? 0 : std::max(0.0, layout_.lines.back().leading);
        double h = std::floor(layout_.textHeight + lastLeading) + 2 * text::kGutter;
        if (!wordWrap) {
            int32_t width = static_cast<int32_t>(std::min(w, kMaxExtent));
            int32_t old = bounds.xMax - bounds.xMin;
            // The box keeps its left edge; centred and right-aligned boxes keep their centre
            // or right edge instead (the box moves in the field's space, not the field).
            int32_t shift = autoSize == AutoSize::Center ? (old - width) / 2 : autoSize == AutoSize::Right ? old - width : 0;
            bounds.xMin += shift;
            bounds.xMax = bounds.xMin + width;
            if (width != old) {
                box.width = width;
                layout_ = text::layoutText(content_, box, resolver);
            }
        }
        bounds.yMax = bounds.yMin + static_cast<int32_t>(std::min(h, kMaxExtent));
    }
    int maxS = static_cast<int>(text::maxScroll(layout_, bounds.yMax - bounds.yMin));
    scroll_ = std::clamp(scroll_, 1, std::max(1, maxS));
}

const text::TextLayout& EditTextInstance::layout() {
    if (dirty_) relayout();
    return layout_;
}

double EditTextInstance::textWidth() { return layout().textWidth; }
double EditTextInstance::textHeight() { return layout().textHeight; }

void EditTextInstance::setScroll(int line) {
    layout();
    int s = std::clamp(line, 1, std::max(1, maxScroll()));
    if (s != scroll_) {
        scroll_ = s;
        geometryDirty_ = true;
    }
}

int EditTextInstance::maxScroll() {
    layout();
    return static_cast<int>(text::maxScroll(layout_, bounds.yMax - bounds.yMin));
}

int EditTextInstance::bottomScroll() {
    layout();
    size_t n = text::linesThatFit(layout_, static_cast<size_t>(scroll_ - 1), bounds.yMax - bounds.yMin);
    return scroll_ + static_cast<int>(n > 0 ? n - 1 : 0);
}

int EditTextInstance::maxHScroll() {
    layout();
    double inner = double(bounds.xMax - bounds.xMin) - 2 * text::kGutter;
    return static_cast<int>(std::clamp(std::floor((layout_.textWidth - inner) / 20), 0.0, 1e9));
}

swf::Rect EditTextInstance::visibleBounds() {
    layout();
    return bounds;
}

void EditTextInstance::buildGeometry() {
    geometryDirty_ = false;
    glyphs_.clear();
    render::ShapeGeometry g;
    const double boxW = bounds.xMax - bounds.xMin, boxH = bounds.yMax - bounds.yMin;
    size_t first = std::min(static_cast<size_t>(scroll_ - 1), layout_.lines.size());
    double yOffset = first < layout_.lines.size() ? layout_.lines[first].top - text::kGutter : 0;
    clipNeeded_ = false;
    auto fillFor = [&](uint32_t color) -> uint16_t {
        render::Rgba c = rgb(color);
        for (size_t i = 0; i < g.fills.size(); ++i)
            if (g.fills[i].color == c) return static_cast<uint16_t>(i + 1);
        if (g.fills.size() >= 60000) return static_cast<uint16_t>(g.fills.size());
        g.fills.push_back(render::FillStyle::solid(c));
        return static_cast<uint16_t>(g.fills.size());
    };
    size_t edgeBudget = 400000;  // a bound on what one field draws in a frame
    // The edges of the visible lines, counted first: one allocation for the whole field.
    size_t edgeCount = 0;
    for (size_t li = first; li < layout_.lines.size() && edgeCount < edgeBudget; ++li) {
        const text::LayoutLine& line = layout_.lines[li];
        if (line.top - yOffset > boxH) break;
        for (const text::GlyphRun& run : line.runs) {
            if (!run.face || run.size <= 0) continue;
            for (const text::PlacedGlyph& pg : run.glyphs)
                if (const text::GlyphOutline* o = run.face->outline(pg.glyph)) edgeCount += o->edges.size();
            edgeCount += 4;  // an underline
        }
    }
    g.edges.reserve(std::min(edgeCount, edgeBudget));
    for (size_t li = first; li < layout_.lines.size(); ++li) {
        const text::LayoutLine& line = layout_.lines[li];
        double top = line.top - yOffset;
        if (top > boxH) break;  // below the box: not drawn
        if (top + line.ascent + line.descent > boxH) clipNeeded_ = true;
        double baseline = bounds.yMin + line.baseline - yOffset;
        for (const text::GlyphRun& run : line.runs) {
            if (!run.face || run.size <= 0) continue;
            double scale = run.size / run.face->unitsPerEm();
            uint16_t fill = fillFor(run.color);
            for (const text::PlacedGlyph& pg : run.glyphs) {
                if (pg.x < 0 || pg.x + pg.advance > boxW) clipNeeded_ = true;
                const text::GlyphOutline* o = run.face->outline(pg.glyph);
                if (!o || o->edges.size() > edgeBudget) continue;
                edgeBudget -= o->edges.size();
                double ox = bounds.xMin + pg.x;
                for (const text::OutlineEdge& e : o->edges) {
                    uint16_t f0 = e.fillLeft ? fill : 0, f1 = e.fillRight ? fill : 0;
                    if (e.curved)
                        g.edges.push_back(render::Edge::curve(ox + e.x0 * scale, baseline + e.y0 * scale,
                                                              ox + e.cx * scale, baseline + e.cy * scale,
                                                              ox + e.x1 * scale, baseline + e.y1 * scale, f0, f1, 0));
                    else
                        g.edges.push_back(render::Edge::straight(ox + e.x0 * scale, baseline + e.y0 * scale,
                                                                 ox + e.x1 * scale, baseline + e.y1 * scale, f0, f1, 0));
                }
            }
            if (run.underline && run.x1 > run.x0) {
                double thickness = std::max(20.0, std::floor(run.size / 16));
                double y = baseline + std::floor(run.size / 10);
                addRect(g, bounds.xMin + run.x0, y, bounds.xMin + run.x1, y + thickness, fill);
            }
        }
    }
    if (!g.edges.empty()) glyphs_.push_back(std::move(g));
}

void EditTextInstance::draw(render::Renderer& r, const render::Matrix& m, const render::ColorTransform& cx,
                            bool masking) {
    layout();
    if (geometryDirty_) buildGeometry();
    double x0 = bounds.xMin, y0 = bounds.yMin, x1 = bounds.xMax, y1 = bounds.yMax;
    // An unrotated box lies on whole pixels of the target, as the reference player draws it.
    double onePixelX = 20, onePixelY = 20;
    const bool upright = m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0;
    // Device pixels of the upright box's edges.
    double dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
    if (upright) {
        snapSpan(m.a * x0 + m.tx, m.a * x1 + m.tx, dx0, dx1);
        snapSpan(m.d * y0 + m.ty, m.d * y1 + m.ty, dy0, dy1);
        x0 = (dx0 - m.tx) / m.a, x1 = (dx1 - m.tx) / m.a, y0 = (dy0 - m.ty) / m.d, y1 = (dy1 - m.ty) / m.d;
        onePixelX = 1 / std::fabs(m.a);
        onePixelY = 1 / std::fabs(m.d);
    }
    if (background || border) {
        render::ShapeGeometry box;
        if (background) {
            box.fills.push_back(render::FillStyle::solid(rgb(backgroundColor)));
            addRect(box, x0, y0, x1, y1, 1);
        }
        if (border && upright) {
            // The one-pixel frame of an upright box, pixel by pixel: the top row and the left
            // column reach the far corners, the right column and the bottom row stop one
            // pixel short. The bottom right corner pixel stays empty in fields of device
            // text and is partly covered in fields of embedded fonts, as the reference
            // player draws them.
            if (background) r.drawShape(box, m, cx);
            render::ShapeGeometry frame;
            frame.fills.push_back(render::FillStyle::solid(rgb(borderColor)));
            addRect(frame, dx0, dy0, dx1 + 1, dy0 + 1, 1);
            addRect(frame, dx0, dy0 + 1, dx0 + 1, dy1 + 1, 1);
            if (dy1 > dy0 + 1) addRect(frame, dx1, dy0 + 1, dx1 + 1, dy1, 1);
            if (dx1 > dx0 + 1) addRect(frame, dx0 + 1, dy1, dx1, dy1 + 1, 1);
            if (embedFonts && dx1 > dx0 && dy1 > dy0) {
                frame.fills.push_back(render::FillStyle::solid(rgb(borderColor, kEmbeddedCornerAlpha)));
                addRect(frame, dx1, dy1, dx1 + 1, dy1 + 1, 2);
            }
            r.drawShape(frame, render::Matrix{}, cx);
        } else if (border) {
            render::LineStyle line;
            line.width = 0;  // the one-pixel hairline at any scale
            line.color = rgb(borderColor);
            line.join = render::JoinStyle::Miter;
            line.startCap = line.endCap = render::CapStyle::Square;
            box.lines.push_back(line);
            uint16_t l = 1;
            // Through the middle of the pixels at the box edges: the right and bottom lines
            // lie just outside the box, as the reference player draws them.
            double hx0 = x0 + onePixelX / 2, hy0 = y0 + onePixelY / 2, hx1 = x1 + onePixelX / 2, hy1 = y1 + onePixelY / 2;
            box.edges.push_back(render::Edge::straight(hx0, hy0, hx1, hy0, 0, 0, l));
            box.edges.push_back(render::Edge::straight(hx1, hy0, hx1, hy1, 0, 0, l));
            box.edges.push_back(render::Edge::straight(hx1, hy1, hx0, hy1, 0, 0, l));
            box.edges.push_back(render::Edge::straight(hx0, hy1, hx0, hy0, 0, 0, l));
        }
        if (!(border && upright)) r.drawShape(box, m, cx);
    }
    if (glyphs_.empty()) return;
    bool clip = clipNeeded_ && !masking;
    if (clip && upright) {
        // The upright box lies on whole device pixels: a pixel rectangle clips it exactly, far
        // cheaper than a mask.
        r.pushClipRect({static_cast<int>(dx0), static_cast<int>(dy0), static_cast<int>(dx1), static_cast<int>(dy1)});
        for (const render::ShapeGeometry& g : glyphs_) r.drawShape(g, m, cx);
        r.popClipRect();
        return;
    }
    if (clip) {
        render::ShapeGeometry mask;
        mask.fills.push_back(render::FillStyle::solid({0, 0, 0, 255}));
        addRect(mask, x0, y0, x1, y1, 1);
        r.pushMask();
        r.drawShape(mask, m);
        r.applyMask();
    }
    for (const render::ShapeGeometry& g : glyphs_) r.drawShape(g, m, cx);
    if (clip) r.popMask();
}

}  // namespace flash::display
