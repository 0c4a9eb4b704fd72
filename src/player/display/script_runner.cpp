/*
 * Joins the display tree to the ActionScript VM: display objects get script nodes, and the
 * player's timeline callbacks become queued script events. A ClipNode holds only its object's
 * serial and looks the object up on each call, so a script can keep one after the clip has left.
 * Placement fills the initialize and construct queues, while entered frames, stepping clips and
 * unloads mostly fill the general queue. At the end of a tick framesDone drains these, fires
 * timers, delivers sound events, and only then takes unloading clips out and frees the nodes
 * parked on removal. Any call that runs scripts can delete display objects, so the code looks
 * serials up again after such calls.
 */
#include "display/script_runner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "avm1/builtins.h"
#include "avm1/bitmap_pixels.h"
#include "avm1/geom.h"
#include "avm1/object.h"
#include "avm1/sound_control.h"
#include "display/clip_geometry.h"
#include "display/drawing_styles.h"
#include "display/shape_convert.h"
#include "display/movie_clip.h"
#include "display/player.h"
#include "display/text_field_node.h"
#include "avm1/text_field.h"
#include "text/utf.h"
#include "swf/bit_reader.h"
#include "swf/tags.h"

namespace flash::display {

namespace {

// ActionScript depths start at -16384 where the timeline's depth 0 lies.
constexpr int kDepthOffset = 16384;
// Depths are stored shifted up by kDepthOffset. The highest one becomes 2130690044 + 16384 =
// 2130706428, which still fits a 32-bit int, so adding the offset after validScriptDepth cannot
// overflow.
constexpr int kMaxScriptDepth = 2130690044;
constexpr double kPi = 3.14159265358979323846;

// An axis-aligned box that grows as points are added. The empty flag tells "nothing added" from a
// box of zero size: a single point gives a box that is not empty but has no width or height.
struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool empty = true;
    void add(double x, double y) {
        if (empty) {
            xMin = xMax = x;
            yMin = yMax = y;
            empty = false;
            return;
        }
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    // All four corners are transformed because a turn can make any of them the extreme one. A
    // 0..100 square under a=0, b=1, c=-1, d=0 ends up as x -100..0 and y 0..100. An inverted
    // rectangle adds nothing, while one of zero width still counts.
    void addRect(const swf::Rect& r, const swf::Matrix& m) {
        if (r.xMax < r.xMin || r.yMax < r.yMin) return;
        const double xs[2] = {double(r.xMin), double(r.xMax)}, ys[2] = {double(r.yMin), double(r.yMax)};
        for (double x : xs)
            for (double y : ys) add(m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty);
    }
    // Unlike addRect this rounds each corner, halves going up: 10.5 becomes 11 and -10.5 becomes
    // -10. The rounding happens even under an identity matrix, and once per level when nested
    // clips are measured.
    void addBounds(const Bounds& b, const swf::Matrix& m) {
        if (b.empty) return;
        const double xs[2] = {b.xMin, b.xMax}, ys[2] = {b.yMin, b.yMax};
        // Corners land on the nearest whole twip, as the reference player's bounds do (a
        // rotated square's corners then stay symmetric).
        auto twip = [](double v) { return std::floor(v + 0.5); };
        for (double x : xs)
            for (double y : ys) add(twip(m.a * x + m.c * y + m.tx), twip(m.b * x + m.d * y + m.ty));
    }
};

// Bounds of an object in its own space, in twips.
Bounds localBounds(Player& player, const DisplayObject& o, int depthLeft = 64) {
    // The object's own matrix is left out here, and callers pass the result through whichever
    // matrix suits them. Each level of nested clips uses up one of depthLeft. At 0 a clip or
    // button adds nothing, while shapes and texts at that level are still measured.
    Bounds b;
    const swf::Character* c = player.movie().character(o.characterId());
    switch (o.kind()) {
    case ObjectKind::Shape:
        if (const auto* s = c ? std::get_if<swf::Shape>(c) : nullptr) b.addRect(s->bounds, swf::Matrix{});
        break;
    case ObjectKind::Text:
        if (const auto* t = c ? std::get_if<swf::StaticText>(c) : nullptr) b.addRect(t->bounds, t->matrix);
        break;
    case ObjectKind::EditText:
        // A text field's box comes from the instance and not from its dictionary character, so
        // this case does not need c.
        b.addRect(static_cast<EditTextInstance&>(const_cast<DisplayObject&>(o)).visibleBounds(), swf::Matrix{});
        break;
    case ObjectKind::MorphShape:
        if (const auto* m = c ? std::get_if<swf::MorphShape>(c) : nullptr) {
            // As last drawn: the reference player updates a morph's shape when it draws it.
            const auto& mi = static_cast<const MorphInstance&>(o);
            swf::Rect r;
            // The ratio runs from 0 to 65535, and each side is interpolated and cut toward zero.
            // With xMin going from 0 to 200, a ratio of 32768 gives t of about 0.500008, then
            // 100.0015, stored as 100.
            double t = mi.scriptRatio() / 65535.0;
            r.xMin = int32_t(m->startBounds.xMin + (m->endBounds.xMin - m->startBounds.xMin) * t);
            r.xMax = int32_t(m->startBounds.xMax + (m->endBounds.xMax - m->startBounds.xMax) * t);
            r.yMin = int32_t(m->startBounds.yMin + (m->endBounds.yMin - m->startBounds.yMin) * t);
            r.yMax = int32_t(m->startBounds.yMax + (m->endBounds.yMax - m->startBounds.yMax) * t);
            b.addRect(r, swf::Matrix{});
        }
        break;
    case ObjectKind::MovieClip:
    case ObjectKind::Button: {
        if (depthLeft <= 0) break;
        auto& clip = static_cast<const MovieClip&>(o);
        double x0, y0, x1, y1;
        // Two opposite corners are enough because the drawing is already in the clip's own space.
        // The children below have matrices of their own and so go through addBounds.
        if (clip.drawingApi().bounds(x0, y0, x1, y1)) b.add(x0, y0), b.add(x1, y1);
        for (const auto& [d, child] : clip.children()) {
            // A child with a clip depth is a timeline mask. It limits what its siblings show and
            // is not content itself, so it must not widen the box.
            if (child->clipDepth > 0) continue;
            b.addBounds(localBounds(player, *child, depthLeft - 1), child->matrix);
        }
        break;
    }
    default:
        break;
    }
    return b;
}

// The length of the transformed x axis, hence never negative. A mirrored clip with a=-1 and b=0
// therefore reads as scale 1, and its mirroring appears as a rotation of half a turn.
double scaleX(const swf::Matrix& m) { return std::sqrt(m.a * m.a + m.b * m.b); }
double scaleY(const swf::Matrix& m) { return std::sqrt(m.c * m.c + m.d * m.d); }
double rotationRad(const swf::Matrix& m) { return avm1::mathAtan2(m.b, m.a); }
double skewYRad(const swf::Matrix& m) { return avm1::mathAtan2(-m.c, m.d); }

// Puts back together what scaleX, scaleY, rotationRad and skewYRad take apart, with angles in
// radians. Only the four factors are written; the position in tx and ty stays. With sx=2 and rotX
// a quarter turn, a is about 0 and b is 2.
void setTransform(swf::Matrix& m, double sx, double sy, double rotX, double rotY) {
    m.a = sx * avm1::mathCos(rotX);
    m.b = sx * avm1::mathSin(rotX);
    m.c = -sy * avm1::mathSin(rotY);
    m.d = sy * avm1::mathCos(rotY);
}

// Saturates where wrapMult wraps: 40000 becomes 32767 here and -25536 there. Setting a whole
// colour transform uses this one, setting _alpha uses the other.
int16_t clampMult(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// The x86 conversion of the reference player: out of the 32-bit range (infinities included)
// is -2^31.
int32_t truncateInt32(double v) {
    // The test is written as a negation so that NaN, which fails both comparisons, also gives
    // INT32_MIN. The lower limit is one below the smallest int because a value such as
    // -2147483648.5 still truncates into range.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// _x and _y in pixels to whole twips.
double scriptTwips(double px) { return truncateInt32(px * 20.0); }
// _alpha's multiplier keeps the low 16 bits of the whole number.
int16_t wrapMult(double v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(truncateInt32(v)))); }

}  // namespace

// Reads the block as a reserved word, a summary of all event flags, then records of flags, size
// and actions up to a zero flag word. Flag words have 32 bits from SWF 6 on and 16 before. Offsets
// count from the start of raw, so they also fit a copy of the same bytes. Records read before a
// malformed one are kept.
std::vector<ClipActionRecord> parseClipActions(const std::vector<uint8_t>& raw, int swfVersion) {
    std::vector<ClipActionRecord> out;
    swf::BitReader r(raw.data(), raw.size());
    const bool wide = swfVersion >= 6;
    r.u16();  // reserved
    // A handler runs only for the events that the record's summary of all flags names too.
    const uint32_t allEvents = wide ? r.u32() : r.u16();
    while (r.ok() && !r.atEnd()) {
        uint32_t flags = wide ? r.u32() : r.u16();
        if (!r.ok() || flags == 0) break;
        uint32_t size = r.u32();
        if (!r.ok()) break;
        size_t start = r.pos();
        // The size comes from the file and is checked against the bytes left. The min keeps the
        // subtraction from wrapping around to a huge number should the position lie past the end.
        if (size > raw.size() - std::min(raw.size(), start)) break;
        ClipActionRecord rec;
        rec.events = flags & allEvents;
        rec.offset = start;
        rec.size = size;
        if (flags & (1u << 17)) {  // key press: a key code precedes the actions
            if (size < 1) break;
            // Only the recorded range loses the key code; size itself keeps its value, so the
            // reader below still steps over the whole record. A record of 10 bytes at 40 is stored
            // as offset 41 and size 9, and the next one is read at 50.
            ++rec.offset;
            --rec.size;
        }
        out.push_back(rec);
        r.bytes(size);
    }
    return out;
}

// The script view of one movie clip or button. It finds its clip by serial on every call, so
// a script that holds on to a removed clip never reaches freed memory.
class ClipNode : public avm1::DisplayNode {
public:
    // The kind is copied into flags at construction, so kind() can still answer after the object
    // itself is gone.
    ClipNode(ScriptRunner& runner, DisplayObject& o)
        : runner_(runner), serial_(o.serial()), button_(o.kind() == ObjectKind::Button), video_(o.kind() == ObjectKind::Video) {}

