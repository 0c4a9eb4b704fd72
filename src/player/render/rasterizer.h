// Exact-area scanline rasterizer. Lines (device pixels, doubles) go in; per-row coverage comes
// out, for several fill styles at once.
//
// Every line is cut at pixel-row and pixel-column boundaries in 24.8 fixed point. Each piece
// adds to its cell (pixel) two numbers: `cover`, its signed height, and `area`, its signed height
// times twice its mean x inside the cell. Sweeping a row from left to right, the running sum of
// covers gives the coverage of the pixels between cells, and cover and area together give the
// exact covered area of a cell. A line adds with one sign to the style on its right and with the
// other sign to the style on its left, so each style's winding is accumulated separately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/types.h"

namespace flash::render {

enum class FillRule : uint8_t { EvenOdd, NonZero };

// A run of pixels of one row for one style. alpha >= 0: every pixel has that coverage (0..255);
// alpha < 0: pixel i has coverage covers[coverOffset + i] (covers from the sweep's buffer).
struct CoverageSpan {
    int x = 0;
    int len = 0;
    int alpha = 0;
    int coverOffset = 0;
};

// One style's coverage (0..255) at a pixel where several styles meet.
struct StyleAlpha {
    uint32_t style;
    int alpha;
};

class CellRasterizer {
public:
    // Drops all cells and sets the clip (pixels outside it receive nothing).
    void reset(const IntRect& clip);
    const IntRect& clip() const { return clip_; }

    // Aliased sampling (the low-quality mode): every pixel is in or out, by whether its centre
    // is inside; a centre exactly on an edge belongs to the region right of or below it. Kept
    // across reset(); set it before adding lines.
    void setAliased(bool aliased) { aliased_ = aliased; }
    bool aliased() const { return aliased_; }

    // Lines added next add with + to `positive` and with - to `negative` (0 = none).
    void setStyles(uint32_t positive, uint32_t negative);
    // Lines added next are given relative to the device pixel (x, y) (default 0, 0; kept
    // across reset()). Cells depend only on the coordinates given and on that whole-pixel
    // offset, so a shape fed the same coordinates at another origin gives the same cells
    // moved, as long as the clip cut neither (see Sorted::movable).
    void setOrigin(int x, int y);
    // Marks what is being added as cut by the clip, for a caller that dropped geometry itself.
    void markClipped() { clipped_ = true; }
    // Whether the clip cut nothing of what was added (Sorted::movable), and the origin.
    bool movable() const { return !clipped_ && !overflowed_; }
    int originX() const { return originX_; }
    int originY() const { return originY_; }
    void addLine(double x0, double y0, double x1, double y1);
    // A quadratic Bézier, flattened to within `tolerance` pixels.
    void addQuad(double x0, double y0, double cx, double cy, double x1, double y1, double tolerance);

    bool empty() const { return cellCount_ == 0 && cur_.cover == 0 && cur_.area == 0; }
    // True when the cell budget ran out (the shape is drawn partially).
    bool overflowed() const { return overflowed_; }

    // Sweeps the rows top to bottom. For each row, calls
    //   sink.spans(style, y, const CoverageSpan* spans, int n, const uint8_t* covers)
    // once per style that has coverage there (spans sorted by x, not overlapping, and no pixel
    // is given to two styles), and
    //   sink.mixed(y, x, len, const StyleAlpha* list, int n)
    // for runs of pixels where two or more styles have coverage (list sorted by style).
    template <class Sink>
    void sweep(FillRule rule, Sink& sink);

    // The largest style index used so far.
    uint32_t maxStyle() const { return maxStyle_; }

