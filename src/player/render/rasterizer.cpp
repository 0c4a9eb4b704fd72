#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace flash::render {

namespace {

// Beyond this many cells a shape is drawn partially: it bounds the memory one shape can take
// (about 40 MB), whatever the geometry asks for.
constexpr size_t kMaxCells = size_t(1) << 21;
// Curves never split into more pieces than this, however large they are.
constexpr int kMaxCurvePieces = 512;

// floor(v * 256 + 0.5), for coordinates already cut to the clip (|v| < 2^16): a truncation and
// a correction below zero give exactly what std::floor does, without its library call (which
// SSE2-only targets make for every rounding).
inline int32_t toFixed(double v) {
    const double t = v * 256.0 + 0.5;
    const int32_t i = static_cast<int32_t>(t);
    return i - (t < static_cast<double>(i));
}

}  // namespace

void CellRasterizer::reset(const IntRect& clip) {
    clip_ = clip;
    // Cell keys keep x in 16 bits; frame buffers are far smaller than that.
    clip_.x0 = std::clamp(clip_.x0, 0, 32767);
    clip_.x1 = std::clamp(clip_.x1, clip_.x0, 32767);
    clip_.y0 = std::clamp(clip_.y0, 0, 32767);
    clip_.y1 = std::clamp(clip_.y1, clip_.y0, 32767);
    cellCount_ = 0;
    minY_ = INT32_MAX;
    maxY_ = INT32_MIN;
    rows_ = 0;
    finished_ = false;
    cur_ = {INT32_MIN, INT32_MIN, 0, 0};
    positive_ = negative_ = 0;
    maxStyle_ = 0;
    overflowed_ = false;
    clipped_ = false;
    bx0_ = by0_ = HUGE_VAL;
    bx1_ = by1_ = -HUGE_VAL;
    setOrigin(originX_, originY_);
}

void CellRasterizer::setOrigin(int x, int y) {
    // Beyond the range of cell coordinates an origin means nothing: such lines are all clipped.
    originX_ = std::clamp(x, -65536, 65536);
    originY_ = std::clamp(y, -65536, 65536);
    left_ = clip_.x0 - originX_;
    right_ = clip_.x1 - originX_;
    top_ = clip_.y0 - originY_;
    bottom_ = clip_.y1 - originY_;
}

void CellRasterizer::setStyles(uint32_t positive, uint32_t negative) {
    flushCell();
    cur_.x = cur_.y = INT32_MIN;
    positive_ = std::min<uint32_t>(positive, 0xFFFF);
    negative_ = std::min<uint32_t>(negative, 0xFFFF);
    if (positive_ == negative_) negative_ = 0, positive_ = 0;
    maxStyle_ = std::max({maxStyle_, positive_, negative_});
}

void CellRasterizer::flushCell() {
    if (cur_.cover == 0 && cur_.area == 0) return;
    if (cur_.x < clip_.x0 || cur_.x >= clip_.x1 || cur_.y < clip_.y0 || cur_.y >= clip_.y1) {
        clipped_ = true;
    } else {
        if (cellCount_ + 2 > kMaxCells) {
            overflowed_ = true;
        } else {
            if (cellCount_ + 2 > cellCapacity_) growCells();
            // Fields are written one by one into the storage: a cell built whole and copied
            // in goes through the stack, and the 16-byte reload stalls on the narrower stores.
            const uint32_t x = static_cast<uint32_t>(cur_.x) << 16;
            minY_ = std::min(minY_, cur_.y);
            maxY_ = std::max(maxY_, cur_.y);
            Cell* c = cells_.get() + cellCount_;
            if (positive_) {
                c->key = x | positive_;
                c->y = cur_.y;
                c->cover = cur_.cover;
                c->area = cur_.area;
                ++c;
            }
            if (negative_) {
                c->key = x | negative_;
                c->y = cur_.y;
                c->cover = -cur_.cover;
                c->area = -cur_.area;
                ++c;
            }
            cellCount_ = static_cast<size_t>(c - cells_.get());
        }
    }
    cur_.cover = 0;
    cur_.area = 0;
}

