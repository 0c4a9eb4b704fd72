// A small in-memory display tree that implements the VM's host interfaces for tests: clips
// with properties, children by name and depth, frames with action blocks, and a trace log.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/host.h"
#include "avm1/vm.h"

namespace avm1test {

// Keeps a tree of clips in memory and answers the VM's host calls from it, so scripts can run
// against plain data. The host owns the root clip, and each clip owns its children in a map keyed
// by depth. New children come from addChild, and the script-facing creators then bind them to the
// VM. Clips that are removed or displaced are unbound with their whole subtree and moved to the
// host's graveyard, so raw pointers to them stay usable. attach must run before scripts create or
// remove clips, because those paths use the host's VM pointer.
class StubHost;

class StubClip : public avm1::DisplayNode {
public:
    StubClip(StubHost& host, StubClip* parent, std::string name, int depth, avm1::NodeKind kind = avm1::NodeKind::MovieClip)
        : host_(host), parent_(parent), name_(std::move(name)), depth_(depth), kind_(kind) {}

    avm1::NodeKind kind() const override { return kind_; }
    std::string name() const override { return name_; }
    void setName(const std::string& n) override { name_ = n; }
    DisplayNode* parent() const override { return parent_; }
    int depth() const override { return depth_; }
    int levelNumber() const override { return parent_ ? -1 : level_; }
    // Walks the children in ascending depth, so when two share a name the one at the lowest depth
    // is returned. A true cs asks for an exact match.
    DisplayNode* childByName(std::string_view n, bool cs) const override {
        for (auto& kv : children_) {
            const std::string& cn = kv.second->name_;
            if (cs ? cn == n : avm1::equalsIgnoreCase(cn, n)) return kv.second.get();
        }
        return nullptr;
    }
    DisplayNode* childAtDepth(int d) const override {
        auto it = children_.find(d);
        return it == children_.end() ? nullptr : it->second.get();
    }
    void children(std::vector<DisplayNode*>& out) const override {
        for (auto& kv : children_) out.push_back(kv.second.get());
    }

    double getNumber(avm1::ClipProp p) const override {
        using P = avm1::ClipProp;
        switch (p) {
            case P::X: return x_;
            case P::Y: return y_;
            case P::XScale: return xscale_;
            case P::YScale: return yscale_;
            // Frames are stored from 0 but reported from 1: currentFrame_ 2 reads as 3.
            case P::CurrentFrame: return currentFrame_ + 1;
            // A clip with no frame data still counts as one frame, in line with the clamp in
            // gotoFrame.
            case P::TotalFrames: return static_cast<double>(std::max<std::size_t>(1, frames_.size()));
            case P::FramesLoaded: return static_cast<double>(std::max<std::size_t>(1, frames_.size()));
            case P::Alpha: return alpha_;
            case P::Visible: return visible_ ? 1 : 0;
            case P::Width: return width_;
            case P::Height: return height_;
            case P::Rotation: return rotation_;
            case P::FocusRect: return focusRect_;
            default: return 0;
        }
    }
    void setNumber(avm1::ClipProp p, double v) override {
        using P = avm1::ClipProp;
        switch (p) {
            case P::X: x_ = v; break;
            case P::Y: y_ = v; break;
            case P::XScale: xscale_ = v; break;
            case P::YScale: yscale_ = v; break;
            case P::Alpha: alpha_ = v; break;
            case P::Visible: visible_ = v != 0; break;
            case P::Width: width_ = v; break;
            case P::Height: height_ = v; break;
            case P::Rotation: {
                // Folds the angle into -180 to 180. fmod keeps the sign of v, so both ends need a
                // correction: 270 becomes -90, -200 becomes 160, and 540 becomes 180, which stays.
                double r = std::fmod(v, 360.0);
                if (r > 180) r -= 360;
                if (r < -180) r += 360;
                rotation_ = r;
                break;
            }
            case P::FocusRect: focusRect_ = v; break;
            // Properties without a case, such as the frame counters, ignore writes; the playhead
            // moves through gotoFrame.
            default: break;
        }
    }
    std::string getString(avm1::ClipProp p) const override {
        if (p == avm1::ClipProp::Url) return "file:///test.swf";
        return {};
    }

    void play() override { playing_ = true; }
    void stop() override { playing_ = false; }
    // Takes a 0-based frame and clamps it: with 3 frames, 5 lands on 2 and -1 on 0. The play state
    // changes even if the frame does not.
    void gotoFrame(int f, bool andPlay) override {
        int total = static_cast<int>(std::max<std::size_t>(1, frames_.size()));
        f = std::max(0, std::min(f, total - 1));
        playing_ = andPlay;
        // Going to the current frame must not flag its scripts again, so nextFrame on the last
        // frame only stops the clip.
        if (f != currentFrame_) {
            currentFrame_ = f;
            pendingFrameScripts_ = true;
        }
    }
    // Gives a 0-based index, or -1 for an unknown label. Labels that differ only in case resolve
    // to the first in map order, so "End" wins over "end".
    int frameOfLabel(std::string_view label) const override {
        for (auto& kv : labels_)
            if (avm1::equalsIgnoreCase(kv.first, label)) return kv.second;
        return -1;
    }
    void nextFrame() override { gotoFrame(currentFrame_ + 1, false); }
    void prevFrame() override { gotoFrame(currentFrame_ - 1, false); }
    void frameActions(int frame, std::vector<avm1::ActionCode>& out) const override {
        // A frame outside the list adds nothing; out is appended to, not cleared.
        if (frame >= 0 && frame < static_cast<int>(frames_.size()))
            for (auto& c : frames_[frame]) out.push_back(c);
    }