    // Cells sorted by row, then x, then style, merged: what a sweep reads. Kept by the
    // renderer's coverage cache to sweep a shape again without rasterizing it.
    struct RowCell {
        uint32_t key;  // x << 16 | style
        int32_t cover, area;
    };
    struct Sorted {
        int32_t y0 = 0;
        int rows = 0;
        int clipX1 = 0;
        uint32_t maxStyle = 0;
        // The origin the lines were given relative to, and whether the clip cut nothing: then
        // the same lines at another origin give these cells moved by the difference, wherever
        // `bounds` (the lines' extent relative to the origin) lands inside the clip, with a
        // pixel to spare (see fitsAt).
        int32_t originX = 0, originY = 0;
        bool movable = false;
        double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        // Whether the same lines given relative to (x, y) would give these cells moved by
        // (x - originX, y - originY), under `clip` (the clip these cells were made under).
        bool fitsAt(int x, int y, const IntRect& clip) const {
            return movable && bx0 + x >= clip.x0 + 1 && bx1 + x <= clip.x1 - 1 && by0 + y >= clip.y0 + 1 &&
                   by1 + y <= clip.y1 - 1;
        }
        std::vector<uint32_t> rowStart;  // rows + 1 offsets into cells
        std::vector<RowCell> cells;
        // What a sweep of these cells gives, kept by recordSweep when every row holds one style
        // and every row's winding closes: swept again, the rows are handed to the sink as they
        // are (moved by dx), without the per-cell work.
        struct Swept {
            FillRule rule = FillRule::NonZero;
            std::vector<uint32_t> spanStart, coverStart;  // rows + 1 offsets
            std::vector<uint16_t> style;                   // per row
            std::vector<CoverageSpan> spans;               // coverOffset from the row's coverStart
            std::vector<uint8_t> covers;
            size_t bytes() const {
                return (spanStart.size() + coverStart.size()) * sizeof(uint32_t) + style.size() * sizeof(uint16_t) +
                       spans.size() * sizeof(CoverageSpan) + covers.size();
            }
        };
        std::unique_ptr<Swept> swept;
        size_t bytes() const {
            return rowStart.size() * sizeof(uint32_t) + cells.size() * sizeof(RowCell) + (swept ? swept->bytes() : 0);
        }
    };
    // Sorts what was added; the result can be swept, or copied out and swept later.
    void finish();
    void exportSorted(Sorted& out) const;
    // Moves the sorted cells into `out` without copying (its old buffers come back to be
    // reused) when they fill at least half of the rasterizer's buffer, and returns true; the
    // rasterizer is empty afterwards, and `out.cells` may hold spare cells past the last row's
    // end. (So a buffer handed on is never more than twice what it holds: memory stays within
    // twice what copies would take.) Returns false, changing nothing, otherwise.
    bool takeSorted(Sorted& out);
    // Sweeps `sorted` once and keeps the result in sorted.swept, when its rows qualify (see
    // Sorted::Swept); sweeps of it with the same rule then replay that.
    void recordSweep(FillRule rule, Sorted& sorted);
    // (dx, dy): where to sweep the cells, relative to where they were made (whole pixels; only
    // where fitsAt allows a move).
    template <class Sink>
    void sweepSorted(FillRule rule, Sink& sink, const Sorted& sorted, int dx = 0, int dy = 0);
    // Only the rows y (device pixels, after the move) with yBegin <= y < yEnd.
    template <class Sink>
    void sweepSortedRows(FillRule rule, Sink& sink, const Sorted& sorted, int yBegin, int yEnd, int dx = 0,
                         int dy = 0);

private:
    struct View {
        int32_t y0;
        int rows;
        int clipX1;
        int dx;  // added to every cell's x
        uint32_t maxStyle;
        const uint32_t* rowStart;
        const RowCell* cells;
    };
    template <class Sink>
    void sweepView(FillRule rule, Sink& sink, const View& v, int rowBegin, int rowEnd);
    template <class Sink>
    void replay(Sink& sink, const Sorted& s, int rowBegin, int rowEnd, int dx, int dy);
    std::vector<CoverageSpan> movedSpans_;