// Doubles the cell storage, copying the cells in use; new space is left uninitialised (every
// cell is written before it is read), which spares a large shape's first frame a clear of it.
void CellRasterizer::growCells() {
    const size_t capacity = std::min(kMaxCells, std::max<size_t>(1024, cellCapacity_ * 2));
    std::unique_ptr<Cell[]> grown(new Cell[capacity]);
    if (cellCount_ > 0) std::memcpy(grown.get(), cells_.get(), cellCount_ * sizeof(Cell));
    cells_ = std::move(grown);
    cellCapacity_ = capacity;
}

// A line relative to the origin, inside the clip: to device fixed point. The origin is added
// after rounding, so that the cells of lines moved by whole pixels are the same cells moved.
void CellRasterizer::lineAt(double x0, double y0, double x1, double y1) {
    const int32_t ox = originX_ * 256, oy = originY_ * 256;
    if (aliased_) lineAliased(toFixed(x0) + ox, toFixed(y0) + oy, toFixed(x1) + ox, toFixed(y1) + oy);
    else lineFixed(toFixed(x0) + ox, toFixed(y0) + oy, toFixed(x1) + ox, toFixed(y1) + oy);
}

void CellRasterizer::addLine(double x0, double y0, double x1, double y1) {
    if (!positive_ && !negative_) return;
    const double left = left_, right = right_, top = top_, bottom = bottom_;
    // Wholly inside the clip (the common case): nothing to cut. (NaN fails every test.)
    if (x0 >= left && x1 >= left && x0 < right && x1 < right && y0 >= top && y1 >= top && y0 <= bottom &&
        y1 <= bottom) {
        bx0_ = std::min(bx0_, std::min(x0, x1));
        bx1_ = std::max(bx1_, std::max(x0, x1));
        by0_ = std::min(by0_, std::min(y0, y1));
        by1_ = std::max(by1_, std::max(y0, y1));
        if (y0 == y1) return;
        lineAt(x0, y0, x1, y1);
        return;
    }
    clipped_ = true;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (y0 == y1) return;  // horizontal lines cover nothing
    if ((y0 <= top && y1 <= top) || (y0 >= bottom && y1 >= bottom)) return;
    if (x0 >= right && x1 >= right) return;  // only affects pixels right of the clip

    // Clip vertically, interpolating from the original end points.
    double ox0 = x0, oy0 = y0, ox1 = x1, oy1 = y1;
    auto xAt = [&](double y) { return ox0 + (ox1 - ox0) * ((y - oy0) / (oy1 - oy0)); };
    if (y0 < top) x0 = xAt(top), y0 = top;
    else if (y0 > bottom) x0 = xAt(bottom), y0 = bottom;
    if (y1 < top) x1 = xAt(top), y1 = top;
    else if (y1 > bottom) x1 = xAt(bottom), y1 = bottom;

    // Clip horizontally: what lies left of the clip still counts (as a vertical line on the
    // clip's left edge, which gives the same cover to everything right of it); what lies right
    // of the clip is dropped.
    struct P {
        double x, y;
    };
    P pts[4];
    int np = 0;
    pts[np++] = {x0, y0};
    auto yAtX = [&](double x) { return y0 + (y1 - y0) * ((x - x0) / (x1 - x0)); };
    double lo = std::min(x0, x1), hi = std::max(x0, x1);
    // Crossings in the order met from (x0, y0).
    double cross[2];
    int nc = 0;
    if (x0 < x1) {
        if (lo < left && hi > left) cross[nc++] = left;
        if (lo < right && hi > right) cross[nc++] = right;
    } else {
        if (lo < right && hi > right) cross[nc++] = right;
        if (lo < left && hi > left) cross[nc++] = left;
    }
    for (int i = 0; i < nc; ++i) pts[np++] = {cross[i], yAtX(cross[i])};
    pts[np++] = {x1, y1};
    for (int i = 0; i + 1 < np; ++i) {
        P a = pts[i], b = pts[i + 1];
        double mx = (a.x + b.x) / 2;
        if (mx >= right) continue;
        if (mx <= left) a.x = b.x = left;
        a.x = std::clamp(a.x, left, right);
        b.x = std::clamp(b.x, left, right);
        lineAt(a.x, a.y, b.x, b.y);
    }
}

