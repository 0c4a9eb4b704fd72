/*
 * Decides which rasterized drawings are kept and hands their sorted cells out again while they
 * still apply. A draw asks find() first and, on null, rasterizes and passes the result to offer().
 * Both maps are indexed by the same key hash, but only entries_ can check the full key behind it.
 * Ages are measured against frame_, so beginFrame() must run once before each frame's draws.
 */
#include "render/coverage_cache.h"

#include <cstring>

namespace flash::render {

namespace {

constexpr size_t kMaxSeen = 8192;

struct Hasher {
    uint64_t h = 0xcbf29ce484222325ull;
    void word(uint64_t w) {
        h ^= w;
        h *= 0x100000001b3ull;
        // Multiplying carries bits only upwards, and doubles such as 1.0 and 2.0 differ only near
        // the top; this fold brings high bits down for the next multiply to spread.
        h ^= h >> 29;
    }
    void real(double d) {
        uint64_t w;
        std::memcpy(&w, &d, sizeof w);
        word(w);
    }
};

}  // namespace

// Key holds this hash instead of the geometry, so a new field that alters coverage must be mixed
// in here, or find() would return cells of the old shape.
uint64_t hashGeometry(const ShapeGeometry& g) {
    Hasher h;
    h.word(g.edges.size());
    h.word(g.fills.size());
    h.word(g.nonZeroWinding);
    // Edges in four independent lanes, so that the multiplications do not wait on one another
    // (a text block or a traced picture has tens of thousands of edges, hashed every frame).
    Hasher lane[4];
    for (int k = 0; k < 4; ++k) lane[k].word(k);
    for (const Edge& e : g.edges) {
        lane[0].real(e.x0);
        lane[1].real(e.y0);
        lane[2].real(e.x1);
        lane[3].real(e.y1);
        lane[0].word(uint64_t(e.fill0) | uint64_t(e.fill1) << 16 | uint64_t(e.line) << 32 | uint64_t(e.curved) << 48);
        // Values left in cx and cy of a straight edge do not affect the hash.
        if (e.curved) {
            lane[1].real(e.cx);
            lane[2].real(e.cy);
        }
    }
    for (int k = 0; k < 4; ++k) h.word(lane[k].h);
    h.word(g.lines.size());
    for (const LineStyle& l : g.lines) {
        h.word(uint64_t(l.width) | uint64_t(l.startCap) << 16 | uint64_t(l.endCap) << 24 | uint64_t(l.join) << 32 |
               uint64_t(l.noHScale) << 40 | uint64_t(l.noVScale) << 41 | uint64_t(l.noClose) << 42);
        h.real(l.miterLimit);
    }
    return h.h;
}

uint64_t CoverageCache::hashKey(const Key& k) {
    Hasher h;
    h.word(k.shape);
    h.real(k.matrix.a);
    h.real(k.matrix.b);
    h.real(k.matrix.c);
    h.real(k.matrix.d);
    h.real(k.matrix.tx);
    h.real(k.matrix.ty);
    // The cast to uint32_t keeps a negative x0 from sign-extending over the half that holds y0.
    h.word(uint64_t(uint32_t(k.clip.x0)) | uint64_t(uint32_t(k.clip.y0)) << 32);
    h.word(uint64_t(uint32_t(k.clip.x1)) | uint64_t(uint32_t(k.clip.y1)) << 32);
    h.real(k.stageScale);
    h.word(k.pass | uint64_t(k.aliased) << 32);
    return h.h;
}

void CoverageCache::beginFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An entry last used in frame 10 survives the start of frame 11 and goes at the start of
        // 12.
        if (it->second->lastUsed + 2 <= frame_) {
            bytes_ -= it->second->sorted.bytes();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second + 1 < frame_) it = seen_.erase(it);
        else ++it;
    }
}

const CellRasterizer::Sorted* CoverageCache::find(const Key& key, int x, int y) {
    auto it = entries_.find(hashKey(key));
    if (it == entries_.end() || !(it->second->key == key)) return nullptr;
    Entry& e = *it->second;
    // Refreshed even if the placement fails below, so the entry lives on for offer() to replace.
    e.lastUsed = frame_;
    const bool here = e.sorted.originX == x && e.sorted.originY == y;
    if (!here && !e.sorted.fitsAt(x, y, key.clip)) return nullptr;
    e.lent = frame_;
    return &e.sorted;
}

const CellRasterizer::Sorted* CoverageCache::offer(const Key& key, CellRasterizer& rast, FillRule rule) {
    uint64_t h = hashKey(key);
    if (rast.overflowed()) return nullptr;
    if (auto it = entries_.find(h); it != entries_.end()) {
        // The same key drawn where its entry does not fit (moved into or out of the clip):
        // the entry now holds the new placement. A colliding key keeps the first.
        Entry& e = *it->second;
        // Cells lent this frame may still be in use through the returned pointer.
        if (!(e.key == key) || e.lent == frame_) return nullptr;
        // A shape cut by the clip as it moves would be stored anew every frame, for nothing.
        const bool stays = e.missFrame + 1 == frame_ && e.missX == rast.originX() && e.missY == rast.originY();
        if (!rast.movable() && !stays) {
            e.missX = rast.originX();
            e.missY = rast.originY();
            e.missFrame = frame_;
            return nullptr;
        }
        // Built aside, so that the old cells survive when the new ones exceed the budget.
        CellRasterizer::Sorted fresh;
        rast.exportSorted(fresh);
        const size_t old = e.sorted.bytes();
        rast.recordSweep(rule, fresh);
        if (bytes_ - old + fresh.bytes() > budget_) return nullptr;
        bytes_ = bytes_ - old + fresh.bytes();
        e.sorted = std::move(fresh);
        e.lastUsed = e.lent = frame_;
        return &e.sorted;
    }
    auto seen = seen_.find(h);
    // First offered in frame 10, a key is stored in 11; a repeat within frame 10 does not count.
    bool drawnLastFrame = seen != seen_.end() && seen->second + 1 == frame_;
    if (!drawnLastFrame) {
        if (seen != seen_.end()) seen->second = frame_;
        else if (seen_.size() < kMaxSeen) seen_.emplace(h, frame_);
        return nullptr;
    }
    // If the budget then refuses the drawing in frame 11, the key is noted afresh in 12 and tried
    // again in 13.
    seen_.erase(seen);
    auto e = std::make_unique<Entry>();
    e->key = key;
    e->lastUsed = e->lent = frame_;
    rast.exportSorted(e->sorted);
    rast.recordSweep(rule, e->sorted);
    size_t b = e->sorted.bytes();
    if (bytes_ + b > budget_) return nullptr;
    bytes_ += b;
    return &entries_.emplace(h, std::move(e)).first->second->sorted;
}

void CoverageCache::clear() {
    entries_.clear();
    seen_.clear();
    bytes_ = 0;
}

}  // namespace flash::render
