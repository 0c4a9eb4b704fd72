// Keeps the sorted coverage cells of shapes drawn the same way frame after frame (a static
// background, a paused sprite), so that they are swept again without being rasterized again.
// A drawing is cached the second frame in a row it is seen; entries unused for two frames go.
// Bounded by a byte budget: when full, nothing more is stored until entries expire.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "render/geometry.h"
#include "render/rasterizer.h"
#include "render/types.h"

namespace flash::render {

// A hash of everything in a geometry that shapes its coverage (not its paints).
uint64_t hashGeometry(const ShapeGeometry& g);

class CoverageCache {
public:
    struct Key {
        uint64_t shape = 0;  // hashGeometry
        Matrix matrix;
        IntRect clip;
        double stageScale = 0;
        uint32_t pass = 0;  // 0: fills, n: line style n
        bool aliased = false;
        bool operator==(const Key& o) const {
            return shape == o.shape && matrix == o.matrix && clip == o.clip && stageScale == o.stageScale &&
                   pass == o.pass && aliased == o.aliased;
        }
    };

    explicit CoverageCache(size_t budgetBytes = size_t(32) << 20) : budget_(budgetBytes) {}

    void beginFrame();
    // The cached coverage for `key` that serves a drawing at origin (x, y): made there, or
    // movable there (Sorted::fitsAt). Null when there is none.
    const CellRasterizer::Sorted* find(const Key& key, int x, int y);
    // After rasterizing `key` into `rast` (finished): stores it when it was also drawn in the
    // previous frame and fits the budget. The entry of a key that could not be used where the
    // shape is now gives way to the new drawing when that one can move, or when the shape
    // stays there (it was drawn there the frame before too). Returns the stored copy, or null.
    // Stored coverage keeps its sweep by `rule` too (CellRasterizer::recordSweep), made with
    // `rast`'s scratch.
    const CellRasterizer::Sorted* offer(const Key& key, CellRasterizer& rast, FillRule rule);

    size_t bytes() const { return bytes_; }
    size_t entries() const { return entries_.size(); }
    void clear();

private:
    struct Entry {
        Key key;
        uint64_t lastUsed = 0;
        uint64_t lent = 0;  // the last frame find() handed it out: it must not change then
        // Where the key was last drawn without the entry fitting, and in which frame.
        int32_t missX = 0, missY = 0;
        uint64_t missFrame = 0;
        CellRasterizer::Sorted sorted;
    };
    static uint64_t hashKey(const Key& k);

    size_t budget_;
    size_t bytes_ = 0;
    uint64_t frame_ = 0;
    std::unordered_map<uint64_t, std::unique_ptr<Entry>> entries_;
    std::unordered_map<uint64_t, uint64_t> seen_;  // key hash -> frame last drawn uncached
};

}  // namespace flash::render