    // Null once the object has been destroyed. The pointer is good only until scripts run again,
    // so fetch it anew after such a call and do not store it.
    MovieClip* clip() const {
        DisplayObject* o = runner_.player().find(serial_);
        return o ? o->asClip() : nullptr;
    }
    uint64_t serial() const { return serial_; }
    avm1::ActionCode clipActions;  // owned copy of the object's CLIPACTIONS
    // Offsets and sizes in these records refer to clipActions above; the two must be filled from
    // the same bytes.
    std::vector<ClipActionRecord> clipActionRecords;
    // Set when the clip enters its first frame, which is also when its load events are queued.
    // Until then clipStepping sends no enterFrame, so load comes first.
    bool firstFrameSeen = false;
    bool unloadRan = false;  // its unload handlers ran before it left the list

    avm1::NodeKind kind() const override {
        return button_ ? avm1::NodeKind::Button : video_ ? avm1::NodeKind::Video : avm1::NodeKind::MovieClip;
    }
    std::string name() const override {
        MovieClip* c = clip();
        return c ? c->name : std::string();
    }
    void setName(const std::string& n) override {
        if (MovieClip* c = clip()) c->name = n;
    }
    DisplayNode* parent() const override {
        MovieClip* c = clip();
        return c && c->parent() ? runner_.nodeOf(c->parent()) : nullptr;
    }
    // Timeline depths come out negative for scripts: a clip the timeline placed at depth 1 reads
    // as -16383.
    int depth() const override {
        MovieClip* c = clip();
        return c ? c->depth - kDepthOffset : 0;
    }
    int levelNumber() const override {
        MovieClip* c = clip();
        return c && c == &runner_.player().root() ? 0 : -1;
    }
    // The first match in the order of the child list wins. A matching child that has no script
    // node and is not one of the static kinds below is passed over, and the search goes on.
    DisplayNode* childByName(std::string_view n, bool caseSensitive) const override {
        MovieClip* c = clip();
        if (!c) return nullptr;
        for (const auto& [d, child] : c->children()) {
            if (caseSensitive ? child->name != n : !avm1::equalsIgnoreCase(child->name, n)) continue;
            if (DisplayNode* node = runner_.scriptNodeOf(child.get())) return node;
            // A named shape is no script object of its own: the name stands for its parent.
            ObjectKind k = child->kind();
            if (k == ObjectKind::Shape || k == ObjectKind::MorphShape || k == ObjectKind::Bitmap || k == ObjectKind::Text)
                return const_cast<ClipNode*>(this);
        }
        return nullptr;
    }
    DisplayNode* childAtDepth(int d) const override {
        MovieClip* c = clip();
        if (!c) return nullptr;
        DisplayObject* o = c->childAt(d + kDepthOffset);
        return o ? runner_.scriptNodeOf(o) : nullptr;
    }
    void children(std::vector<DisplayNode*>& out) const override {
        MovieClip* c = clip();
        if (!c) return;
        for (const auto& [d, child] : c->children())
            if (DisplayNode* node = runner_.scriptNodeOf(child.get())) out.push_back(node);
    }

    double getNumber(avm1::ClipProp p) const override {
        using P = avm1::ClipProp;
        MovieClip* c = clip();
        if (!c) return 0;
        const swf::Matrix& m = c->matrix;
        switch (p) {
        case P::X: return m.tx / 20.0;
        case P::Y: return m.ty / 20.0;
        // Scale and rotation come from transform_, which must be synced first, because setMatrix,
        // setting _width and other writers change the matrix without going through it.
        case P::XScale: syncTransform(m); return transform_.xscale;
        case P::YScale: syncTransform(m); return transform_.yscale;
        case P::Rotation: syncTransform(m); return transform_.rotation;
        case P::CurrentFrame:
            // A header that declares no frames makes this 0. In other cases the number is at least
            // 1, even for a clip that has not entered a frame yet.
            if (declaredFrames(*c) == 0) return 0;
            return std::max(1, c->currentFrame());
        case P::TotalFrames:
        case P::FramesLoaded: {
            int declared = declaredFrames(*c);
            return declared >= 0 ? declared : c->totalFrames();
        }
        // A multiplier of 256 is 100 percent, so 128 reads as 50.
        case P::Alpha: return c->colorTransform.aMult * 100.0 / 256.0;
        case P::Visible: return c->visible ? 1 : 0;
        case P::Width:
        case P::Height: {
            Bounds b;
            // The box is measured after the clip's own matrix, so these are sizes in the parent's
            // space and change with rotation. A square of 100 pixels turned by 45 degrees reads as
            // about 141.4 wide.
            b.addBounds(localBounds(runner_.player(), *c), m);
            if (b.empty) return 0;
            return (p == P::Width ? b.xMax - b.xMin : b.yMax - b.yMin) / 20.0;
        }
        case P::FocusRect: return focusRect_;
        default: return 0;
        }
    }
    // Cases that end in break reach the last line, which marks the clip as moved by a script.
    // _visible, _focusrect and unhandled properties return early and leave that mark alone.
    void setNumber(avm1::ClipProp p, double v) override {
        using P = avm1::ClipProp;
        MovieClip* c = clip();
        if (!c) return;
        swf::Matrix& m = c->matrix;
        switch (p) {
        // The position is cut to whole twips, so a script may read back something else than it
        // wrote: 1.23 pixels is 24.6 twips, stored as 24 and read as 1.2.
        case P::X: m.tx = scriptTwips(v); break;
        case P::Y: m.ty = scriptTwips(v); break;
        case P::XScale:
            // Sync, change one value, apply: without the sync, apply would write back scale or
            // rotation values that no longer match the matrix.
            syncTransform(m);
            transform_.xscale = v;
            applyTransform(m);
            break;
        case P::YScale:
            syncTransform(m);
            transform_.yscale = v;
            applyTransform(m);
            break;
        case P::Rotation: {
            // Folds the angle into -180..180: 270 becomes -90, -270 becomes 90, and 540 becomes
            // 180. Exactly 180 keeps its sign because the comparisons are strict.
            double r = std::fmod(v, 360.0);
            if (r > 180) r -= 360;
            if (r < -180) r += 360;
            syncTransform(m);
            transform_.rotation = r;
            applyTransform(m);
            break;
        }
        // 50 percent is stored as 128. Large values wrap around: 12800 percent would be 32768,
        // which is stored as -32768 and reads back as -12800.
        case P::Alpha: c->colorTransform.aMult = wrapMult(v * 256.0 / 100.0); break;
        case P::Visible: c->visible = v != 0; return;
        case P::FocusRect: focusRect_ = v; return;
        case P::Width:
        case P::Height: {
            Bounds local = localBounds(runner_.player(), *c);
            Bounds b;
            b.addBounds(local, m);
            // The size the clip has now, in twips and with its matrix applied. It is 0 both for a
            // clip without content and for one that is flat along the chosen axis.
            double now = local.empty ? 0 : p == P::Width ? b.xMax - b.xMin : b.yMax - b.yMin;
            if (now <= 0) {
                // Nothing to stretch: the reference player collapses both scales instead.
                if (!std::isfinite(v)) return;
                // The angles are read from the matrix before it is written, so with both scales at
                // 0 only the position is left in it.
                setTransform(m, 0, 0, rotationRad(m), skewYRad(m));
                break;
            }
            // The reference player wants a box of the new width and the current height (or the
            // reverse) and divides it by the box of the object turned as it is now at unit
            // scale: _xscale from the width, _yscale from the height, whatever the rotation, so
            // a clip turned a quarter gets its _width through _xscale.
            double rotX = rotationRad(m), rotY = skewYRad(m);
            // A copy that keeps the angles but has unit scale. Measuring the content through it
            // gives the box that the wanted size is divided by.
            swf::Matrix unit = m;
            setTransform(unit, 1, 1, rotX, rotY);
            Bounds u;
            u.addBounds(local, unit);
            // A clip of 200 x 100 pixels turned a quarter shows as 100 x 200. Setting _width to 50
            // wants 1000 twips against a unit width of 2000, so sx is 0.5 while sy stays 1. As the
            // x axis now points down, the clip becomes 100 x 100: its height shrinks and its
            // _width still reads 100.
            double wantW = p == P::Width ? v * 20.0 : b.xMax - b.xMin, wantH = p == P::Height ? v * 20.0 : b.yMax - b.yMin;
            double unitW = u.xMax - u.xMin, unitH = u.yMax - u.yMin;
            // A unit box that is flat on one side cannot be divided by, so that axis keeps its
            // present scale.
            double sx = unitW > 0 ? wantW / unitW : scaleX(m), sy = unitH > 0 ? wantH / unitH : scaleY(m);
            setTransform(m, sx, sy, rotX, rotY);
            break;
        }
        default: return;
        }
        // Reached only by changes to matrix or alpha. The flag takes the clip out of the
        // timeline's control, so later timeline moves do not undo what the script set.
        c->transformedByScript = true;
    }