    struct Cell {
        uint32_t key;  // x << 16 | style
        int32_t y;
        int32_t cover, area;
    };
    struct Current {
        int32_t x, y;
        int32_t cover, area;
    };
    void lineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void lineAt(double x0, double y0, double x1, double y1);  // relative coordinates, inside the clip
    void describe(Sorted& out) const;  // everything but the cells
    void lineAliased(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void rowPiece(int32_t ey, int32_t xa, int32_t fya, int32_t xb, int32_t fyb);
    void addCell(int32_t ex, int32_t ey, int32_t cover, int32_t area) {
        if (ex != cur_.x || ey != cur_.y) {
            flushCell();
            cur_.x = ex;
            cur_.y = ey;
        }
        cur_.cover += cover;
        cur_.area += area;
    }
    void flushCell();
    void growCells();
    void sortCells();

    IntRect clip_;
    // The clip relative to the origin, as the lines come in.
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int32_t originX_ = 0, originY_ = 0;
    bool clipped_ = false;
    double bx0_ = 0, by0_ = 0, bx1_ = 0, by1_ = 0;  // extent of the lines added, relative
    std::unique_ptr<Cell[]> cells_;  // storage for cellCapacity_; the first cellCount_ are in use
    size_t cellCount_ = 0, cellCapacity_ = 0;
    int32_t minY_ = INT32_MAX, maxY_ = INT32_MIN;  // rows of cells_
    Current cur_{0, 0, 0, 0};
    uint32_t positive_ = 0, negative_ = 0, maxStyle_ = 0;
    bool overflowed_ = false;
    bool finished_ = false;
    bool aliased_ = false;

    // Sweep scratch.
    std::vector<uint32_t> rowStart_, cursor_;
    int32_t rowY0_ = 0;
    int rows_ = 0;
    std::vector<RowCell> sorted_;
    std::vector<RowCell> rowTmp_;
    std::vector<uint32_t> xCount_;
    std::vector<int32_t> runCover_;
    std::vector<uint32_t> active_, next_;
    std::vector<std::vector<CoverageSpan>> styleSpans_;
    std::vector<uint32_t> styleSlot_;
    std::vector<uint32_t> usedStyles_;
    std::vector<uint32_t> spanSlot_, slotStart_;
    std::vector<int32_t> slotLast_;
    std::vector<CoverageSpan> rowSpans_, groupedSpans_;
    std::vector<uint8_t> covers_;
    std::vector<StyleAlpha> list_;
};

// Coverage (0..255) from twice the signed covered area, in units of 1/65536 pixel.
inline int coverageAlpha(int32_t area2, FillRule rule) {
    constexpr int32_t kFull = 2 * 256 * 256;
    int32_t v = area2 < 0 ? -area2 : area2;
    if (rule == FillRule::NonZero) {
        if (v > kFull) v = kFull;
    } else {
        v &= 2 * kFull - 1;
        if (v > kFull) v = 2 * kFull - v;
    }
    return (v * 255 + kFull / 2) >> 17;  // v <= kFull here: no overflow
}

template <class Sink>
void CellRasterizer::sweep(FillRule rule, Sink& sink) {
    if (!finished_) finish();
    if (rows_ == 0) return;
    sweepView(rule, sink, {rowY0_, rows_, clip_.x1, 0, maxStyle_, rowStart_.data(), sorted_.data()}, 0, rows_);
}

template <class Sink>
void CellRasterizer::replay(Sink& sink, const Sorted& s, int rowBegin, int rowEnd, int dx, int dy) {
    const Sorted::Swept& w = *s.swept;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const uint32_t b = w.spanStart[r], n = w.spanStart[r + 1] - b;
        if (n == 0) continue;
        const CoverageSpan* spans = w.spans.data() + b;
        if (dx != 0) {
            if (movedSpans_.size() < n) movedSpans_.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                movedSpans_[i] = spans[i];
                movedSpans_[i].x += dx;
            }
            spans = movedSpans_.data();
        }
        sink.spans(w.style[r], s.y0 + dy + r, spans, static_cast<int>(n), w.covers.data() + w.coverStart[r]);
    }
}

template <class Sink>
void CellRasterizer::sweepSorted(FillRule rule, Sink& sink, const Sorted& s, int dx, int dy) {
    if (s.rows == 0) return;
    if (s.swept && s.swept->rule == rule) return replay(sink, s, 0, s.rows, dx, dy);
    sweepView(rule, sink, {s.y0 + dy, s.rows, s.clipX1, dx, s.maxStyle, s.rowStart.data(), s.cells.data()}, 0,
              s.rows);
}

template <class Sink>
void CellRasterizer::sweepSortedRows(FillRule rule, Sink& sink, const Sorted& s, int yBegin, int yEnd, int dx,
                                     int dy) {
    const int32_t y0 = s.y0 + dy;
    int r0 = yBegin - y0, r1 = yEnd - y0;
    if (r0 < 0) r0 = 0;
    if (r1 > s.rows) r1 = s.rows;
    if (r0 >= r1) return;
    if (s.swept && s.swept->rule == rule) return replay(sink, s, r0, r1, dx, dy);
    sweepView(rule, sink, {y0, s.rows, s.clipX1, dx, s.maxStyle, s.rowStart.data(), s.cells.data()}, r0, r1);
}

