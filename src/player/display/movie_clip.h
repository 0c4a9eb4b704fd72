// A movie clip: a timeline (the root's or a sprite's) and the display list it drives.
#pragma once

#include <functional>

#include "display/display_object.h"
#include "display/drawing.h"

namespace flash::display {

class MovieClip : public DisplayObject {
public:
    MovieClip(Player& player, uint16_t characterId, const swf::Timeline* timeline);
    ~MovieClip() override;

    // Timeline state. Frames are 1-based; 0 means no frame has run yet.
    int currentFrame() const { return currentFrame_; }
    // The root movie plays the frames its stream holds, whatever its header declares.
    int totalFrames() const;
    bool isPlaying() const { return playing_; }
    const swf::Frame* frameTags(int frame) const;

    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    // Moves the playhead to frame n (clamped to 1..totalFrames) the way the reference player
    // does: going forward applies the skipped frames' tags as one change; going back rebuilds
    // the display list from frame 1, keeping the instances that persist (same character at the
    // same depth, placed no later than n). Does nothing when n is the current frame.
    void gotoFrame(int n);
    // Frame with that label (case-insensitive), or false when there is none.
    bool gotoLabel(const std::string& label);
    int frameOfLabel(const std::string& label) const;  // 0 when not found
    // While a frame is entered: true when a goto past the last frame brought it there (its
    // actions do not run).
    bool enteringPastEnd() const { return enteringPastEnd_; }

    // One tick of this clip and its descendants, the most recently made clip first: each
    // playhead advances when playing (looping after the last frame when there is more than one).
    void advance();
    // One tick of this clip's own playhead.
    void step();
    // Runs the first frame: called once when the clip is created.
    virtual void runFirstFrame();

    // Children in depth order.
    const std::map<int, std::unique_ptr<DisplayObject>>& children() const { return children_; }
    DisplayObject* childAt(int depth) const;
    DisplayObject* childByName(const std::string& name) const;
    // For scripts: adds or removes an object that the timeline does not manage.
    DisplayObject* addChild(std::unique_ptr<DisplayObject> obj, int depth);
    void removeChild(int depth);
    // Exchanges what lies at two depths (either may be empty); the moved objects leave the
    // timeline's control, except that a RemoveObject of their new depth removes them.
    void swapChildren(int depthA, int depthB);

    Player& player() const { return player_; }

protected:
    // For containers that are not timelines of their own (buttons).
    MovieClip(Player& player, ObjectKind kind, uint16_t characterId);
    void takeDefaultName();

public:

    // Vector drawing made by scripts, drawn under the children, layer by layer.
    const std::vector<render::ShapeGeometry>& drawing() const { return drawing_.layers(); }
    Drawing& drawingApi() { return drawing_; }
    const Drawing& drawingApi() const { return drawing_; }

private:
    // A clip a seek made: its serial, and the frame and tag index of its PlaceObject.
    struct Placed {
        uint64_t serial;
        int frame;
        size_t tagIndex;
    };
    // Applies the frames' tags; returns the clips it placed, in tag order.
    std::vector<Placed> seek(int target);
    // A child taken off the list: destroyed, or kept at a negative depth while it unloads.
    void retire(std::unique_ptr<DisplayObject> gone);
    void runFirstFrames(const std::vector<Placed>& placed);
    // Enters a frame whose tags were applied: its actions run in tag order with the first
    // frames of the clips it placed (own: placed by this frame's tags).
    void enterFrame(int frame, const std::vector<Placed>& own);
    void collectClips(std::vector<uint64_t>& out, int depthLeft) const;

    Player& player_;
    const swf::Timeline* timeline_;
    int currentFrame_ = 0;
    bool playing_ = true;
    bool enteringPastEnd_ = false;
    uint64_t createdAtTick_ = 0;
    std::map<int, std::unique_ptr<DisplayObject>> children_;
    Drawing drawing_;
};

// A video object (DefineVideoStream) placed on a timeline: scripts reach it by name like a
// clip; it has no timeline or children of its own, and its frames are not decoded.
class VideoInstance : public MovieClip {
public:
    VideoInstance(Player& player, uint16_t characterId);
};

// A button shows the characters of one state as its children; without input that is the up
// state. Its actions are left to the script engine.
class ButtonInstance : public MovieClip {
public:
    ButtonInstance(Player& player, uint16_t characterId, const swf::Button& def);
    const swf::Button& definition() const { return def_; }
    void runFirstFrame() override;
    enum class State : uint8_t { Up, Over, Down };
    State state() const { return state_; }
    // Rebuilds the children for another state.
    void setState(State s);

private:
    const swf::Button& def_;
    State state_ = State::Up;
    bool built_ = false;
};

}  // namespace flash::display