// Aliased: the line steps the winding at each pixel-row centre it crosses (rows whose centre
// lies in [top, bottom) of the line), at the first pixel whose centre is at or right of the
// crossing. A whole step with no area: the pixel and everything right of it change by one.
void CellRasterizer::lineAliased(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (y0 == y1) return;
    const int32_t sign = y1 > y0 ? 1 : -1;
    if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
    // Rows ey with y0 <= ey * 256 + 128 < y1.
    const int32_t first = (y0 - 128 + 255) >> 8, last = (y1 - 128 + 255) >> 8;  // [first, last)
    if (first >= last) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    for (int32_t ey = first; ey < last; ++ey) {
        const int64_t t = int64_t(ey) * 256 + 128 - y0;  // 0 <= t < dy
        // The crossing x0 + dx t / dy, and the first pixel centre ex * 256 + 128 at or right
        // of it: ex = ceil((x0 - 128 + dx t / dy) / 256), in exact integers.
        const int64_t num = (int64_t(x0) - 128) * dy + dx * t;  // crossing - 128, times dy
        const int64_t den = dy * 256;
        int64_t ex = num >= 0 ? (num + den - 1) / den : -((-num) / den);
        addCell(static_cast<int32_t>(ex), ey, 256 * sign, 0);
    }
}

void CellRasterizer::addQuad(double x0, double y0, double cx, double cy, double x1, double y1, double tolerance) {
    if (!positive_ && !negative_) return;
    // Entirely above, below or right of the clip: nothing visible depends on it.
    double minY = std::min({y0, cy, y1}), maxY = std::max({y0, cy, y1});
    double minX = std::min({x0, cx, x1}), maxX = std::max({x0, cx, x1});
    if (maxY <= top_ || minY >= bottom_ || minX >= right_ || maxX <= left_) {
        clipped_ = true;
        if (maxY <= top_ || minY >= bottom_ || minX >= right_) return;
        addLine(x0, y0, x1, y1);  // entirely left: only its vertical extent matters, the chord has it
        return;
    }
    // Chord error of n uniform pieces is |p0 - 2c + p1| / (4 n^2).
    double ddx = x0 - 2 * cx + x1, ddy = y0 - 2 * cy + y1;
    double dd = std::sqrt(ddx * ddx + ddy * ddy);
    if (!std::isfinite(dd)) {
        clipped_ = true;
        return;
    }
    // ceil of the piece count, by truncation (it is positive), capped before any conversion.
    const double pieces = std::sqrt(dd / (4 * tolerance));
    int n = kMaxCurvePieces;
    if (pieces < kMaxCurvePieces) {
        n = static_cast<int>(pieces);
        n += pieces > n;
        n = std::max(n, 1);
    }
    double px = x0, py = y0;
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        double qx = i == n ? x1 : u * u * x0 + 2 * u * t * cx + t * t * x1;
        double qy = i == n ? y1 : u * u * y0 + 2 * u * t * cy + t * t * y1;
        addLine(px, py, qx, qy);
        px = qx, py = qy;
    }
}

namespace {

// floor(num * k / den) for k = k0, k0 + 256, k0 + 512, ...: 0 <= num < 2^23, 0 <= k0 <= 256,
// den > 0. One division to start, then additions only, with exactly the quotients the
// divisions would give. (Coordinates inside the clip are below 2^23 in 24.8 fixed point, so
// the products stay within 32 bits.)
// A line crossing one boundary needs only the first quotient: `stepping` false skips the
// division for the step (next() must not be called then).
class QuotientStepper {
public:
    QuotientStepper(int32_t num, int32_t k0, int32_t den, bool stepping) : den_(den) {
        const int32_t first = num * k0;
        q_ = first / den;
        r_ = first % den;
        if (stepping) {
            const int32_t inc = num * 256;
            dq_ = inc / den;
            dr_ = inc % den;
        } else {
            dq_ = dr_ = 0;
        }
    }
    int32_t value() const { return q_; }
    void next() {
        q_ += dq_;
        r_ += dr_;
        if (r_ >= den_) {
            ++q_;
            r_ -= den_;
        }
    }

private:
    int32_t q_, r_, dq_, dr_, den_;
};

}  // namespace