    void play() override {
        if (MovieClip* c = clip()) c->play();
    }
    void stop() override {
        if (MovieClip* c = clip()) c->stop();
    }
    // Frames count from 0 on the script side and from 1 in MovieClip, hence the +1 here and the -1
    // in frameOfLabel. The playing state is set before the jump.
    void gotoFrame(int frame, bool andPlay) override {
        MovieClip* c = clip();
        if (!c || frame < 0) return;  // frames before the first go nowhere
        if (andPlay) c->play();
        else c->stop();
        c->gotoFrame(frame + 1);
        runner_.runConstructionNow();  // clips the jump placed are constructed at once
    }
    int frameOfLabel(std::string_view label) const override {
        MovieClip* c = clip();
        return c ? c->frameOfLabel(std::string(label)) - 1 : -1;
    }
    void nextFrame() override {
        MovieClip* c = clip();
        if (!c) return;
        c->stop();
        // No range check is made here; the target is handed to the clip's gotoFrame as it is, one
        // past the last frame included.
        c->gotoFrame(c->currentFrame() + 1);
        runner_.runConstructionNow();
    }
    void prevFrame() override {
        MovieClip* c = clip();
        if (!c) return;
        c->stop();
        c->gotoFrame(c->currentFrame() - 1);
        runner_.runConstructionNow();
    }
    bool getExtra(std::string_view name, avm1::Value& out) const override {
        // getBytesLoaded / getBytesTotal of the movie: the length its header states (all of
        // it is loaded at once).
        MovieClip* c = clip();
        if (name == "__bytesTotal" && c && c == &runner_.player().root()) {
            out = avm1::Value(static_cast<double>(runner_.player().movie().header.fileLength));
            return true;
        }
        // Buttons have no _lockroot. False means that this node does not provide the name, which
        // is also the answer for any other name.
        if (c && !button_ && isLockRoot(name)) {
            out = avm1::Value(lockRoot_);
            return true;
        }
        return false;
    }
    bool setExtra(std::string_view name, const avm1::Value& v) override {
        if (!clip() || button_ || !isLockRoot(name)) return false;
        lockRoot_ = runner_.vm().toBool(v);
        return true;
    }
    // Everything is loaded at once; the reference player answers so for frames up to 16001
    // (past its 16000-frame limit a frame never comes).
    bool isFrameLoaded(int frame) const override { return frame < 16001; }
    // Collects the frame's DoAction blocks in tag order and runs nothing. A clip that is gone, or
    // a frame without tags, leaves out untouched.
    void frameActions(int frame, std::vector<avm1::ActionCode>& out) const override {
        MovieClip* c = clip();
        const swf::Frame* f = c ? c->frameTags(frame + 1) : nullptr;
        if (!f) return;
        for (const swf::FrameTag& t : f->tags) {
            const auto* raw = std::get_if<swf::RawTag>(&t);
            if (raw && raw->code == swf::tag::DoAction) out.push_back(runner_.code(*raw));
        }
    }