    DisplayNode* duplicate(const std::string& name, int depth) override;
    DisplayNode* attachMovie(const std::string& id, const std::string& name, int depth) override;
    DisplayNode* createEmptyMovieClip(const std::string& name, int depth) override;
    DisplayNode* createTextField(const std::string& name, int depth, double x, double y, double w, double h) override;
    void remove() override;
    void swapDepths(int depth) override;
    void swapDepths(DisplayNode* other) override;
    // One above the highest child, and at least 0: children at 0 and 4 give 5, while a lone child
    // at -5 gives 0.
    int nextHighestDepth() const override {
        int d = 0;
        for (auto& kv : children_) d = std::max(d, kv.first + 1);
        return d;
    }

    bool getExtra(std::string_view name, avm1::Value& out) const override {
        // Both names read the same stored text, and only on text fields; false means the name is
        // not handled here.
        if (kind_ == avm1::NodeKind::TextField && (name == "text" || name == "htmlText")) {
            out = avm1::Value(text_);
            return true;
        }
        return false;
    }
    bool setExtra(std::string_view name, const avm1::Value& v) override {
        if (kind_ == avm1::NodeKind::TextField && (name == "text" || name == "htmlText")) {
            text_ = v.isString() ? v.asString().str() : std::string();
            return true;
        }
        return false;
    }

    // Test-side API
    StubClip* addChild(const std::string& name, int depth, avm1::NodeKind kind = avm1::NodeKind::MovieClip);
    std::vector<std::vector<avm1::ActionCode>> frames_;
    std::map<std::string, int> labels_;
    int currentFrame_ = 0;
    bool playing_ = true;
    // Raised when gotoFrame lands on a different frame. The class does not lower it, so whoever
    // runs the scripts has to.
    bool pendingFrameScripts_ = false;
    int level_ = 0;
    // Owns the children. Each key must equal the child's depth_, so the two have to change
    // together, as in swapDepths.
    std::map<int, std::unique_ptr<StubClip>> children_;
    StubClip* parentClip() const { return parent_; }

private:
    std::unique_ptr<StubClip> detach();
    StubHost& host_;
    StubClip* parent_;
    std::string name_;
    int depth_;
    avm1::NodeKind kind_;
    double x_ = 0, y_ = 0, xscale_ = 100, yscale_ = 100, alpha_ = 100, width_ = 0, height_ = 0, rotation_ = 0;
    // Reads as NaN until a script sets it, which keeps "unset" apart from 0.
    double focusRect_ = NAN;
    bool visible_ = true;
    std::string text_;
};

class StubHost : public avm1::Host {
public:
    explicit StubHost(int version = 8) : version_(version) {}
    void trace(std::string_view line) override { lines.emplace_back(line); }
    void log(std::string_view line) override { logs.emplace_back(line); }
    avm1::DisplayNode* level(int n) override { return n == 0 ? root.get() : nullptr; }
    double timerMs() override { return timeMs; }
    // Both clocks run on timeMs, so a test that moves it to 250 advances the timer and the date by
    // the same 250 ms.
    double epochMs() override { return epochBaseMs + timeMs; }
    int localOffsetMinutes(double) override { return offsetMinutes; }
    int rootSwfVersion() override { return version_; }
    void getURL(const std::string& url, const std::string&, int) override {
        // rfind with position 0 tests for a prefix, so text after the command still matches. Other
        // URLs are ignored.
        if (url.rfind("FSCommand:quit", 0) == 0) quit = true;
    }

    void attach(avm1::Vm& v) {
        vm = &v;
        // The root has no parent, which makes duplicate, remove and swapDepths leave it alone.
        root = std::make_unique<StubClip>(*this, nullptr, "", -16384);
        v.bindNode(root.get());
    }
    std::string joined() const {
        std::string s;
        for (auto& l : lines) { s += l; s += '\n'; }
        return s;
    }