// A line in 24.8 fixed point, inside the clip: split into row pieces.
void CellRasterizer::lineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (y0 == y1) return;
    int32_t ey0 = y0 >> 8, ey1 = y1 >> 8;
    if (ey0 == ey1) {
        rowPiece(ey0, x0, y0 - ey0 * 256, x1, y1 - ey0 * 256);
        return;
    }
    // x at a row boundary yb is x0 + dx * (yb - y0) / dy, the quotient truncated toward zero.
    // Along the line |yb - y0| grows by 256 a row, so the quotients are stepped (magnitudes,
    // with the sign of dx * dy put back), without a division per row.
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int32_t sx = dx < 0 ? -1 : 1;
    if (dy > 0) {
        QuotientStepper q(adx, (ey0 + 1) * 256 - y0, ady, ey1 - ey0 > 1);
        int32_t xa = x0;
        int32_t fya = y0 - ey0 * 256;
        for (int32_t ey = ey0;;) {
            int32_t xb = x0 + sx * q.value();
            rowPiece(ey, xa, fya, xb, 256);
            xa = xb;
            fya = 0;
            if (++ey == ey1) break;
            q.next();
        }
        rowPiece(ey1, xa, 0, x1, y1 - ey1 * 256);
    } else {
        QuotientStepper q(adx, y0 - ey0 * 256, ady, ey0 - ey1 > 1);
        int32_t xa = x0;
        int32_t fya = y0 - ey0 * 256;
        for (int32_t ey = ey0;;) {
            int32_t xb = x0 + sx * q.value();
            rowPiece(ey, xa, fya, xb, 0);
            xa = xb;
            fya = 256;
            if (--ey == ey1) break;
            q.next();
        }
        rowPiece(ey1, xa, 256, x1, y1 - ey1 * 256);
    }
}

// A piece inside row ey from (xa, fya) to (xb, fyb); fy are 0..256 within the row.
void CellRasterizer::rowPiece(int32_t ey, int32_t xa, int32_t fya, int32_t xb, int32_t fyb) {
    const int32_t dy = fyb - fya;
    if (dy == 0) return;
    int32_t exa = xa >> 8, exb = xb >> 8;
    int32_t fxa = xa - exa * 256, fxb = xb - exb * 256;
    if (exa == exb) {
        addCell(exa, ey, dy, (fxa + fxb) * dy);
        return;
    }
    // y at a column boundary b is fya + dy * (b - xa) / dx, truncated toward zero; stepped like
    // the row boundaries of lineFixed. |dy| <= 256.
    const int32_t dx = xb - xa;
    const int32_t ady = dy < 0 ? -dy : dy, sy = dy < 0 ? -1 : 1;
    if (dx > 0) {
        // Leaves each cell through its right edge (fx 256), enters the next at fx 0.
        QuotientStepper q(ady, (exa + 1) * 256 - xa, dx, exb - exa > 1);
        int32_t y = fya;
        int32_t ex = exa;
        int32_t fx = fxa;
        for (;;) {
            int32_t yn = fya + sy * q.value();
            addCell(ex, ey, yn - y, (fx + 256) * (yn - y));
            y = yn;
            fx = 0;
            if (++ex == exb) break;
            q.next();
        }
        addCell(exb, ey, fyb - y, fxb * (fyb - y));
    } else {
        // Leaves each cell through its left edge (fx 0), enters the previous at fx 256.
        QuotientStepper q(ady, xa - exa * 256, -dx, exa - exb > 1);
        int32_t y = fya;
        int32_t ex = exa;
        int32_t fx = fxa;
        for (;;) {
            int32_t yn = fya + sy * q.value();
            addCell(ex, ey, yn - y, fx * (yn - y));
            y = yn;
            fx = 256;
            if (--ex == exb) break;
            q.next();
        }
        addCell(exb, ey, fyb - y, (256 + fxb) * (fyb - y));
    }
}

