#include "display/movie_clip.h"

#include <algorithm>
#include <cctype>

#include "display/player.h"

namespace flash::display {

DisplayObject::~DisplayObject() {
    if (owner_) owner_->objectDestroyed(*this);
}

MovieClip* DisplayObject::asClip() {
    return kind_ == ObjectKind::MovieClip || kind_ == ObjectKind::Button ? static_cast<MovieClip*>(this) : nullptr;
}

MovieClip::MovieClip(Player& player, uint16_t characterId, const swf::Timeline* timeline)
    : DisplayObject(ObjectKind::MovieClip, characterId), player_(player), timeline_(timeline),
      createdAtTick_(player.tick()) {}

MovieClip::MovieClip(Player& player, ObjectKind kind, uint16_t characterId)
    : DisplayObject(kind, characterId), player_(player), timeline_(nullptr), createdAtTick_(player.tick()) {
    currentFrame_ = 1;
    playing_ = false;
}

MovieClip::~MovieClip() = default;

ButtonInstance::ButtonInstance(Player& player, uint16_t characterId, const swf::Button& def)
    : MovieClip(player, ObjectKind::Button, characterId), def_(def) {}

void ButtonInstance::runFirstFrame() {
    if (built_) return;
    takeDefaultName();
    built_ = true;
    setState(State::Up);
}

void ButtonInstance::setState(State s) {
    state_ = s;
    built_ = true;
    std::vector<int> depths;
    for (auto& [d, c] : children()) depths.push_back(d);
    for (int d : depths) removeChild(d);
    for (const swf::ButtonRecord& r : def_.records) {
        bool shown = s == State::Up ? r.up : s == State::Over ? r.over : r.down;
        if (!shown || childAt(r.depth)) continue;
        std::unique_ptr<DisplayObject> obj = player().instantiate(r.characterId, nesting + 1);
        if (!obj) continue;
        obj->matrix = r.matrix;
        obj->colorTransform = r.colorTransform;
        obj->effects.blendMode = r.blendMode;
        obj->effects.filters = r.filters;
        obj->placedByTimeline = false;
        obj->wantsDefaultName = true;
        if (!obj->asClip()) player().assignDefaultName(*obj);
        DisplayObject* raw = addChild(std::move(obj), r.depth);
        if (MovieClip* clip = raw ? raw->asClip() : nullptr) clip->runFirstFrame();
    }
}

int MovieClip::totalFrames() const {
    if (!timeline_) return 1;
    if (timeline_ == &player_.movie().timeline) return std::max<int>(1, timeline_->streamFrames);
    return timeline_->frameCount;
}

const swf::Frame* MovieClip::frameTags(int frame) const {
    static const swf::Frame kEmpty;
    if (!timeline_ || frame < 1 || frame > totalFrames()) return nullptr;
    if (frame > static_cast<int>(timeline_->frames.size())) return &kEmpty;
    return &timeline_->frames[frame - 1];
}

DisplayObject* MovieClip::childAt(int depth) const {
    auto it = children_.find(depth);
    return it == children_.end() ? nullptr : it->second.get();
}

DisplayObject* MovieClip::childByName(const std::string& name) const {
    for (auto& [d, c] : children_)
        if (c->name == name) return c.get();
    return nullptr;
}

DisplayObject* MovieClip::addChild(std::unique_ptr<DisplayObject> obj, int depth) {
    if (!obj) return nullptr;
    removeChild(depth);
    obj->parent_ = this;
    obj->depth = depth;
    DisplayObject* raw = obj.get();
    children_[depth] = std::move(obj);
    if (player_.listener()) player_.listener()->objectPlaced(*raw);
    return raw;
}

void MovieClip::removeChild(int depth) {
    auto it = children_.find(depth);
    if (it == children_.end()) return;
    std::unique_ptr<DisplayObject> gone = std::move(it->second);
    children_.erase(it);
    retire(std::move(gone));
}

void MovieClip::retire(std::unique_ptr<DisplayObject> gone) {
    TimelineListener* l = player_.listener();
    if (l && !gone->unloading && gone->asClip() && l->unloadsFirst(*gone)) {
        // It stays until its unload handlers have run, out of the timeline's way at the
        // depth the reference player moves it to.
        int d = -gone->depth - 1;
        if (!children_.count(d)) {
            gone->depth = d;
            gone->unloading = true;
            gone->placedByTimeline = false;
            DisplayObject* raw = gone.get();
            children_[d] = std::move(gone);
            l->unloadStarted(*raw);
            return;
        }
    }
    if (l) l->objectRemoved(*gone);
}

static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int MovieClip::frameOfLabel(const std::string& label) const {
    if (!timeline_) return 0;
    std::string want = lower(label);
    for (size_t i = 0; i < timeline_->frames.size(); ++i)
        for (const std::string& l : timeline_->frames[i].labels)
            if (lower(l) == want) return static_cast<int>(i + 1);
    return 0;
}

bool MovieClip::gotoLabel(const std::string& label) {
    int f = frameOfLabel(label);
    if (!f) return false;
    gotoFrame(f);
    return true;
}

void MovieClip::gotoFrame(int n) {
    // A jump past the end lands on the last frame without running its actions.
    const bool pastEnd = n > totalFrames();
    n = std::clamp(n, 1, totalFrames());
    if (n == currentFrame_) return;
    enteringPastEnd_ = pastEnd;
    // A jump to the next frame is an ordinary step: the frame's actions come before the first
    // frames of the clips it placed. A longer jump places the clips of the skipped frames
    // first, so their first frames run before the target frame's actions.
    const bool step = n == currentFrame_ + 1;
    std::vector<uint64_t> placed = seek(n);
    if (!step) runFirstFrames(placed);
    enterFrame(n);
    enteringPastEnd_ = false;
    if (step) runFirstFrames(placed);
}

void MovieClip::takeDefaultName() {
    // A placed clip is named as its first frame starts, so the clips placed by that frame
    // are numbered before the next sibling, as the reference player numbers them.
    if (wantsDefaultName) player_.assignDefaultName(*this);
    wantsDefaultName = false;
}

void MovieClip::runFirstFrame() {
    if (currentFrame_ != 0) return;
    takeDefaultName();
    std::vector<uint64_t> placed = seek(1);
    enterFrame(1);
    runFirstFrames(placed);
}

void MovieClip::runFirstFrames(const std::vector<uint64_t>& placed) {
    for (uint64_t s : placed) {
        DisplayObject* o = player_.find(s);
        if (MovieClip* clip = o ? o->asClip() : nullptr) clip->runFirstFrame();
    }
}

void MovieClip::swapChildren(int a, int b) {
    if (a == b) return;
    auto ia = children_.find(a), ib = children_.find(b);
    std::unique_ptr<DisplayObject> oa = ia == children_.end() ? nullptr : std::move(ia->second);
    std::unique_ptr<DisplayObject> ob = ib == children_.end() ? nullptr : std::move(ib->second);
    if (ia != children_.end()) children_.erase(ia);
    if (ib != children_.end()) children_.erase(ib);
    if (oa) {
        oa->depth = b;
        oa->placedByTimeline = false;
        children_[b] = std::move(oa);
    }
    if (ob) {
        ob->depth = a;
        ob->placedByTimeline = false;
        children_[a] = std::move(ob);
    }
}

void MovieClip::enterFrame(int frame) {
    if (TimelineListener* sound = player_.soundListener()) sound->frameEntered(*this, frame);
    if (player_.listener()) player_.listener()->frameEntered(*this, frame);
}

void MovieClip::advance() {
    if (createdAtTick_ == player_.tick()) return;  // placed during this tick: its first frame just ran
    // The children tick before their parent, the topmost first, as the reference player's
    // execution order has it (newer clips first). Look each one up again since a listener
    // may have changed the list.
    std::vector<int> depths;
    depths.reserve(children_.size());
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (it->second->asClip() && !it->second->unloading) depths.push_back(it->first);
    std::vector<uint64_t> serials;
    serials.reserve(depths.size());
    for (int d : depths) serials.push_back(children_[d]->serial());
    for (uint64_t s : serials) {
        DisplayObject* c = player_.find(s);
        if (MovieClip* clip = c && c->parent() == this ? c->asClip() : nullptr) clip->advance();
    }
    if (playing_) {
        if (currentFrame_ < totalFrames()) {
            std::vector<uint64_t> placed = seek(currentFrame_ + 1);
            enterFrame(currentFrame_);
            runFirstFrames(placed);
        } else if (totalFrames() > 1) {
            std::vector<uint64_t> placed = seek(1);
            enterFrame(1);
            runFirstFrames(placed);
        }
    }
}

namespace {

// What the timeline says should be at one depth after the frames of a seek.
struct PlaceState {
    uint16_t characterId = 0;
    int placedAtFrame = 0;
    DisplayObject* existing = nullptr;  // instance that is still valid for this entry
    std::optional<swf::Matrix> matrix;
    std::optional<swf::ColorTransform> colorTransform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<uint8_t> blendMode;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<std::vector<render::Filter>> filters;
    std::optional<uint32_t> opaqueBackground;
    std::vector<uint8_t> clipActions;
};

void merge(PlaceState& s, const swf::PlaceObject& po) {
    if (po.matrix) s.matrix = po.matrix;
    if (po.colorTransform) s.colorTransform = po.colorTransform;
    if (po.ratio) s.ratio = po.ratio;
    if (po.name) s.name = po.name;
    if (po.clipDepth) s.clipDepth = po.clipDepth;
    if (po.blendMode) s.blendMode = po.blendMode;
    if (po.cacheAsBitmap) s.cacheAsBitmap = po.cacheAsBitmap;
    if (po.visible) s.visible = po.visible;
    if (po.version == 3 && (po.blendMode || po.hasFilters)) s.filters = po.filters;
    if (po.backgroundColor)
        s.opaqueBackground = (uint32_t(po.backgroundColor->r) << 16) | (po.backgroundColor->g << 8) | po.backgroundColor->b;
}

// Applies the entry to an object. reset: fields the entry does not set go back to defaults
// (a rebuild from frame 1 knows the whole history of the depth).
void applyState(DisplayObject& o, const PlaceState& s, bool reset) {
    if (!o.transformedByScript) {
        if (s.matrix) o.matrix = *s.matrix;
        else if (reset) o.matrix = swf::Matrix{};
        if (s.colorTransform) o.colorTransform = *s.colorTransform;
        else if (reset) o.colorTransform = swf::ColorTransform{};
    }
    if (s.ratio) o.ratio = *s.ratio;
    else if (reset) o.ratio = 0;
    if (s.name) o.name = *s.name;
    if (s.clipDepth) o.clipDepth = *s.clipDepth;
    else if (reset) o.clipDepth = 0;
    if (s.blendMode) o.effects.blendMode = *s.blendMode;
    else if (reset) o.effects.blendMode = 0;
    if (s.cacheAsBitmap) o.effects.cacheAsBitmap = *s.cacheAsBitmap;
    if (s.visible) o.visible = *s.visible;
    if (s.filters) o.effects.filters = *s.filters;
    if (s.opaqueBackground) {
        o.effects.hasOpaqueBackground = true;
        o.effects.opaqueBackground = *s.opaqueBackground;
    }
}

}  // namespace

std::vector<uint64_t> MovieClip::seek(int target) {
    std::vector<uint64_t> placed;
    if (!timeline_) {
        currentFrame_ = 1;
        return placed;
    }
    target = std::clamp(target, 1, totalFrames());
    const bool rewind = target <= currentFrame_;
    std::map<int, PlaceState> state;
    int from = 1;
    if (!rewind) {
        from = currentFrame_ + 1;
        for (auto& [d, c] : children_) {
            if (!c->placedByTimeline) continue;
            PlaceState s;
            s.characterId = c->characterId();
            s.placedAtFrame = c->placedAtFrame;
            s.existing = c.get();
            state[d] = std::move(s);
        }
    }
    const int stored = static_cast<int>(timeline_->frames.size());
    // Depths the target frame clears after its actions: their unload handlers run after them.
    std::vector<int> clearedAfterActions;
    for (int f = from; f <= std::min(target, stored); ++f) {
        bool actionsSeen = false;
        for (const swf::FrameTag& tag : timeline_->frames[f - 1].tags) {
            if (const auto* raw = std::get_if<swf::RawTag>(&tag)) {
                if (raw->code == 12) actionsSeen = true;  // DoAction
                continue;
            }
            if (const auto* po = std::get_if<swf::PlaceObject>(&tag)) {
                auto it = state.find(po->depth);
                if (!po->move) {
                    if (!po->characterId) continue;
                    if (it != state.end()) {  // depth taken: ignored, with the reference player's warning
                        if (!rewind && player_.listener()) player_.listener()->placeFailed(*this, po->depth);
                        continue;
                    }
                    PlaceState s;
                    s.characterId = *po->characterId;
                    s.placedAtFrame = f;
                    s.clipActions = po->clipActions;
                    merge(s, *po);
                    state[po->depth] = std::move(s);
                } else {
                    if (it == state.end()) {
                        // A move onto an empty depth places the character when one is given.
                        if (!po->characterId) continue;
                        PlaceState s;
                        s.characterId = *po->characterId;
                        s.placedAtFrame = f;
                        s.clipActions = po->clipActions;
                        merge(s, *po);
                        state[po->depth] = std::move(s);
                        continue;
                    }
                    if (po->characterId && *po->characterId != it->second.characterId) {
                        it->second.characterId = *po->characterId;  // replace, keeping the transform
                    }
                    merge(it->second, *po);
                }
            } else if (const auto* ro = std::get_if<swf::RemoveObject>(&tag)) {
                state.erase(ro->depth);
                if (actionsSeen && f == target) clearedAfterActions.push_back(ro->depth);
            }
        }
    }

    // Reconcile the display list with the state.
    std::vector<int> drop;
    for (auto& [d, c] : children_) {
        if (!c->placedByTimeline) continue;
        auto it = state.find(d);
        bool keep = false;
        if (it != state.end() && it->second.characterId == c->characterId()) {
            keep = rewind ? c->placedAtFrame <= target : it->second.existing == c.get();
        }
        if (keep) it->second.existing = c.get();
        else drop.push_back(d);
    }
    for (int d : drop) {
        auto at = children_.find(d);
        if (at == children_.end() || !at->second) continue;  // a listener's script removed it already
        std::unique_ptr<DisplayObject> old = std::move(at->second);
        children_.erase(at);
        auto it = state.find(d);
        if (it != state.end() && it->second.existing == old.get()) {
            // The character at this depth was replaced: the new object takes over the old
            // one's placement where the tags did not give a new one.
            PlaceState& s = it->second;
            s.existing = nullptr;
            if (!s.matrix) s.matrix = old->matrix;
            if (!s.colorTransform) s.colorTransform = old->colorTransform;
            if (!s.name && !old->name.empty()) s.name = old->name;
            if (!s.clipDepth && old->clipDepth) s.clipDepth = old->clipDepth;
            if (!s.ratio) s.ratio = old->ratio;
            s.placedAtFrame = old->placedAtFrame;
        }
        old->unloadAfterFrameActions =
            std::find(clearedAfterActions.begin(), clearedAfterActions.end(), d) != clearedAfterActions.end();
        retire(std::move(old));
    }
    currentFrame_ = target;

    for (auto& [d, s] : state) {
        if (s.existing) {
            applyState(*s.existing, s, rewind);
            continue;
        }
        if (children_.count(d)) continue;  // a script object holds this depth
        std::unique_ptr<DisplayObject> obj = player_.instantiate(s.characterId, nesting + 1);
        if (!obj) continue;
        obj->placedByTimeline = true;
        obj->placedAtFrame = s.placedAtFrame;
        obj->clipActions = s.clipActions;
        applyState(*obj, s, true);
        obj->wantsDefaultName = true;
        if (!obj->asClip()) player_.assignDefaultName(*obj);
        obj->parent_ = this;
        obj->depth = d;
        DisplayObject* raw = obj.get();
        children_[d] = std::move(obj);
        if (player_.listener()) player_.listener()->objectPlaced(*raw);
        if (raw->asClip()) placed.push_back(raw->serial());
    }
    return placed;
}

}  // namespace flash::display