    DisplayNode* duplicate(const std::string& newName, int d) override {
        MovieClip* c = clip();
        MovieClip* p = c ? c->parent() : nullptr;
        if (!p || !validScriptDepth(d)) return nullptr;
        std::unique_ptr<DisplayObject> obj;
        // A character id of 0 belongs to a clip made empty by a script, so there is nothing in the
        // dictionary to instantiate. The copy is a sibling and takes the same nesting, where
        // attached clips take one more. Children that scripts added to the original are not
        // copied.
        if (c->characterId() != 0) obj = runner_.player().instantiate(c->characterId(), c->nesting);
        else obj = runner_.player().createEmptyClip(c->nesting);
        if (!obj || !obj->asClip()) return nullptr;
        // These copies are made before place(), which runs construction scripts and the first
        // frame; those already see the final transform and drawing.
        obj->matrix = c->matrix;
        obj->colorTransform = c->colorTransform;
        obj->clipActions = c->clipActions;
        obj->visible = c->visible;
        obj->asClip()->drawingApi() = c->drawingApi();  // a duplicate takes the drawing along
        return place(*p, std::move(obj), newName, d, {});
    }
    DisplayNode* attachMovie(const std::string& linkage, const std::string& newName, int d) override {
        MovieClip* c = clip();
        // An id of 0 covers both an unknown linkage name and a name exported for something other
        // than a sprite; neither can be attached.
        uint16_t id = runner_.exportedSprite(linkage);
        if (!c || !id || !validScriptDepth(d)) return nullptr;
        std::unique_ptr<DisplayObject> obj = runner_.player().instantiate(id, c->nesting + 1);
        if (!obj || !obj->asClip()) return nullptr;
        // The linkage name travels along because one character can be exported under several
        // names. Without it bind would choose the first name it finds for the id.
        return place(*c, std::move(obj), newName, d, linkage);
    }
    DisplayNode* createEmptyMovieClip(const std::string& newName, int d) override {
        MovieClip* c = clip();
        if (!c || !validScriptDepth(d)) return nullptr;
        std::unique_ptr<MovieClip> obj = runner_.player().createEmptyClip(c->nesting + 1);
        if (!obj) return nullptr;
        return place(*c, std::move(obj), newName, d, {});
    }
    void remove() override {
        MovieClip* c = clip();
        MovieClip* p = c ? c->parent() : nullptr;
        // Only script depths 0 to 2130690044 can be removed. A clip the timeline placed sits below
        // 0 and ignores the call until a script has swapped it to a depth of 0 or more.
        if (!p || c->depth < kDepthOffset || c->depth >= kDepthOffset + 2130690045) return;
        p->removeChild(c->depth);
    }
    void swapDepths(int d) override {
        MovieClip* c = clip();
        MovieClip* p = c ? c->parent() : nullptr;
        // A clip that is unloading has left the depths scripts can reach.
        if (!p || c->unloading || !validScriptDepth(d)) return;
        p->swapChildren(c->depth, d + kDepthOffset);
    }
    DisplayNode* createTextField(const std::string& n, int d, double x, double y, double w, double h) override {
        MovieClip* c = clip();
        if (!c || !validScriptDepth(d)) return nullptr;
        std::unique_ptr<DisplayObject> obj = makeScriptTextField(runner_.player(), c->nesting + 1, x, y, w, h);
        if (!obj) return nullptr;
        // The name is set before the field joins the list, so whatever reacts to the placement
        // already finds it.
        obj->name = n;
        DisplayObject* raw = c->addChild(std::move(obj), d + kDepthOffset);
        return runner_.scriptNodeOf(raw);
    }
    void swapDepths(DisplayNode* other) override {
        MovieClip* c = clip();
        auto* o = dynamic_cast<ClipNode*>(other);
        MovieClip* oc = o ? o->clip() : nullptr;
        // Only siblings can trade places, since a depth has meaning only within one parent.
        if (!c || !oc || !c->parent() || oc->parent() != c->parent() || c->unloading || oc->unloading) return;
        c->parent()->swapChildren(c->depth, oc->depth);
    }
    int nextHighestDepth() const override {
        MovieClip* c = clip();
        if (!c || c->children().empty()) return 0;
        // With the topmost child at script depth 5 the answer is 6. If the timeline's children are
        // the only ones the sum is negative, and the answer is 0.
        return std::max(0, c->children().rbegin()->first - kDepthOffset + 1);
    }
    avm1::Rect bounds(const DisplayNode* targetSpace) const override {
        MovieClip* c = clip();
        if (!c) return {};
        Bounds local = localBounds(runner_.player(), *c);
        // Stays the identity when there is no target, when the target is the clip itself, or when
        // the target's matrix cannot be inverted. The box is then given in the clip's own
        // coordinates.
        swf::Matrix toTarget;  // own space -> target space, through the stage
        const auto* target = dynamic_cast<const ClipNode*>(targetSpace);
        MovieClip* tc = target ? target->clip() : nullptr;
        if (tc && tc != c) {
            swf::Matrix own = worldMatrix(c), their = worldMatrix(tc);
            double det = their.a * their.d - their.b * their.c;
            if (std::fabs(det) > 1e-12) {
                swf::Matrix inv;
                inv.a = their.d / det;
                inv.b = -their.b / det;
                inv.c = -their.c / det;
                inv.d = their.a / det;
                inv.tx = -(inv.a * their.tx + inv.c * their.ty);
                inv.ty = -(inv.b * their.tx + inv.d * their.ty);
                // Own space goes out to the stage first and then back in through the target's
                // inverse. With own.tx at 3000 and their.tx at 1000, both unscaled, the result is
                // moved by 2000 twips, which is 100 pixels.
                toTarget = concat(inv, own);
            }
        }
        Bounds b;
        b.addBounds(local, toTarget);
        // A clip without content answers with the same large figure on all four sides, so a script
        // can tell it from a point at the origin.
        if (b.empty) return {6710886.4, 6710886.4, 6710886.4, 6710886.4};
        return {b.xMin / 20.0, b.yMin / 20.0, b.xMax / 20.0, b.yMax / 20.0};
    }
    avm1::Point localToGlobal(avm1::Point p) const override {
        MovieClip* c = clip();
        if (!c) return p;
        double x = p.x * 20, y = p.y * 20;
        localToStage(*c, x, y);
        return {x / 20.0, y / 20.0};
    }
    avm1::Point globalToLocal(avm1::Point p) const override {
        MovieClip* c = clip();
        double x = p.x * 20, y = p.y * 20;
        // The point comes back unchanged when the clip is gone or when stageToLocal reports
        // failure.
        if (!c || !stageToLocal(*c, x, y)) return p;
        return {x / 20.0, y / 20.0};
    }
    bool hitTestPoint(double stageX, double stageY, bool shapeFlag) const override {
        MovieClip* c = clip();
        if (!c || !std::isfinite(stageX) || !std::isfinite(stageY)) return false;
        // The point is given in the coordinates of the clip's level (its root's space) and
        // reaches the stage in whole twips, as localToGlobal rounds it.
        const DisplayObject* root = c;
        // Climbs to the topmost ancestor. The guard caps the climb at 72 steps, a little more than
        // the nesting limit of 64.
        for (int guard = 0; root->parent() && guard < Player::kMaxNesting + 8; ++guard) root = root->parent();
        double x = stageX * 20, y = stageY * 20;
        localToStage(*root, x, y);
        if (shapeFlag) return hitTestShapes(runner_.player(), *c, x, y);
        // Without the shape flag the box on the stage decides, edges included. For a turned clip
        // this box also covers corners where nothing is drawn.
        Bounds b = stageBounds(*c);
        return !b.empty && x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax;
    }
    bool hitTestNode(const DisplayNode* other) const override {
        MovieClip* c = clip();
        const auto* o = dynamic_cast<const ClipNode*>(other);
        MovieClip* oc = o ? o->clip() : nullptr;
        if (!c || !oc) return false;
        // Both boxes are taken to the stage so that clips with different parents can be compared.
        // Boxes that merely touch count as a hit.
        Bounds a = stageBounds(*c), b = stageBounds(*oc);
        if (a.empty || b.empty) return false;
        return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
    }
    // The headless player has no mouse that moves: dragging takes the clip out of the
    // timeline's control and places it once, at the mouse when its centre is locked there,
    // inside the constraint rectangle (in the parent's pixels).
    void startDrag(bool lockCenter, bool constrain, avm1::Rect area) override {
        MovieClip* c = clip();
        if (!c) return;
        c->transformedByScript = true;
        swf::Matrix& m = c->matrix;
        double x = m.tx, y = m.ty;
        if (lockCenter) {
            avm1::Point mouse = runner_.mouseStage();
            x = mouse.x * 20;
            y = mouse.y * 20;
            swf::Matrix inv;
            // The mouse is known in stage coordinates, but a clip's position is relative to its
            // parent. If the parent's matrix has no inverse, the stage position is used as it
            // stands.
            if (c->parent() && invert(stageMatrix(*c->parent()), inv)) {
                // Both results need the old x, which the next line overwrites.
                double px = x;
                x = inv.a * px + inv.c * y + inv.tx;
                y = inv.b * px + inv.d * y + inv.ty;
            }
        }
        if (constrain) {
            auto clampTo = [](double v, double a, double b) {
                // A bound that is not a number lifts the limit on that axis. The min and max
                // accept a rectangle given the wrong way round: 100 and 20 limit the value to
                // 400..2000 twips. std::clamp also requires its bounds in order.
                if (std::isnan(a) || std::isnan(b)) return v;
                return std::clamp(v, std::min(a, b) * 20, std::max(a, b) * 20);
            };
            x = clampTo(x, area.xMin, area.xMax);
            y = clampTo(y, area.yMin, area.yMax);
        }
        m.tx = scriptTwips(x / 20);
        m.ty = scriptTwips(y / 20);
    }
    ColorTransform colorTransform() const override {
        ColorTransform ct;
        if (MovieClip* c = clip()) {
            // Multipliers become percentages, with 256 as 100, while the added offsets are passed
            // on unscaled.
            const swf::ColorTransform& x = c->colorTransform;
            ct.ra = x.rMult * 100.0 / 256.0;
            ct.ga = x.gMult * 100.0 / 256.0;
            ct.ba = x.bMult * 100.0 / 256.0;
            ct.aa = x.aMult * 100.0 / 256.0;
            ct.rb = x.rAdd;
            ct.gb = x.gAdd;
            ct.bb = x.bAdd;
            ct.ab = x.aAdd;
        }
        return ct;
    }
    bool getMatrix(double out[6]) const override {
        MovieClip* c = clip();
        if (!c) return false;
        const swf::Matrix& m = c->matrix;
        const double v[6] = {m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0};
        std::copy(v, v + 6, out);
        return true;
    }
    void setMatrix(const double v[6]) override {
        MovieClip* c = clip();
        if (!c) return;
        swf::Matrix& m = c->matrix;
        m.a = v[0];
        m.b = v[1];
        m.c = v[2];
        m.d = v[3];
        // The position is limited to a wide range but not cut to whole twips as _x and _y are, and
        // the four factors are taken over unchanged.
        m.tx = std::clamp(v[4] * 20.0, -1e9, 1e9);
        m.ty = std::clamp(v[5] * 20.0, -1e9, 1e9);
        c->transformedByScript = true;
    }
    void setColorTransform(const ColorTransform& ct) override {
        MovieClip* c = clip();
        if (!c) return;
        swf::ColorTransform& x = c->colorTransform;
        // Out-of-range values stop at the limits of 16 bits, while the same excess through _alpha
        // wraps around.
        x.rMult = clampMult(ct.ra * 256.0 / 100.0);
        x.gMult = clampMult(ct.ga * 256.0 / 100.0);
        x.bMult = clampMult(ct.ba * 256.0 / 100.0);
        x.aMult = clampMult(ct.aa * 256.0 / 100.0);
        x.rAdd = clampMult(ct.rb);
        x.gAdd = clampMult(ct.gb);
        x.bAdd = clampMult(ct.bb);
        x.aAdd = clampMult(ct.ab);
        c->transformedByScript = true;
    }

    // Points into the clip itself, so it is valid only as long as the clip exists. Ask again
    // instead of keeping it.
    flash::render::VisualEffects* visualEffects() override {
        MovieClip* c = clip();
        return c ? &c->effects : nullptr;
    }

    // setMask(mask) clips this clip by the mask's shape (where the mask is); null removes it.
    // A mask clips one object at a time: the newest setMask wins.
    void setMask(DisplayNode* m) override {
        MovieClip* c = clip();
        if (!c) return;
        Player& p = runner_.player();
        // The link is held at both ends, maskSerial on the masked clip and maskOfSerial on the
        // mask. The old mask's end is cleared only if it still names this clip, since another clip
        // may have claimed that mask in the meantime.
        if (DisplayObject* old = c->maskSerial ? p.find(c->maskSerial) : nullptr)
            if (old->maskOfSerial == c->serial()) old->maskOfSerial = 0;
        c->maskSerial = 0;
        DisplayObject* mc = nullptr;
        if (auto* node = dynamic_cast<ClipNode*>(m)) mc = node->clip();
        else if (auto* text = dynamic_cast<TextFieldNode*>(m)) mc = p.find(text->serial());
        // The old mask is already gone at this point, so passing null, an object that no longer
        // exists or the clip itself just removes the mask.
        if (!mc || mc == c) return;
        // Takes the mask away from the clip that used it before, so that one mask never serves two
        // clips.
        if (DisplayObject* prev = mc->maskOfSerial ? p.find(mc->maskOfSerial) : nullptr)
            if (prev->maskSerial == mc->serial()) prev->maskSerial = 0;
        c->maskSerial = mc->serial();
        mc->maskOfSerial = c->serial();
    }