void CellRasterizer::finish() {
    finished_ = true;
    flushCell();
    if (cellCount_ == 0) {
        rows_ = 0;
        return;
    }
    sortCells();
}

void CellRasterizer::describe(Sorted& out) const {
    out.y0 = rowY0_;
    out.rows = rows_;
    out.clipX1 = clip_.x1;
    out.maxStyle = maxStyle_;
    out.originX = originX_;
    out.originY = originY_;
    out.movable = !clipped_ && !overflowed_;
    out.bx0 = bx0_;
    out.by0 = by0_;
    out.bx1 = bx1_;
    out.by1 = by1_;
}

void CellRasterizer::exportSorted(Sorted& out) const {
    describe(out);
    if (rows_ == 0) {
        out.rowStart.clear();
        out.cells.clear();
        return;
    }
    out.rowStart.assign(rowStart_.begin(), rowStart_.begin() + rows_ + 1);
    out.cells.assign(sorted_.begin(), sorted_.begin() + rowStart_[rows_]);
}

bool CellRasterizer::takeSorted(Sorted& out) {
    if (rows_ == 0 || size_t(rowStart_[rows_]) * 2 < sorted_.capacity()) return false;
    describe(out);
    out.rowStart.swap(rowStart_);
    out.cells.swap(sorted_);
    rows_ = 0;
    return true;
}

namespace {

// Collects a sweep's rows for Sorted::Swept; gives up on rows of several styles (mixed) and on
// rows whose coverage runs on to the clip's right edge (an unclosed outline: moved, its run
// would still end at the clip edge, not the moved one).
struct SweepRecorder {
    CellRasterizer::Sorted::Swept& w;
    int32_t y0;
    int clipX1;
    bool ok = true;
    int lastRow = -1;

    void spans(uint32_t style, int y, const CoverageSpan* s, int n, const uint8_t* covers) {
        const int r = y - y0;
        if (style > 0xFFFF || r <= lastRow || s[n - 1].x + s[n - 1].len >= clipX1) {
            ok = false;
            return;
        }
        for (int k = lastRow + 1; k <= r; ++k) {  // rows without spans in between
            w.spanStart[k] = static_cast<uint32_t>(w.spans.size());
            w.coverStart[k] = static_cast<uint32_t>(w.covers.size());
        }
        w.style[r] = static_cast<uint16_t>(style);
        int used = 0;
        for (int i = 0; i < n; ++i)
            if (s[i].alpha < 0) used = std::max(used, s[i].coverOffset + s[i].len);
        w.spans.insert(w.spans.end(), s, s + n);
        w.covers.insert(w.covers.end(), covers, covers + used);
        lastRow = r;
    }
    void mixed(int, int, int, const StyleAlpha*, int) { ok = false; }
};

}  // namespace

void CellRasterizer::recordSweep(FillRule rule, Sorted& sorted) {
    sorted.swept.reset();
    if (sorted.rows == 0) return;
    auto w = std::make_unique<Sorted::Swept>();
    w->rule = rule;
    const size_t rows = static_cast<size_t>(sorted.rows);
    w->spanStart.assign(rows + 1, 0);
    w->coverStart.assign(rows + 1, 0);
    w->style.assign(rows, 0);
    SweepRecorder rec{*w, sorted.y0, sorted.clipX1};
    sweepView(rule, rec, {sorted.y0, sorted.rows, sorted.clipX1, 0, sorted.maxStyle, sorted.rowStart.data(),
                          sorted.cells.data()},
              0, sorted.rows);
    if (!rec.ok) return;
    for (size_t k = static_cast<size_t>(rec.lastRow + 1); k <= rows; ++k) {
        w->spanStart[k] = static_cast<uint32_t>(w->spans.size());
        w->coverStart[k] = static_cast<uint32_t>(w->covers.size());
    }
    w->spans.shrink_to_fit();
    w->covers.shrink_to_fit();
    sorted.swept = std::move(w);
}