    std::vector<std::string> lines;
    std::vector<std::string> logs;  // diagnostics (script stops), not part of the trace
    double timeMs = 0;
    int offsetMinutes = 0;
    double epochBaseMs = 1.0e12;
    bool quit = false;
    avm1::Vm* vm = nullptr;
    std::unique_ptr<StubClip> root;
    std::vector<std::unique_ptr<StubClip>> graveyard;  // removed clips stay valid for the test
    int version_;
};

// Creates a child at the given depth, displacing any clip already there. It does not bind the new
// clip to the VM; the caller does that.
inline StubClip* StubClip::addChild(const std::string& name, int depth, avm1::NodeKind kind) {
    auto it = children_.find(depth);
    if (it != children_.end()) {
        // The clip that held the depth leaves the display list (its object lives on).
        std::unique_ptr<StubClip> old = std::move(it->second);
        // Ownership was moved out first, because erasing the entry would otherwise destroy the
        // clip.
        children_.erase(it);
        // Visits the clip and all its descendants with an explicit stack, since each one has its
        // own binding to drop.
        std::vector<StubClip*> stack{old.get()};
        while (!stack.empty()) {
            StubClip* c = stack.back();
            stack.pop_back();
            for (auto& kv : c->children_) stack.push_back(kv.second.get());
            if (host_.vm) host_.vm->unbindNode(c);
        }
        // Only the top clip is stored, as it still owns its descendants.
        host_.graveyard.push_back(std::move(old));
    }
    auto c = std::make_unique<StubClip>(host_, this, name, depth, kind);
    StubClip* raw = c.get();
    children_[depth] = std::move(c);
    return raw;
}

inline avm1::DisplayNode* StubClip::duplicate(const std::string& name, int depth) {
    if (!parent_) return nullptr;
    // The copy is a sibling with the same kind. If depth is this clip's own, addChild moves this
    // clip to the graveyard, where it stays alive for the copying below.
    StubClip* c = parent_->addChild(name, depth, kind_);
    c->frames_ = frames_;
    c->labels_ = labels_;
    c->x_ = x_; c->y_ = y_; c->xscale_ = xscale_; c->yscale_ = yscale_; c->alpha_ = alpha_;
    c->rotation_ = rotation_; c->visible_ = visible_;
    host_.vm->bindNode(c);
    return c;
}

inline avm1::DisplayNode* StubClip::attachMovie(const std::string& id, const std::string& name, int depth) {
    StubClip* c = addChild(name, depth);
    // The id goes to the VM along with the clip; no frames are filled in here.
    host_.vm->bindNode(c, id);
    return c;
}

inline avm1::DisplayNode* StubClip::createEmptyMovieClip(const std::string& name, int depth) {
    StubClip* c = addChild(name, depth);
    host_.vm->bindNode(c);
    return c;
}

inline avm1::DisplayNode* StubClip::createTextField(const std::string& name, int depth, double x, double y, double w, double h) {
    StubClip* c = addChild(name, depth, avm1::NodeKind::TextField);
    c->x_ = x; c->y_ = y; c->width_ = w; c->height_ = h;
    host_.vm->bindNode(c);
    return c;
}

// Takes this clip out of its parent's map and hands ownership to the caller. It searches by
// pointer, not depth, and returns null if the clip is no longer there. parent_ and depth_ keep
// their values, which swapDepths relies on.
inline std::unique_ptr<StubClip> StubClip::detach() {
    auto& sib = parent_->children_;
    for (auto it = sib.begin(); it != sib.end(); ++it)
        if (it->second.get() == this) {
            std::unique_ptr<StubClip> self = std::move(it->second);
            sib.erase(it);
            return self;
        }
    return nullptr;
}

inline void StubClip::remove() {
    // Clips at negative depths cannot be removed by this call; depth 0 and up can.
    if (!parent_ || depth_ < 0) return;
    std::unique_ptr<StubClip> self = detach();
    // A second remove on the same clip ends here, since its parent no longer lists it.
    if (!self) return;
    // Children and this clip leave the display list.
    std::vector<StubClip*> stack{self.get()};
    while (!stack.empty()) {
        StubClip* c = stack.back();
        stack.pop_back();
        for (auto& kv : c->children_) stack.push_back(kv.second.get());
        host_.vm->unbindNode(c);
    }
    host_.graveyard.push_back(std::move(self));
}

// Moves this clip to depth, exchanging places with any sibling there: from 3 to 7, the clip at 7
// ends up at 3. An empty target is a plain move.
inline void StubClip::swapDepths(int depth) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    // Detaching first frees the old slot for the sibling, and makes a swap to the clip's own depth
    // find nothing and put it back.
    auto self = detach();
    auto it = sib.find(depth);
    if (it != sib.end()) {
        auto other = std::move(it->second);
        sib.erase(it);
        // depth_ must still hold the old depth here, so this clip's own field is updated only
        // afterwards.
        other->depth_ = depth_;
        sib[depth_] = std::move(other);
    }
    self->depth_ = depth;
    sib[depth] = std::move(self);
}

inline void StubClip::swapDepths(DisplayNode* other) {
    auto* o = static_cast<StubClip*>(other);
    // Only siblings can trade places, because depths are keys in one parent's map.
    if (o->parent_ != parent_ || o == this) return;
    swapDepths(o->depth_);
}

}  // namespace avm1test