    // Drawing API: pixels here, twips in the drawing.
    void clearDrawing() override { if (Drawing* d = drawing()) d->clear(); }
    void lineStyle(const avm1::LineStyle& s) override { if (Drawing* d = drawing()) d->setLineStyle(toLineStyle(s)); }
    void lineGradientStyle(const avm1::GradientFill& g) override { if (Drawing* d = drawing()) d->setLineFill(gradientFill(g)); }
    void beginFill(uint32_t rgb, double alpha) override { if (Drawing* d = drawing()) d->beginFill(solidFill(rgb, alpha)); }
    void beginGradientFill(const avm1::GradientFill& g) override { if (Drawing* d = drawing()) d->beginFill(gradientFill(g)); }
    void beginBitmapFill(const avm1::BitmapFill& f) override { if (Drawing* d = drawing()) d->beginFill(bitmapFill(f), f.bitmap); }
    void endFill() override { if (Drawing* d = drawing()) d->endFill(); }
    void moveTo(double x, double y) override { if (Drawing* d = drawing()) d->moveTo(twips(x), twips(y)); }
    void lineTo(double x, double y) override { if (Drawing* d = drawing()) d->lineTo(twips(x), twips(y)); }
    void curveTo(double cx, double cy, double x, double y) override {
        if (Drawing* d = drawing()) d->curveTo(twips(cx), twips(cy), twips(x), twips(y));
    }

    // Answers only for attachBitmap, and returns true even when nothing was attached, for instance
    // on a button or with fewer than two arguments. The result is then a default value.
    bool nativeCall(std::string_view method, const avm1::Value* a, std::size_t n, avm1::Value& result) override {
        if (method != "attachBitmap") return false;
        result = avm1::Value();
        if (MovieClip* c = clip(); c && !button_ && n >= 2) attachBitmap(*c, a, n);
        return true;
    }

private:
    // SWF 4 movies keep no script values of scale and rotation: they are read back from the
    // matrix, whose factors the reference player holds in 16.16 fixed point.
    bool matrixOnlyTransform() const { return runner_.rootSwfVersion() < 5; }
    void syncTransform(const swf::Matrix& m) const {
        if (!matrixOnlyTransform()) {
            transform_.sync(m);
            return;
        }
        // Starting from a fresh transform drops what scripts had set, so before SWF 5 the values
        // come from the matrix alone on each read.
        transform_ = ScriptTransform{};
        transform_.sync(m);
        if (m.a == 0) transform_.rotation = m.b < 0 ? -90 : 90;  // a vertical (or vanished) x axis
    }
    void applyTransform(swf::Matrix& m) {
        transform_.apply(m);
        if (!matrixOnlyTransform()) return;
        // Limits each factor to the 16.16 range and cuts off finer digits. A factor of 0.3 is
        // 19660.8 steps, kept as 19660, which reads back as about 0.29999.
        for (double* f : {&m.a, &m.b, &m.c, &m.d}) *f = std::trunc(std::clamp(*f, -32768.0, 32767.0) * 65536.0) / 65536.0;
    }

    // attachBitmap(bitmap, depth, pixelSnapping, smoothing): a child at the depth showing the
    // BitmapData as it is whenever it is drawn. The child is a clip with no name whose drawing
    // is one bitmap-filled rectangle.
    void attachBitmap(MovieClip& c, const avm1::Value* a, std::size_t n) {
        // Everything is checked before the list is touched, so a missing bitmap, a bad depth or
        // the object limit leaves what is already at that depth in place.
        std::shared_ptr<const avm1::pixels::Bitmap> px = avm1::sharedBitmapData(a[0]);
        avm1::Vm& vm = runner_.vm();
        double depth = vm.toNumber(a[1]);
        if (!px || !std::isfinite(depth) || !validScriptDepth(int(depth))) return;
        std::unique_ptr<MovieClip> holder = runner_.player().createEmptyClip(c.nesting + 1);
        if (!holder) return;
        avm1::BitmapFill f;
        // Smoothing is the fourth argument and off when absent. The third, pixel snapping, is not
        // read.
        f.smooth = n >= 4 && vm.toBool(a[3]);
        f.repeat = false;
        const double w = px->width() * 20.0, h = px->height() * 20.0;
        Drawing& d = holder->drawingApi();
        d.beginFill(bitmapFill(f), px);
        // The outline starts at the pen's initial position, the origin, and goes once round the
        // bitmap's size in twips, 20 to the pixel.
        d.lineTo(w, 0);
        d.lineTo(w, h);
        d.lineTo(0, h);
        d.lineTo(0, 0);
        d.endFill();
        // Clears the depth first, so the new bitmap takes the place of whatever was there.
        c.removeChild(int(depth) + kDepthOffset);
        c.addChild(std::move(holder), int(depth) + kDepthOffset);
    }
    // Null for buttons and for clips that are gone, which turns the drawing calls above into
    // no-ops.
    Drawing* drawing() const {
        MovieClip* c = clip();
        return c && !button_ ? &c->drawingApi() : nullptr;
    }
    // Drawing coordinates are whole twips; NaN draws at 0 and huge values are clamped.
    static double twips(double px) { return std::isfinite(px) ? std::round(std::clamp(px * 20, -1e8, 1e8)) : 0.0; }
    // A sprite whose stream shows no frame, or whose header declares none, reports the
    // header's count as its frame counts (and frame 0 when that is 0); -1 for other clips,
    // which report the frames they play.
    int declaredFrames(const MovieClip& c) const {
        if (&c == &runner_.player().root() || c.kind() != ObjectKind::MovieClip) return -1;
        const swf::Character* ch = runner_.player().movie().character(c.characterId());
        const auto* sprite = ch ? std::get_if<swf::Sprite>(ch) : nullptr;
        if (!sprite) return -1;
        if (sprite->declaredFrameCount == 0 || sprite->timeline.streamFrames == 0) return sprite->declaredFrameCount;
        return -1;
    }
    // Scripts may place clips at ActionScript depths -16384 .. 2130690044.
    static bool validScriptDepth(int d) { return d >= -kDepthOffset && d <= kMaxScriptDepth; }
    // The local box carried to the stage by its four corners, so a turned object gets the upright
    // box around it.
    Bounds stageBounds(const DisplayObject& o) const {
        Bounds b;
        b.addBounds(localBounds(runner_.player(), o), stageMatrix(o));
        return b;
    }
    static swf::Matrix worldMatrix(const DisplayObject* o) {
        swf::Matrix m;
        // Each parent's matrix is applied after what has been gathered so far, from the object
        // outwards to the root. The guard ends the walk after 256 steps.
        for (int guard = 0; o && guard < 256; o = o->parent(), ++guard) m = concat(o->matrix, m);
        return m;
    }
    // The common last step of duplicate, attachMovie and createEmptyMovieClip. The object must be
    // a MovieClip, since it is cast without a check; those callers make sure of it. Null is
    // returned when the new clip does not survive its own scripts.
    DisplayNode* place(MovieClip& parent, std::unique_ptr<DisplayObject> obj, const std::string& newName, int d,
                       const std::string& linkage) {
        obj->name = newName;
        obj->placedByTimeline = false;
        auto* raw = static_cast<MovieClip*>(obj.get());
        // bind reads the pending linkage while addChild places the clip. It is cleared straight
        // afterwards, so clips placed by the construction scripts do not inherit the name.
        runner_.setPendingLinkage(linkage);
        parent.addChild(std::move(obj), d + kDepthOffset);
        runner_.setPendingLinkage({});
        ClipNode* node = runner_.nodeOf(raw);
        if (!node) return nullptr;
        // Saved before scripts run: a construct handler may remove the new clip, and raw would
        // then dangle. That is why the serial is looked up before raw is used again, and once more
        // after the first frame.
        uint64_t serial = raw->serial();
        runner_.runConstructionNow();  // a clip made by a script is constructed at once
        if (!runner_.player().find(serial)) return nullptr;
        raw->runFirstFrame();
        return runner_.player().find(serial) ? node : nullptr;
    }

    ScriptRunner& runner_;
    uint64_t serial_;
    bool button_;
    bool video_;
    static bool isLockRoot(std::string_view name) { return avm1::equalsIgnoreCase(name, "_lockroot"); }