namespace {

void insertionSort(CellRasterizer::RowCell* row, uint32_t n) {
    for (uint32_t i = 1; i < n; ++i) {
        if (row[i - 1].key <= row[i].key) continue;
        CellRasterizer::RowCell v = row[i];
        uint32_t j = i;
        while (j > 0 && row[j - 1].key > v.key) {
            row[j] = row[j - 1];
            --j;
        }
        row[j] = v;
    }
}

}  // namespace

void CellRasterizer::sortCells() {
    // Rows by a counting sort, then the cells of each row by (x, style): rows of a few cells
    // (outlines, strokes, small shapes: a handful of edge crossings each) by insertion; rows of
    // many cells (large multi-style shapes, traced pictures) by a counting sort on x over the
    // row's own x range, which leaves only cells sharing an x out of style order, for an
    // insertion pass that is then linear. Each row is in cache while it is sorted.
    const int32_t minY = minY_, maxY = maxY_;
    const size_t count = cellCount_;
    rowY0_ = minY;
    const int rows = maxY - minY + 1;
    rows_ = rows;
    rowStart_.assign(static_cast<size_t>(rows) + 1, 0);
    const Cell* cells = cells_.get();
    for (size_t i = 0; i < count; ++i) rowStart_[cells[i].y - minY + 1]++;
    for (int r = 0; r < rows; ++r) rowStart_[r + 1] += rowStart_[r];
    if (sorted_.size() < count) sorted_.resize(count);
    cursor_.assign(rowStart_.begin(), rowStart_.end() - 1);
    RowCell* sorted = sorted_.data();
    for (size_t i = 0; i < count; ++i) {
        const Cell& c = cells[i];
        RowCell& d = sorted[cursor_[c.y - minY]++];
        d.key = c.key;
        d.cover = c.cover;
        d.area = c.area;
    }
    // Sort (unless done) and merge each row in place; rows shrink, so rebuild the row table.
    uint32_t out = 0;
    for (int r = 0; r < rows; ++r) {
        uint32_t b = rowStart_[r], e = rowStart_[r + 1];
        rowStart_[r] = out;
        if (b == e) continue;
        RowCell* row = sorted_.data() + b;
        uint32_t n = e - b;
        const RowCell* src = row;
        if (n < 24) {
            insertionSort(row, n);
        } else {
            uint32_t lo = row[0].key >> 16, hi = lo;
            for (uint32_t i = 1; i < n; ++i) {
                const uint32_t x = row[i].key >> 16;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            const uint32_t span = hi - lo + 1;
            if (span <= 8 * n + 64) {
                if (xCount_.size() < span + 1) xCount_.resize(span + 1);
                if (rowTmp_.size() < n) rowTmp_.resize(n);
                uint32_t* countX = xCount_.data();
                std::fill(countX, countX + span + 1, 0u);
                for (uint32_t i = 0; i < n; ++i) countX[(row[i].key >> 16) - lo + 1]++;
                for (uint32_t k = 0; k < span; ++k) countX[k + 1] += countX[k];
                RowCell* tmp = rowTmp_.data();
                for (uint32_t i = 0; i < n; ++i) tmp[countX[(row[i].key >> 16) - lo]++] = row[i];
                insertionSort(tmp, n);  // only runs of one x can be out of order
                src = tmp;
            } else {
                std::sort(row, row + n, [](const RowCell& p, const RowCell& q) { return p.key < q.key; });
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (out > rowStart_[r] && sorted_[out - 1].key == src[i].key) {
                sorted_[out - 1].cover += src[i].cover;
                sorted_[out - 1].area += src[i].area;
            } else {
                sorted_[out++] = src[i];
            }
        }
    }
    rowStart_[rows] = out;
    cellCount_ = 0;
}

}  // namespace flash::render
