// The display tree: objects placed on a timeline (shapes, morphs, bitmaps, movie clips and
// characters not drawn yet such as text and buttons), each at a depth of its parent clip.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/effects.h"
#include "render/geometry.h"
#include "swf/movie.h"
#include "swf/records.h"

namespace flash::display {

class MovieClip;
class Player;

enum class ObjectKind : uint8_t { Shape, MorphShape, Bitmap, Text, MovieClip, Button, Other, EditText, Video };

class DisplayObject {
public:
    DisplayObject(ObjectKind kind, uint16_t characterId) : kind_(kind), characterId_(characterId) {}
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    ObjectKind kind() const { return kind_; }
    uint16_t characterId() const { return characterId_; }
    MovieClip* parent() const { return parent_; }
    MovieClip* asClip();

    int depth = 0;
    swf::Matrix matrix;
    swf::ColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;   // > 0: this object masks the depths above it up to clipDepth
    bool visible = true;
    // Filters, blend mode, cacheAsBitmap, opaqueBackground, scrollRect, scale9Grid.
    render::VisualEffects effects;
    std::vector<uint8_t> clipActions;  // raw CLIPACTIONS, for the script engine

    // A button a timeline move gave another character keeps its script object; going back it
    // counts as that character. 0 when never replaced.
    uint16_t replacedBy = 0;
    // Placed by a timeline tag (as opposed to by a script); only those take part in the
    // display-list rebuild of a goto.
    bool placedByTimeline = true;
    int placedAtFrame = 0;  // frame (1-based) of the parent's timeline whose tag placed it
    // Removed, kept until its unload handlers have run (it no longer plays).
    bool unloading = false;
    bool unloadAfterFrameActions = false;  // its frame removed it after the frame's actions
    // Placed by a timeline or a button without a name: it gets the default "instanceN".
    bool wantsDefaultName = false;
    // A script changed the transform: timeline moves no longer apply to it.
    bool transformedByScript = false;
    // setMask: the object whose shape clips this one, and, on that mask, the object it clips
    // (a mask is then drawn only as the other's clip). Serials; 0 for none.
    uint64_t maskSerial = 0;
    uint64_t maskOfSerial = 0;

    int nesting = 0;  // clips between this object and the root
    // Unique for the player's lifetime; Player::find(serial) tells whether it still exists.
    uint64_t serial() const { return serial_; }

private:
    friend class MovieClip;
    friend class Player;
    ObjectKind kind_;
    Player* owner_ = nullptr;  // counts live objects against the player's limit
    uint64_t serial_ = 0;
    uint16_t characterId_;
    MovieClip* parent_ = nullptr;
};

// A morph shape instance keeps the geometry of its last ratio.
class MorphInstance : public DisplayObject {
public:
    explicit MorphInstance(uint16_t id) : DisplayObject(ObjectKind::MorphShape, id) {}
    int cachedRatio = -1;
    render::ShapeGeometry cachedGeometry;
    int placedRatio = 0;  // the ratio it was placed with
    // The ratio scripts see (bounds, hit tests): the reference player reshapes a morph only
    // when it draws it, so this is the ratio last drawn, or the one it was placed with.
    int scriptRatio() const { return cachedRatio >= 0 ? cachedRatio : placedRatio; }
};

// Receives timeline events, for the script and sound engines. All calls happen during
// Player::advance or the timeline methods.
class TimelineListener {
public:
    virtual ~TimelineListener() = default;
    // Player::advance is about to move the timelines.
    virtual void tickStarting(Player&) {}
    // Player::advance is about to step this clip's playhead: its enterFrame event is due. The
    // clips step one after the other, the most recently made first.
    virtual void clipStepping(MovieClip&) {}
    // The tags of a frame have been applied to clip (its current frame is now `frame`, 1-based).
    // Raw tags of the frame (DoAction, StartSound, ...) are in clip.frameTags(frame).
    virtual void frameEntered(MovieClip&, int /*frame*/) {}
    // The frame's tags [fromTag, toTag) are due to run their actions now (after frameEntered).
    // A frame comes in pieces when it places clips: the first frame of a clip it places runs
    // between the frame's action tags before and after its PlaceObject tag. The last piece
    // has toTag == kAllTags.
    static constexpr size_t kAllTags = ~size_t(0);
    virtual void frameActions(MovieClip&, int /*frame*/, size_t /*fromTag*/, size_t /*toTag*/) {}
    virtual void objectPlaced(DisplayObject&) {}
    virtual void objectRemoved(DisplayObject&) {}
    // Asked before a clip is removed: true keeps it (at a negative depth, no longer playing)
    // until the listener has run its unload handlers; unloadStarted then follows, and the
    // listener removes it for good later with MovieClip::removeChild.
    virtual bool unloadsFirst(DisplayObject&) { return false; }
    virtual void unloadStarted(DisplayObject&) {}
    // A PlaceObject found its depth taken and was ignored.
    virtual void placeFailed(MovieClip&, int /*depth*/) {}
    // Player::start or Player::advance has finished moving the timelines.
    virtual void framesDone(Player&) {}
};

}  // namespace flash::display
