#include "display/movie_clip.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "display/player.h"

namespace flash::display {

DisplayObject::~DisplayObject() {
    if (owner_) owner_->objectDestroyed(*this);
}

MovieClip* DisplayObject::asClip() {
    return kind_ == ObjectKind::MovieClip || kind_ == ObjectKind::Button || kind_ == ObjectKind::Video
               ? static_cast<MovieClip*>(this)
               : nullptr;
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

VideoInstance::VideoInstance(Player& player, uint16_t characterId) : MovieClip(player, ObjectKind::Video, characterId) {}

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
    // A timeline plays the frames its stream holds, whatever its header declares.
    if (!timeline_) return 1;
    return std::max<int>(1, timeline_->streamFrames);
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
        // Another clip still unloading from the same depth (a rewind's passing clips) leaves
        // this one a depth further down.
        int d = -gone->depth - 1;
        for (int tries = 0; tries < 8 && children_.count(d) && d > INT32_MIN + (1 << 20); ++tries) d -= 1 << 20;
        if (!children_.count(d)) {
            gone->depth = d;
            gone->unloading = true;
            gone->placedByTimeline = false;
            DisplayObject* raw = gone.get();
            children_[d] = std::move(gone);
            // Its children that wait for no unload handler go at once: scripts of the clip's
            // handlers no longer find them.
            if (MovieClip* clip = raw->asClip()) {
                std::vector<int> leaving;
                for (const auto& [cd, child] : clip->children_)
                    if (!child->unloading && !(child->asClip() && l->unloadsFirst(*child))) leaving.push_back(cd);
                for (int cd : leaving) clip->removeChild(cd);
            }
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
    // The target frame's actions come before the first frames of the clips it placed itself;
    // the clips of the frames a jump skipped start before them.
    std::vector<Placed> placed = seek(n), skipped, own;
    for (const Placed& p : placed) (p.frame < n ? skipped : own).push_back(p);
    runFirstFrames(skipped);
    enterFrame(n, own);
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
    enterFrame(1, seek(1));
}

void MovieClip::runFirstFrames(const std::vector<Placed>& placed) {
    for (const Placed& p : placed) {
        DisplayObject* o = player_.find(p.serial);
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
    // A swapped clip no longer follows the timeline's moves, but the timeline still removes
    // what lies at a depth it clears.
    // A swapped object leaves the timeline's control (moves and rebuilds pass it by), but a
    // RemoveObject of the depth it now holds still removes it.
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

void MovieClip::enterFrame(int frame, const std::vector<Placed>& own) {
    if (TimelineListener* sound = player_.soundListener()) sound->frameEntered(*this, frame);
    TimelineListener* l = player_.listener();
    if (l) l->frameEntered(*this, frame);
    size_t done = 0;
    for (const Placed& p : own) {
        if (l && p.tagIndex > done) {
            l->frameActions(*this, frame, done, p.tagIndex);
            done = p.tagIndex;
        }
        DisplayObject* o = player_.find(p.serial);
        if (MovieClip* clip = o ? o->asClip() : nullptr) clip->runFirstFrame();
    }
    if (l) l->frameActions(*this, frame, done, TimelineListener::kAllTags);
    enteringPastEnd_ = false;
}

void MovieClip::collectClips(std::vector<uint64_t>& out, int depthLeft) const {
    out.push_back(serial());
    if (depthLeft <= 0) return;
    for (const auto& [d, c] : children_)
        if (const MovieClip* clip = c->asClip(); clip && !c->unloading) clip->collectClips(out, depthLeft - 1);
}

void MovieClip::advance() {
    // The reference player keeps one execution list of clips, the most recently made first
    // (serials grow with creation), and steps each one's timeline in that order whatever
    // their nesting. Each is looked up again since a script may have changed the tree.
    std::vector<uint64_t> serials;
    collectClips(serials, Player::kMaxNesting + 1);
    std::sort(serials.begin(), serials.end(), std::greater<uint64_t>());
    for (uint64_t s : serials) {
        DisplayObject* o = player_.find(s);
        MovieClip* clip = o ? o->asClip() : nullptr;
        if (!clip || clip->unloading) continue;
        bool inTree = true;
        for (const DisplayObject* p = clip->parent(); p && inTree; p = p->parent()) inTree = !p->unloading;
        if (!inTree) continue;
        if (player_.listener()) player_.listener()->clipStepping(*clip);
        clip->step();
    }
}

void MovieClip::step() {
    if (createdAtTick_ == player_.tick()) return;  // placed during this tick: its first frame just ran
    if (!playing_) return;
    if (currentFrame_ < totalFrames()) {
        std::vector<Placed> placed = seek(currentFrame_ + 1);
        enterFrame(currentFrame_, placed);
    } else if (totalFrames() > 1 && timeline_ && timeline_->loops) {
        enterFrame(1, seek(1));
    }
}

namespace {

// Depths below this one (ActionScript depths below 0) belong to the timeline.
constexpr int kTimelineDepthEnd = 16384;

// What the timeline says should be at one depth after the frames of a seek.
struct PlaceState {
    uint16_t characterId = 0;
    int placedAtFrame = 0;
    size_t tagIndex = 0;  // of the PlaceObject within its frame
    uint16_t shownCharacter = 0;  // a button kept through a replace: the character it now stands for
    uint32_t order = 0;  // new instances are made in the order of their tags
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
void applyState(DisplayObject& o, const PlaceState& s, bool reset, bool rename = true) {
    if (!o.transformedByScript) {
        if (s.matrix) o.matrix = *s.matrix;
        else if (reset) o.matrix = swf::Matrix{};
        if (s.colorTransform) o.colorTransform = *s.colorTransform;
        else if (reset) o.colorTransform = swf::ColorTransform{};
    }
    if (s.shownCharacter) o.replacedBy = s.shownCharacter;
    if (s.ratio) o.ratio = *s.ratio;
    else if (reset) o.ratio = 0;
    if (s.name && rename) o.name = *s.name;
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

std::vector<MovieClip::Placed> MovieClip::seek(int target) {
    std::vector<Placed> placed;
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
            s.characterId = c->replacedBy ? c->replacedBy : c->characterId();
            s.placedAtFrame = c->placedAtFrame;
            s.existing = c.get();
            state[d] = std::move(s);
        }
    }
    const int stored = static_cast<int>(timeline_->frames.size());
    // Depths the target frame clears after its actions: their unload handlers run after them.
    std::vector<int> clearedAfterActions;
    uint32_t placements = 0;
    std::vector<int> clearedScriptDepths;  // objects a RemoveObject finds that scripts put there
    // Going back, the reference player runs the frames again from the first: a clip that one
    // of them places and a later one removes again is made, gets its creation events and is
    // unloaded, unless the instance at its depth now stands for that placement.
    auto passThrough = [&](int d, const PlaceState& s) {
        const swf::Character* def = player_.movie().character(s.characterId);
        if (!def || !std::holds_alternative<swf::Sprite>(*def)) return;  // only clips leave a trace
        auto at = children_.find(d);
        if (at != children_.end() && at->second->placedByTimeline) {
            DisplayObject& c = *at->second;
            const bool sameCharacter = s.characterId == (c.replacedBy ? c.replacedBy : c.characterId());
            if (c.ratio == s.ratio.value_or(0) && (sameCharacter || (s.ratio && c.asClip()))) return;
        }
        if (player_.movie().definitionFrame(s.characterId) > player_.rootFrameReached_) return;
        std::unique_ptr<DisplayObject> obj = player_.instantiate(s.characterId, nesting + 1);
        if (!obj) return;
        obj->placedByTimeline = true;
        obj->placedAtFrame = s.placedAtFrame;
        obj->clipActions = s.clipActions;
        applyState(*obj, s, true);
        obj->parent_ = this;
        obj->depth = d;
        player_.assignDefaultName(*obj);
        if (player_.listener()) player_.listener()->objectPlaced(*obj);
        retire(std::move(obj));
    };
    for (int f = from; f <= std::min(target, stored); ++f) {
        bool actionsSeen = false;
        const std::vector<swf::FrameTag>& tags = timeline_->frames[f - 1].tags;
        for (size_t tagIndex = 0; tagIndex < tags.size(); ++tagIndex) {
            const swf::FrameTag& tag = tags[tagIndex];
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
                    s.tagIndex = tagIndex;
                    s.order = ++placements;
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
                        s.tagIndex = tagIndex;
                        s.order = ++placements;
                        s.clipActions = po->clipActions;
                        merge(s, *po);
                        state[po->depth] = std::move(s);
                        continue;
                    }
                    if (po->characterId && *po->characterId != it->second.characterId) {
                        // Replace, keeping the transform; a movie clip or a button is never
                        // replaced (its script object lives on).
                        const swf::Character* def = player_.movie().character(it->second.characterId);
                        const bool button = def && std::holds_alternative<swf::Button>(*def);
                        if (button) it->second.shownCharacter = *po->characterId;
                        else if (!def || !std::holds_alternative<swf::Sprite>(*def)) it->second.characterId = *po->characterId;
                    }
                    // A move keeps the instance's name.
                    std::optional<std::string> name = it->second.name;
                    merge(it->second, *po);
                    it->second.name = std::move(name);
                }
            } else if (const auto* ro = std::get_if<swf::RemoveObject>(&tag)) {
                if (rewind)
                    if (auto it = state.find(ro->depth); it != state.end()) passThrough(ro->depth, it->second);
                if (!rewind && !state.count(ro->depth)) {
                    auto at = children_.find(ro->depth);
                    if (at != children_.end() && !at->second->placedByTimeline && !at->second->unloading)
                        clearedScriptDepths.push_back(ro->depth);
                }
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
        if (it != state.end()) {
            const PlaceState& ps = it->second;
            const bool sameCharacter = ps.characterId == (c->replacedBy ? c->replacedBy : c->characterId());
            if (rewind) {
                // Going back, the reference player keeps an instance whose ratio matches the
                // target frame's placement, even one a later frame placed; a stated ratio
                // names a clip instance whatever its character.
                const swf::Character* def = player_.movie().character(ps.characterId);
                const bool spriteByRatio = ps.ratio && c->asClip() && def && std::holds_alternative<swf::Sprite>(*def);
                keep = c->ratio == ps.ratio.value_or(0) && (sameCharacter || spriteByRatio);
            } else {
                keep = sameCharacter && ps.existing == c.get();
            }
        }
        if (keep) {
            it->second.existing = c.get();
            if (rewind && !it->second.name) player_.passDefaultName(*c);
        } else {
            drop.push_back(d);
        }
    }
    if (rewind) {
        // Going back rebuilds the timeline's depths: objects scripts made there (duplicates,
        // attached clips) go; those at the script depths (0 and up) and timeline objects that
        // swapDepths moved stay.
        for (auto& [d, c] : children_)
            if (!c->placedByTimeline && c->placedAtFrame == 0 && !c->unloading && d < kTimelineDepthEnd)
                clearedScriptDepths.push_back(d);
    }
    for (int d : clearedScriptDepths) {
        auto at = children_.find(d);
        if (at == children_.end() || at->second->placedByTimeline || at->second->unloading) continue;
        std::unique_ptr<DisplayObject> old = std::move(at->second);
        children_.erase(at);
        retire(std::move(old));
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
    if (this == &player_.root()) player_.rootFrameReached_ = std::max<uint32_t>(player_.rootFrameReached_, uint32_t(target));

    std::vector<std::pair<uint32_t, int>> toMake;  // (tag order, depth)
    for (auto& [d, s] : state) {
        if (s.existing) applyState(*s.existing, s, rewind, !rewind);  // a kept instance keeps its name
        else toMake.push_back({s.order, d});
    }
    std::stable_sort(toMake.begin(), toMake.end());
    for (const auto& [order, d] : toMake) {
        PlaceState& s = state[d];
        if (children_.count(d)) continue;  // a script object holds this depth
        // A character exists once the root has reached the frame defining it: a placement
        // before that places nothing.
        if (player_.movie().definitionFrame(s.characterId) > player_.rootFrameReached_) continue;
        std::unique_ptr<DisplayObject> obj = player_.instantiate(s.characterId, nesting + 1);
        if (!obj) continue;
        obj->placedByTimeline = true;
        obj->placedAtFrame = s.placedAtFrame;
        obj->clipActions = s.clipActions;
        applyState(*obj, s, true);
        if (obj->kind() == ObjectKind::MorphShape) static_cast<MorphInstance&>(*obj).placedRatio = obj->ratio;
        obj->wantsDefaultName = true;
        if (!obj->asClip()) player_.assignDefaultName(*obj);
        obj->parent_ = this;
        obj->depth = d;
        DisplayObject* raw = obj.get();
        children_[d] = std::move(obj);
        if (player_.listener()) player_.listener()->objectPlaced(*raw);
        if (raw->asClip()) placed.push_back({raw->serial(), s.placedAtFrame, s.tagIndex});
    }
    return placed;
}

}  // namespace flash::display