template <class Sink>
void CellRasterizer::sweepView(FillRule rule, Sink& sink, const View& view, int rowBegin, int rowEnd) {
    const int clipX1 = view.clipX1;
    const int dx = view.dx;
    if (runCover_.size() < view.maxStyle + 1) {
        runCover_.assign(view.maxStyle + 1, 0);
        styleSlot_.assign(view.maxStyle + 1, UINT32_MAX);
    }
    for (int r = rowBegin; r < rowEnd; ++r) {
        uint32_t begin = view.rowStart[r], end = view.rowStart[r + 1];
        if (begin == end) continue;
        const int y = view.y0 + r;
        const RowCell* cells = view.cells + begin;
        const uint32_t n = end - begin;

        // Which styles appear in this row? (With one style in the shape, just that one.)
        bool single = true;
        uint32_t firstStyle = cells[0].key & 0xFFFF;
        if (view.maxStyle > 1)
            for (uint32_t i = 1; i < n; ++i)
            if ((cells[i].key & 0xFFFF) != firstStyle) {
                single = false;
                break;
            }

        if (single) {
            // One style: the classic sweep straight into spans. Each cell adds at most one
            // partial pixel and one run, so the buffers are sized once per row.
            std::vector<CoverageSpan>& spanBuf = styleSpans_.empty() ? styleSpans_.emplace_back() : styleSpans_[0];
            if (spanBuf.size() < 2 * static_cast<size_t>(n)) spanBuf.resize(2 * static_cast<size_t>(n));
            if (covers_.size() < n) covers_.resize(n);
            CoverageSpan* spans = spanBuf.data();
            uint8_t* cov = covers_.data();
            int ns = 0, nc = 0;
            int32_t run = 0;
            int openX = 0, openLen = 0, openOffset = 0;  // the partial-coverage span being extended
            for (uint32_t i = 0; i < n; ++i) {
                const int x = (static_cast<int>(cells[i].key >> 16) + dx);
                const int32_t cover = cells[i].cover, area = cells[i].area;
                const int alpha = coverageAlpha((run + cover) * 512 - area, rule);
                run += cover;
                if (alpha > 0) {
                    if (openLen > 0 && openX + openLen == x) {
                        ++openLen;
                    } else {
                        if (openLen > 0) spans[ns++] = {openX, openLen, -1, openOffset};
                        openX = x, openLen = 1, openOffset = nc;
                    }
                    cov[nc++] = static_cast<uint8_t>(alpha);
                }
                const int next = i + 1 < n ? (static_cast<int>(cells[i + 1].key >> 16) + dx) : clipX1;
                if (run != 0 && next > x + 1) {
                    int a = coverageAlpha(run * 512, rule);
                    if (a > 0) {
                        if (openLen > 0) spans[ns++] = {openX, openLen, -1, openOffset};
                        openLen = 0;
                        spans[ns++] = {x + 1, next - x - 1, a, 0};
                    }
                }
            }
            if (openLen > 0) spans[ns++] = {openX, openLen, -1, openOffset};
            if (ns > 0) sink.spans(firstStyle, y, spans, ns, cov);
            continue;
        }

        // Several styles: keep a running cover per style; pixels covered by one style go to its
        // spans, pixels shared by several go to sink.mixed. Every list below holds distinct
        // styles of this row, so n entries bound each (2 n for the spans, one partial pixel and
        // one run per cell): plain arrays sized once per row, written field by field.
        const size_t cap = 2 * static_cast<size_t>(n) + 2;
        if (list_.size() < cap) {
            list_.resize(cap);
            active_.resize(cap);
            next_.resize(cap);
            usedStyles_.resize(cap);
            spanSlot_.resize(cap);
            slotLast_.resize(cap);
            slotStart_.resize(cap + 1);
            rowSpans_.resize(cap);
            groupedSpans_.resize(cap);
        }
        if (covers_.size() < n) covers_.resize(n);
        StyleAlpha* list = list_.data();
        uint32_t* active = active_.data();
        uint32_t* next = next_.data();
        uint32_t* used = usedStyles_.data();
        uint32_t* spanSlot = spanSlot_.data();
        int32_t* slotLast = slotLast_.data();
        CoverageSpan* rowSpans = rowSpans_.data();
        uint8_t* cov = covers_.data();
        uint32_t* slotOf = styleSlot_.data();
        int32_t* runCover = runCover_.data();
        uint32_t nActive = 0, nUsed = 0, nSpans = 0, nCov = 0;
        auto slotFor = [&](uint32_t style) -> uint32_t {
            if (slotOf[style] == UINT32_MAX) {
                slotOf[style] = nUsed;
                slotLast[nUsed] = -1;
                used[nUsed++] = style;
            }
            return slotOf[style];
        };
        auto addSpan = [&](uint32_t slot, int sx, int len, int alpha, int offset) {
            CoverageSpan& sp = rowSpans[nSpans];
            sp.x = sx;
            sp.len = len;
            sp.alpha = alpha;
            sp.coverOffset = offset;
            spanSlot[nSpans] = slot;
            slotLast[slot] = static_cast<int32_t>(nSpans++);
        };
        auto addAlpha = [&](uint32_t& count, uint32_t style, int alpha) {
            list[count].style = style;
            list[count].alpha = alpha;
            ++count;
        };
        // active holds, in style order, the styles whose running cover is not zero: the styles
        // inside which the sweep is. Styles leave it when their cover returns to zero, so a
        // row crossing many regions one after the other (a traced picture) stays linear.
        uint32_t i = 0;
        while (i < n) {
            int x = (static_cast<int>(cells[i].key >> 16) + dx);
            // Cells at this x, in style order, merged with the active styles (also in order)
            // into next, the styles active after this pixel.
            uint32_t nList = 0, nNext = 0;
            uint32_t j = i;
            uint32_t a = 0;
            while (j < n && (static_cast<int>(cells[j].key >> 16) + dx) == x) {
                uint32_t style = cells[j].key & 0xFFFF;
                while (a < nActive && active[a] < style) {
                    int al = coverageAlpha(runCover[active[a]] * 512, rule);
                    if (al > 0) addAlpha(nList, active[a], al);
                    next[nNext++] = active[a];
                    ++a;
                }
                if (a < nActive && active[a] == style) ++a;
                int al = coverageAlpha((runCover[style] + cells[j].cover) * 512 - cells[j].area, rule);
                runCover[style] += cells[j].cover;
                if (al > 0) addAlpha(nList, style, al);
                if (runCover[style] != 0) next[nNext++] = style;
                ++j;
            }
            while (a < nActive) {
                int al = coverageAlpha(runCover[active[a]] * 512, rule);
                if (al > 0) addAlpha(nList, active[a], al);
                next[nNext++] = active[a];
                ++a;
            }
            std::swap(active, next);
            nActive = nNext;
            i = j;
            if (nList == 1) {
                const uint32_t slot = slotFor(list[0].style);
                const int32_t last = slotLast[slot];
                if (last >= 0 && rowSpans[last].alpha < 0 && rowSpans[last].x + rowSpans[last].len == x) {
                    rowSpans[last].len++;
                } else {
                    addSpan(slot, x, 1, -1, static_cast<int>(nCov));
                }
                cov[nCov++] = static_cast<uint8_t>(list[0].alpha);
            } else if (nList > 1) {
                sink.mixed(y, x, 1, list, static_cast<int>(nList));
            }
            // The gap up to the next cell.
            int nextX = i < n ? (static_cast<int>(cells[i].key >> 16) + dx) : clipX1;
            if (nextX > x + 1 && nActive > 0) {
                nList = 0;
                for (uint32_t k = 0; k < nActive; ++k) {
                    int al = coverageAlpha(runCover[active[k]] * 512, rule);
                    if (al > 0) addAlpha(nList, active[k], al);
                }
                if (nList == 1) {
                    addSpan(slotFor(list[0].style), x + 1, nextX - x - 1, list[0].alpha, 0);
                } else if (nList > 1) {
                    sink.mixed(y, x + 1, nextX - x - 1, list, static_cast<int>(nList));
                }
            }
        }
        // Each style's spans together, in x order, styles in the order they were met.
        uint32_t* slotStart = slotStart_.data();
        std::fill(slotStart, slotStart + nUsed + 1, 0u);
        for (uint32_t k = 0; k < nSpans; ++k) slotStart[spanSlot[k] + 1]++;
        for (uint32_t k = 0; k < nUsed; ++k) slotStart[k + 1] += slotStart[k];
        CoverageSpan* grouped = groupedSpans_.data();
        for (uint32_t k = 0; k < nSpans; ++k) grouped[slotStart[spanSlot[k]]++] = rowSpans[k];
        uint32_t from = 0;
        for (uint32_t k = 0; k < nUsed; ++k) {
            const uint32_t to = slotStart[k];  // advanced to the next slot's start by the scatter
            if (to > from) sink.spans(used[k], y, grouped + from, static_cast<int>(to - from), cov);
            from = to;
            slotOf[used[k]] = UINT32_MAX;
        }
        for (uint32_t k = 0; k < nActive; ++k) runCover[active[k]] = 0;
    }
}

}  // namespace flash::render
