// The player core without scripts and sound: a parsed movie, its root clip, the virtual clock
// and the per-character caches used to draw it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "display/display_object.h"
#include "display/movie_clip.h"
#include "render/frame_buffer.h"
#include "render/geometry.h"
#include "render/renderer.h"
#include "swf/movie.h"

namespace flash::display {

class FontLibrary;
class LayerCompositor;

class Player {
public:
    explicit Player(std::shared_ptr<const swf::Movie> movie);
    ~Player();

    const swf::Movie& movie() const { return *movie_; }
    const std::shared_ptr<const swf::Movie>& moviePtr() const { return movie_; }
    MovieClip& root() { return *root_; }

    // Runs the root's first frame. Called once, before the first advance.
    void start();
    // One frame interval: every clip's playhead moves on.
    void advance();
    // Ticks done so far (0 after start).
    uint64_t tick() const { return tick_; }
    double frameRate() const;  // frames per second, never 0

    void setListener(TimelineListener* l) { listener_ = l; }
    TimelineListener* listener() const { return listener_; }
    // The sound engine's listener: hears every frame a timeline enters, before listener().
    void setSoundListener(TimelineListener* l) { soundListener_ = l; }
    TimelineListener* soundListener() const { return soundListener_; }

    // A new object for a character of the dictionary; null when the id is unknown or the
    // limits on nesting and object count are reached. Clips have not run their first frame yet.
    std::unique_ptr<DisplayObject> instantiate(uint16_t characterId, int nesting);
    // An empty clip with a one-frame timeline of its own, for scripts.
    std::unique_ptr<MovieClip> createEmptyClip(int nesting);
    // An empty text field (100 x 100 pixels), for scripts; null at the object limit.
    std::unique_ptr<DisplayObject> createTextField(int nesting);
    size_t objectCount() const { return objects_.size(); }
    // Gives an unnamed clip, button or edit text placed by a timeline the name "instanceN"
    // the reference player gives it, N counting such objects over the player's lifetime.
    void assignDefaultName(DisplayObject& o);
    // A rewind passing a nameless placement that an existing instance stands for still uses
    // up the default name it would have given.
    void passDefaultName(const DisplayObject& o);
    // The embedded and device fonts of text fields.
    FontLibrary& fonts();
    // The live object with that serial, or null once it is gone.
    DisplayObject* find(uint64_t serial) const;

    // Draws the stage, fitted ShowAll into the target, margins in the background colour.
    void render(render::Renderer& renderer, const render::FrameBuffer& target);
    // Draws o's content as BitmapData.draw takes it (without o's own matrix and colour
    // transform) through m (o's space in twips -> target pixels) and cx over what target
    // holds, inside clip (target pixels).
    void renderObject(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx,
                      const render::IntRect& clip, render::Renderer& renderer, const render::FrameBuffer& target);

    // Drawing quality, as _quality names it. Below high, bitmaps are never smoothed; at best,
    // always; at high, as each bitmap fill asks.
    enum class Quality : uint8_t { Low, Medium, High, Best };
    void setQuality(Quality q);
    Quality quality() const { return quality_; }

    // Cached per character; null for unknown ids or undecodable data.
    std::shared_ptr<const render::Bitmap> bitmap(uint16_t id);
    const std::vector<render::ShapeGeometry>* shapeGeometry(uint16_t id);

    static constexpr int kMaxNesting = 64;
    static constexpr size_t kMaxObjects = 100000;
    static constexpr size_t kMaxBitmapCacheBytes = size_t(512) << 20;
    // Bitmaps decoded when the player is made, before any frame (at most about this much).
    static constexpr size_t kPreloadBitmapBytes = size_t(128) << 20;

private:
    friend class DisplayObject;
    friend class MovieClip;
    void adopt(DisplayObject& o);
    void objectDestroyed(DisplayObject& o) { objects_.erase(o.serial_); }
    void preloadBitmaps();

    std::shared_ptr<const swf::Movie> movie_;
    std::unique_ptr<MovieClip> root_;
    TimelineListener* listener_ = nullptr;
    TimelineListener* soundListener_ = nullptr;
    uint64_t tick_ = 0;
    uint64_t nextSerial_ = 1;
    uint64_t instanceCounter_ = 0;
    uint32_t rootFrameReached_ = 0;  // the furthest root frame entered: its definitions exist
    std::unordered_map<uint64_t, DisplayObject*> objects_;
    std::unordered_map<uint16_t, std::shared_ptr<const render::Bitmap>> bitmaps_;
    size_t bitmapBytes_ = 0;
    std::unordered_map<uint16_t, std::vector<render::ShapeGeometry>> shapes_;
    std::unique_ptr<FontLibrary> fonts_;
    std::unique_ptr<LayerCompositor> layers_;  // offscreen layers for filters and blend modes
    Quality quality_ = Quality::High;
};

}  // namespace flash::display