    // Mutable because reading a scale or the rotation also syncs it with the matrix.
    mutable ScriptTransform transform_;
    bool lockRoot_ = false;  // _lockroot: _root from inside this clip names the clip
    double focusRect_ = NAN;  // _focusrect of SWF 6+ movies; NaN reads as null
};

// The order matters: the VM must exist before the tags are scanned, as ScriptLimits is passed to
// it, and the export names must be known before the root is bound. Tags of all root frames are
// read here, so a name exported in a late frame is known from the start. The root is bound by
// hand.
ScriptRunner::ScriptRunner(Player& player, std::shared_ptr<const swf::Movie> movie, avm1::VmLimits limits)
    : player_(player), movie_(std::move(movie)) {
    vm_ = std::make_unique<avm1::Vm>(*this, std::max<int>(1, movie_->header.version), limits);
    for (const swf::Frame& f : movie_->timeline.frames) scanDefinitionTags(f);
    player_.setListener(this);
    bind(player_.root());
}

// Gives up the listener slot only if it is still this runner's. Nodes are unbound while the VM
// still lives, and the VM goes before the node maps do.
ScriptRunner::~ScriptRunner() {
    if (player_.listener() == this) player_.setListener(nullptr);
    for (auto& [serial, node] : nodes_) vm_->unbindNode(node.get());
    for (auto& [serial, node] : textNodes_) vm_->unbindNode(node.get());
    for (auto& node : removedText_) vm_->unbindNode(node.get());
    releaseRemoved();
    vm_.reset();
}

void ScriptRunner::scanDefinitionTags(const swf::Frame& f) {
    for (const swf::FrameTag& t : f.tags) {
        const auto* raw = std::get_if<swf::RawTag>(&t);
        if (!raw) continue;
        if (raw->code == swf::tag::DoInitAction && raw->body.size() >= 2) {
            // The first two bytes hold the sprite's id, low byte first: 5 and 1 give 261. The
            // pointer kept below stays valid because movie_ holds the tags for the runner's
            // lifetime.
            uint16_t id = static_cast<uint16_t>(raw->body[0] | (raw->body[1] << 8));
            initActions_[id].push_back(raw);
        } else if (raw->code == swf::tag::ScriptLimits && raw->body.size() >= 4) {
            vm_->setScriptLimits(raw->body[0] | (raw->body[1] << 8), raw->body[2] | (raw->body[3] << 8));
        } else if (raw->code == swf::tag::ExportAssets) {
            swf::BitReader r(raw->body.data(), raw->body.size());
            uint16_t count = r.u16();
            for (uint16_t i = 0; i < count && r.ok(); ++i) {
                uint16_t id = r.u16();
                std::string name = r.string();
                // A cut-off table ends here, and the names read before it stay registered.
                if (!r.ok()) break;
                std::string key;
                // Names are stored in lower case and exportedSprite lowers its argument the same
                // way, which makes linkage names case-insensitive. The cast to unsigned char is
                // needed because tolower is undefined for negative values.
                for (char ch : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                exports_[key] = id;  // a later export of the name wins
            }
        } else if (raw->code == swf::tag::ImportAssets || raw->code == swf::tag::ImportAssets2) {
            // Imported names attach too, once the import has been resolved.
            swf::ImportAssets imp;
            if (!swf::parseImportAssets(raw->code, raw->body.data(), raw->body.size(), imp)) continue;
            for (const swf::AssetLink& a : imp.assets) {
                std::string key;
                for (char ch : a.name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                exports_[key] = a.id;
            }
        }
    }
}

// Returns 0 for "cannot be attached": the name is unknown, its character is missing, or it is not
// a sprite.
uint16_t ScriptRunner::exportedSprite(const std::string& linkage) const {
    std::string key;
    for (char ch : linkage) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = exports_.find(key);
    if (it == exports_.end()) return 0;
    const swf::Character* c = movie_->character(it->second);
    return c && std::holds_alternative<swf::Sprite>(*c) ? it->second : 0;
}

// A tag that carries a version of its own overrides the one in the movie's header.
avm1::ActionCode ScriptRunner::code(const swf::RawTag& tag, size_t offset) const {
    avm1::ActionCode c = code(tag.body, offset);
    if (tag.swfVersion != 0) c.swfVersion = tag.swfVersion;
    return c;
}

avm1::ActionCode ScriptRunner::code(const std::vector<uint8_t>& bytes, size_t offset) const {
    avm1::ActionCode c;
    // The code points into the given bytes without copying them, and the owner keeps the movie
    // alive for as long as the code is held. The bytes must therefore belong to the movie. An
    // offset past the end gives an empty block.
    c.owner = movie_;
    offset = std::min(offset, bytes.size());
    c.data = bytes.data() + offset;
    c.size = bytes.size() - offset;
    c.swfVersion = movie_->header.version;
    return c;
}

// Finds clips and buttons only. Text fields live in a map of their own and are reached through
// scriptNodeOf.
ClipNode* ScriptRunner::nodeOf(const DisplayObject* o) {
    if (!o) return nullptr;
    auto it = nodes_.find(o->serial());
    return it == nodes_.end() ? nullptr : it->second.get();
}

avm1::DisplayNode* ScriptRunner::scriptNodeOf(const DisplayObject* o) {
    if (!o) return nullptr;
    if (o->kind() == ObjectKind::EditText) {
        auto it = textNodes_.find(o->serial());
        return it == textNodes_.end() ? nullptr : it->second.get();
    }
    return nodeOf(o);
}

void ScriptRunner::bindTextField(DisplayObject& o) {
    // Both bind and objectPlaced may come here for the same field, so a second call must do
    // nothing.
    if (textNodes_.count(o.serial())) return;
    auto node = std::make_unique<TextFieldNode>(*this, static_cast<EditTextInstance&>(o));
    TextFieldNode* raw = node.get();
    textNodes_[o.serial()] = std::move(node);
    vm_->bindNode(raw);
    raw->syncVariable();
}

void ScriptRunner::unbindTextField(DisplayObject& o) {
    auto it = textNodes_.find(o.serial());
    if (it == textNodes_.end()) return;
    vm_->unbindNode(it->second.get());
    // The node is parked rather than destroyed, because a running script may still hold it;
    // releaseRemoved frees it at the end of the tick.
    removedText_.push_back(std::move(it->second));
    textNodes_.erase(it);
}

void ScriptRunner::syncTextVariables() {
    // Works on a copy of the serials because syncing may add or remove fields, and looks each one
    // up again for the same reason. Serials are handed out in rising order, so sorting gives a
    // fixed order, oldest first, which the unordered map would not.
    std::vector<uint64_t> serials;
    for (auto& [serial, node] : textNodes_) serials.push_back(serial);
    std::sort(serials.begin(), serials.end());
    for (uint64_t s : serials) {
        auto it = textNodes_.find(s);
        if (it != textNodes_.end()) it->second->syncVariable();
    }
}

bool ScriptRunner::measureText(avm1::Object* format, const std::string& text, double wrapWidth, TextExtent& out) {
    return measureTextExtent(player_, avm1::textFormatFromObject(*vm_, format), text::fromUtf8(text), wrapWidth, out);
}

std::string ScriptRunner::staticTextOf(avm1::DisplayNode* node) {
    auto* clipNode = dynamic_cast<ClipNode*>(node);
    MovieClip* clip = clipNode ? clipNode->clip() : nullptr;
    return clip ? staticTextOfClip(player_, *clip) : std::string();
}

void ScriptRunner::bind(DisplayObject& o) {
    if (o.kind() == ObjectKind::EditText) {
        bindTextField(o);
        return;
    }
    // Does nothing for objects that are no clips and for those already bound, so it can be called
    // again without harm.
    if (!o.asClip() || nodes_.count(o.serial())) return;
    auto node = std::make_unique<ClipNode>(*this, o);
    ClipNode* raw = node.get();
    if (!o.clipActions.empty() && o.kind() == ObjectKind::MovieClip) {  // buttons have no clip events
        raw->clipActions = avm1::makeCode(o.clipActions, movie_->header.version);
        // Parsed from the same bytes as the copy above, so the offsets fit it.
        raw->clipActionRecords = parseClipActions(o.clipActions, movie_->header.version);
    }
    nodes_[o.serial()] = std::move(node);
    std::string linkage = pendingLinkage_;
    // A clip not placed by linkage name, such as one from the timeline, gets the first exported
    // name found for its character. With none the linkage stays empty.
    if (linkage.empty()) {
        for (const auto& [name, id] : exports_)
            if (id == o.characterId() && o.characterId() != 0) {
                linkage = name;
                break;
            }
    }
    vm_->bindNode(raw, linkage);
}

void ScriptRunner::objectPlaced(DisplayObject& o) {
    if (o.kind() == ObjectKind::EditText) bindTextField(o);
    if (!o.asClip()) return;
    bind(o);
    // A sprite's init actions run before its first construction; those of the frame being
    // entered run with that frame, in tag order, still before the constructions.
    if (!o.placedByTimeline) queueInitActions(o.characterId());
    // Two queues, because drain empties the first before touching the second: when several clips
    // are placed together, all their initialize events run before any of them is constructed.
    initQueue_.push_back({Pending::Kind::Initialize, o.serial()});
    constructQueue_.push_back({Pending::Kind::Construct, o.serial()});
}

// Children go before their parent. Their serials are copied first because a handler may remove
// siblings and change the list during the walk.
void ScriptRunner::runUnloadHandlers(DisplayObject& o) {
    if (MovieClip* clip = o.asClip()) {
        std::vector<uint64_t> kids;
        for (const auto& [d, child] : clip->children()) kids.push_back(child->serial());
        for (uint64_t s : kids)
            if (DisplayObject* c = player_.find(s)) runUnloadHandlers(*c);
    }
    ClipNode* node = nodeOf(&o);
    if (!node || node->unloadRan) return;
    // Marked before the handlers run, so that a handler removing its own clip does not start them
    // again. The mark also stays when the nesting limit below skips them.
    node->unloadRan = true;
    // The unload handlers run while the clip still exists; nested removals from inside them
    // are bounded.
    if (unloadNesting_ >= 4) return;
    ++unloadNesting_;
    // Each handler may unbind the clip, so the node is compared again before each further step.
    for (const ClipActionRecord& r : node->clipActionRecords)
        if ((r.events & clip_event::Unload) && nodeOf(&o) == node) vm_->runActions(node, node->clipActions.sub(r.offset, r.size));
    if (nodeOf(&o) == node) vm_->dispatchEvent(node, "onUnload");
    --unloadNesting_;
}

// Only looks and runs no handler. An unload record, a function named onUnload or a child with
// either is enough, searched up to depthLeft levels down. A clip whose unload handlers have
// already run counts as having none.
bool ScriptRunner::hasUnloadHandler(DisplayObject& o, int depthLeft) {
    ClipNode* node = nodeOf(&o);
    if (!node || node->unloadRan) return false;
    for (const ClipActionRecord& r : node->clipActionRecords)
        if (r.events & clip_event::Unload) return true;
    if (avm1::Object* obj = node->scriptObject()) {
        avm1::Value v = vm_->get(obj, avm1::String("onUnload"));
        if (v.isObject() && v.asObject()->isFunction()) return true;
    }
    if (MovieClip* clip = o.asClip(); clip && depthLeft > 0)
        for (const auto& [d, child] : clip->children())
            if (hasUnloadHandler(*child, depthLeft - 1)) return true;
    return false;
}

bool ScriptRunner::unloadsFirst(DisplayObject& o) { return hasUnloadHandler(o, 16); }

void ScriptRunner::unloadStarted(DisplayObject& o) {
    // Late unloads wait in their own list until frameActions has queued the actions of the frame,
    // and then follow them. Either way the serial is noted, so finishUnloads can take the object
    // out of the list at the end of the tick.
    if (o.unloadAfterFrameActions) lateUnloads_.push_back({Pending::Kind::Unload, o.serial()});
    else queue_.push_back({Pending::Kind::Unload, o.serial()});
    unloading_.push_back(o.serial());
}

void ScriptRunner::finishUnloads() {
    std::vector<uint64_t> done;
    // The list is swapped out first because removing a child may start further unloads, which then
    // wait for the next call.
    done.swap(unloading_);
    for (uint64_t s : done) {
        DisplayObject* o = player_.find(s);
        if (o && o->parent()) o->parent()->removeChild(o->depth);
    }
}

void ScriptRunner::unbindTree(DisplayObject& o) {
    if (o.kind() == ObjectKind::EditText) {
        unbindTextField(o);
        return;
    }
    // Goes down to the children first, so a parent's node is still bound while those of its
    // children are taken away.
    if (MovieClip* clip = o.asClip())
        for (const auto& [d, child] : clip->children()) unbindTree(*child);
    auto it = nodes_.find(o.serial());
    if (it == nodes_.end()) return;
    ClipNode* node = it->second.get();
    runUnloadHandlers(o);
    // The handlers may have changed the map or unbound this very clip, so the old iterator cannot
    // be trusted and the entry is looked up again.
    it = nodes_.find(o.serial());
    if (it == nodes_.end() || it->second.get() != node) return;
    vm_->unbindNode(node);
    removed_.push_back(std::move(it->second));  // scripts running now may still point at it
    nodes_.erase(o.serial());
}

void ScriptRunner::objectRemoved(DisplayObject& o) {
    if (o.asClip() || o.kind() == ObjectKind::EditText) unbindTree(o);
}

void ScriptRunner::placeFailed(MovieClip&, int depth) {
    // Seen in the reference traces of newer movies only; SWF 6 movies place silently.
    if (movie_->header.version < 8) return;
    trace("Warning: Failed to place object at depth " + std::to_string(depth) + ".");
}

// Call this only when no script is running, since nodes are destroyed here. A parked node that
// still has a script object is unbound first, so the VM keeps no pointer to it.
void ScriptRunner::releaseRemoved() {
    for (auto& node : removed_)
        if (node->scriptObject()) vm_->unbindNode(node.get());
    removed_.clear();
    removedText_.clear();
}

void ScriptRunner::queueInitActions(uint16_t spriteId, bool deferred) {
    auto it = initActions_.find(spriteId);
    if (it == initActions_.end() || initDone_.count(spriteId)) return;
    // Marked as done before anything runs, so init actions that place the same sprite do not start
    // themselves again.
    initDone_.insert(spriteId);
    if (deferred) {
        // The deferred form is queued on the root's serial, as the actions run on the root, and
        // carries the sprite's id. The direct form below skips the two id bytes at the start of
        // each tag.
        Pending p{Pending::Kind::InitAction, player_.root().serial()};
        p.sprite = spriteId;
        queue_.push_back(p);
        return;
    }
    for (const swf::RawTag* raw : it->second) vm_->runInitActions(nodeOf(&player_.root()), code(*raw, 2));
}

void ScriptRunner::frameEntered(MovieClip& clip, int frame) {
    const swf::Frame* f = clip.frameTags(frame);
    if (f && &clip == &player_.root()) {
        // Init actions of the frame run before its frame actions, once per sprite; a jump
        // forward runs those of the frames it passed too. Inside a timer's call they wait
        // for the actions queued so far.
        const int from = frame > rootFrameEntered_ ? rootFrameEntered_ + 1 : frame;
        rootFrameEntered_ = frame;
        for (int passed = from; passed <= frame; ++passed) {
            const swf::Frame* pf = clip.frameTags(passed);
            if (!pf) continue;
            for (const swf::FrameTag& t : pf->tags) {
                const auto* raw = std::get_if<swf::RawTag>(&t);
                if (raw && raw->code == swf::tag::DoInitAction && raw->body.size() >= 2)
                    queueInitActions(static_cast<uint16_t>(raw->body[0] | (raw->body[1] << 8)), inTimer_);
            }
        }
    }
    // A clip's load event comes just before the actions of its first frame.
    ClipNode* node = nodeOf(&clip);
    // Happens once per clip. The root is left out because its onLoad is queued by frameActions,
    // after its first frame's actions.
    if (node && !node->firstFrameSeen) {
        node->firstFrameSeen = true;
        if (&clip != &player_.root()) {
            queue_.push_back({Pending::Kind::ClipEvent, clip.serial(), 0, clip_event::Load});
            queue_.push_back({Pending::Kind::Handler, clip.serial(), 0, 0, "onLoad"});
        }
    }
}

void ScriptRunner::frameActions(MovieClip& clip, int frame, size_t fromTag, size_t toTag) {
    const swf::Frame* f = clip.frameTags(frame);
    if (f && !clip.enteringPastEnd()) {
        for (size_t i = fromTag; i < std::min(toTag, f->tags.size()); ++i) {
            const auto* raw = std::get_if<swf::RawTag>(&f->tags[i]);
            if (raw && raw->code == swf::tag::DoAction) {
                // One entry covers the whole range of tags, since runPending walks the range
                // itself. The loop only has to find out whether there is any DoAction in it, hence
                // the break.
                Pending p{Pending::Kind::Frame, clip.serial(), frame};
                p.fromTag = fromTag;
                p.toTag = toTag;
                queue_.push_back(p);
                break;
            }
        }
    }
    // A partial range is not yet the end of the frame, so the root's load event and the late
    // unloads wait for the call that reaches to the last tag.
    if (toTag != kAllTags) return;
    if (&clip == &player_.root() && !rootLoadQueued_) {
        // The root's load event follows the actions of its first frame, which may define it.
        rootLoadQueued_ = true;
        queue_.push_back({Pending::Kind::Handler, clip.serial(), 0, 0, "onLoad"});
    }
    for (const Pending& p : lateUnloads_) queue_.push_back(p);
    lateUnloads_.clear();
}

void ScriptRunner::clipStepping(MovieClip& clip) {
    // Each clip's enterFrame event comes just before its playhead moves on, so that the
    // actions of the frame it enters, and the load events of the clips that frame places,
    // follow it before the next clip's.
    ClipNode* node = nodeOf(&clip);
    // A clip that has not entered its first frame has had no load event yet and must not get
    // enterFrame before it.
    if (!node || !node->firstFrameSeen) return;
    queue_.push_back({Pending::Kind::ClipEvent, clip.serial(), 0, clip_event::EnterFrame});
    queue_.push_back({Pending::Kind::Handler, clip.serial(), 0, 0, "onEnterFrame"});
}

void ScriptRunner::runPending(const Pending& p) {
    ClipNode* node = nullptr;
    auto it = nodes_.find(p.serial);
    if (it != nodes_.end()) node = it->second.get();
    MovieClip* clip = node ? node->clip() : nullptr;
    // Entries carry serials, so one queued for a clip that has since been destroyed is simply
    // dropped.
    if (!clip) return;
    // A removed clip and its children get no more events, but for the events of its making
    // (initialize, construct, load) when it was removed before they came: those still run,
    // ahead of its unload.
    const bool own = clip->unloading && (p.kind == Pending::Kind::Initialize || p.kind == Pending::Kind::Construct ||
                                         (p.kind == Pending::Kind::ClipEvent && p.event == clip_event::Load));
    if (p.kind != Pending::Kind::Unload && !own) {
        int guard = 0;
        // An unloading ancestor silences the clip too, so the whole chain of parents is checked.
        for (const DisplayObject* o = clip; o && guard < 256; o = o->parent(), ++guard)
            if (o->unloading) return;
    }
    switch (p.kind) {
    case Pending::Kind::Frame: {
        const swf::Frame* f = clip->frameTags(p.frame);
        if (!f) return;
        // A frame's actions run once per tick at most: scripts that jump back and forth between
        // frames would otherwise queue each other without end.
        if (!framesRunThisTick_.insert({p.serial, p.frame, p.fromTag}).second) return;
        for (size_t i = p.fromTag; i < std::min(p.toTag, f->tags.size()); ++i) {
            const auto* raw = std::get_if<swf::RawTag>(&f->tags[i]);
            if (!raw || raw->code != swf::tag::DoAction) continue;
            // An earlier block may have removed the clip. The node pointer stays usable, since
            // removed nodes are parked until releaseRemoved, but the remaining blocks must not
            // run.
            if (!player_.find(p.serial)) return;
            vm_->runActions(node, code(*raw));
        }
        break;
    }
    case Pending::Kind::ClipEvent:
        for (const ClipActionRecord& r : node->clipActionRecords) {
            if (!(r.events & p.event)) continue;
            if (!player_.find(p.serial)) return;
            vm_->runActions(node, node->clipActions.sub(r.offset, r.size));
        }
        break;
    case Pending::Kind::Handler:
        vm_->dispatchEvent(node, p.handler);
        break;
    case Pending::Kind::Initialize:
        for (const ClipActionRecord& r : node->clipActionRecords)
            if ((r.events & clip_event::Initialize) && player_.find(p.serial))
                vm_->runActions(node, node->clipActions.sub(r.offset, r.size));
        break;
    case Pending::Kind::Unload:
        runUnloadHandlers(*clip);
        break;
    case Pending::Kind::InitAction:
        if (auto it = initActions_.find(p.sprite); it != initActions_.end())
            for (const swf::RawTag* raw : it->second) vm_->runInitActions(node, code(*raw, 2));
        break;
    case Pending::Kind::Construct:
        // The construct event sees the registered class's prototype and runs before its
        // constructor.
        vm_->applyRegisteredClass(node);
        for (const ClipActionRecord& r : node->clipActionRecords)
            if ((r.events & clip_event::Construct) && player_.find(p.serial))
                vm_->runActions(node, node->clipActions.sub(r.offset, r.size));
        if (player_.find(p.serial)) vm_->constructNode(node);
        break;
    }
}

// Runs entries until all queues are empty. At most kMaxQueuedPerTick entries run, after which the
// rest is thrown away, so scripts that keep queueing each other cannot hang the tick.
void ScriptRunner::drain() {
    int budget = kMaxQueuedPerTick;
    while (budget-- > 0) {
        // Chosen afresh for each entry: if an action places a clip, that clip is initialized and
        // constructed before the next action in the general queue.
        std::deque<Pending>& q = !initQueue_.empty() ? initQueue_ : !constructQueue_.empty() ? constructQueue_ : queue_;
        if (q.empty()) break;
        // Copied and taken off before it runs, because running it may push to the same queue.
        Pending p = q.front();
        q.pop_front();
        runPending(p);
    }
    queue_.clear();
    initQueue_.clear();
    constructQueue_.clear();
}

// Leaves the general queue alone, so frame actions and events keep their turn while new clips are
// made ready in the middle of a script.
void ScriptRunner::runConstructionNow() {
    for (int budget = kMaxQueuedPerTick; budget > 0 && (!initQueue_.empty() || !constructQueue_.empty()); --budget) {
        std::deque<Pending>& q = !initQueue_.empty() ? initQueue_ : constructQueue_;
        Pending p = q.front();
        q.pop_front();
        runPending(p);
    }
}

void ScriptRunner::framesDone(Player&) {
    drain();
    syncTextVariables();
    // Cleared before the timers so that a timer jumping to a frame already run in this tick can
    // run its actions again.
    framesRunThisTick_.clear();
    // Timers due before the next frame fire now. Those due at the same moment fire one after
    // the other; the actions they queued (a goto's frame and init actions) run after them.
    const double frameEnd = timerMs() + 1000.0 / player_.frameRate();
    for (int n = 0; n < kMaxTimerRunsPerTick;) {
        // Timers are taken in groups with the same due time, and the queue is drained after each
        // group. The count n spans all groups, so an interval that keeps coming due cannot hold up
        // the tick for ever.
        const double due = vm_->nextTimerDue(frameEnd);
        bool fired = false;
        // While this is set, frameEntered defers init actions to the queue instead of running them
        // inside the timer's call.
        inTimer_ = true;
        while (n < kMaxTimerRunsPerTick && vm_->nextTimerDue(frameEnd) == due && vm_->runNextTimer(frameEnd)) {
            fired = true;
            ++n;
        }
        inTimer_ = false;
        if (!fired) break;
        drain();
    }
    avm1::deliverSoundEvents(*vm_);
    drain();
    framesRunThisTick_.clear();
    // Comes after the last drain, so queued unload handlers have run while their clips were still
    // in the list. The nodes freed by the next line include those of the clips removed here.
    finishUnloads();
    releaseRemoved();
    syncTextVariables();
    vm_->endTick();
    vm_->collectGarbage();
}

void ScriptRunner::getURL(const std::string& url, const std::string&, int) {
    // Nothing is ever fetched; only the quit command is noted.
    static const char kQuit[] = "fscommand:quit";
    // Only the exact command counts, in any mix of upper and lower case. The size of the array
    // includes the closing zero byte, hence the -1.
    if (url.size() != sizeof(kQuit) - 1) return;
    for (size_t i = 0; i < url.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kQuit[i]) return;
    quitRequested_ = true;
}

void ScriptRunner::trace(std::string_view line) {
    // Once a script has asked to quit, later output is dropped.
    if (!traceSink_ || quitRequested_) return;
    // The reference log ends lines with '\n' only: a text field's '\r' shows as a line break.
    if (line.find('\r') == std::string_view::npos) {
        traceSink_(line);
        return;
    }
    std::string s;
    for (size_t i = 0; i < line.size(); ++i) {
        // A '\r' directly before '\n' is dropped and any other becomes '\n', so "a\r\nb\rc" comes
        // out as "a\nb\nc".
        if (line[i] != '\r') s.push_back(line[i]);
        else if (i + 1 >= line.size() || line[i + 1] != '\n') s.push_back('\n');
    }
    traceSink_(s);
}

avm1::DisplayNode* ScriptRunner::level(int n) { return n == 0 ? nodeOf(&player_.root()) : nullptr; }

// Script time is counted in ticks and not read from a clock, so a run gives the same times at any
// speed. frameRate() is never 0, which keeps the division valid.
double ScriptRunner::timerMs() { return static_cast<double>(player_.tick()) * 1000.0 / player_.frameRate(); }

double ScriptRunner::stageWidth() {
    const swf::Rect& r = movie_->header.frameSize;
    // The frame rectangle is in twips, so a span of 11000 is a stage 550 pixels wide.
    return (r.xMax - r.xMin) / 20.0;
}

double ScriptRunner::stageHeight() {
    const swf::Rect& r = movie_->header.frameSize;
    return (r.yMax - r.yMin) / 20.0;
}

int ScriptRunner::rootSwfVersion() { return movie_->header.version; }

// _quality, _highquality and toggleHighQuality reach the player's drawing quality.
std::string ScriptRunner::quality() {
    switch (player_.quality()) {
    case Player::Quality::Low: return "LOW";
    case Player::Quality::Medium: return "MEDIUM";
    case Player::Quality::High: return "HIGH";
    case Player::Quality::Best: return "BEST";
    }
    return "HIGH";
}

void ScriptRunner::setQuality(const std::string& q) {
    std::string u;
    for (char c : q) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper and lower case are treated alike, and an unknown name leaves the quality as it was.
    if (u == "LOW") player_.setQuality(Player::Quality::Low);
    else if (u == "MEDIUM") player_.setQuality(Player::Quality::Medium);
    else if (u == "HIGH") player_.setQuality(Player::Quality::High);
    else if (u == "BEST") player_.setQuality(Player::Quality::Best);
}

void ScriptRunner::toggleQuality() {
    // Low goes to high and everything else to low, so toggling twice from medium or best ends at
    // high.
    player_.setQuality(player_.quality() == Player::Quality::Low ? Player::Quality::High : Player::Quality::Low);
}

void ScriptRunner::stopAllSounds() {
    // Without a sound engine there is nothing to stop.
    if (sound_) sound_->stopTarget(nullptr);
}

void ScriptRunner::queueHandler(avm1::DisplayNode* node, const char* handler) {
    uint64_t serial = serialOf(node);
    // Serials start at 1, so 0 stands for a node that is not a clip, such as a text field, and its
    // handler is dropped. So is one that would grow the queue past what a single drain can run.
    if (serial && queue_.size() < static_cast<size_t>(kMaxQueuedPerTick))
        queue_.push_back({Pending::Kind::Handler, serial, 0, 0, handler});
}

uint64_t ScriptRunner::serialOf(const avm1::DisplayNode* node) const {
    const auto* clip = dynamic_cast<const ClipNode*>(node);
    return clip ? clip->serial() : 0;
}

}  // namespace flash::display
