/*
 * Owns the movie's root clip, creates display objects from the movie's characters, and draws the
 * resulting tree. Created objects are registered under a serial number, which other objects store
 * in place of a pointer and look up again when needed. After construction start() runs the first
 * frame, advance() moves the tree by one tick, and render() draws its current state. Decoded
 * bitmaps and converted shapes sit in two caches filled on demand while drawing. A RenderPass
 * walks the tree recursively, handling masks first, then layer effects, then an object's own
 * content and children.
 */
#include "display/player.h"

#include <algorithm>
#include <cmath>

#include "display/edit_text.h"
#include "display/font_library.h"
#include "display/layers.h"
#include "display/scale9.h"
#include "display/shape_convert.h"
#include "render/stage.h"
#include "swf/tags.h"

namespace flash::display {

// Registers the root before any other object and decodes bitmaps last, because bitmap() reads
// movie_. No frame runs here; that waits for start().
Player::Player(std::shared_ptr<const swf::Movie> movie) : movie_(std::move(movie)) {
    root_ = std::make_unique<MovieClip>(*this, 0, &movie_->timeline);
    adopt(*root_);
    preloadBitmaps();
}

void Player::preloadBitmaps() {
    // Decoding a large JPEG takes longer than drawing a frame: decode while the movie loads, in
    // the order the root timeline defines the bitmaps, not on the frame that first draws one.
    // Up to kPreloadBitmapBytes of pixels; the rest still decode when first drawn.
    std::vector<std::pair<uint32_t, uint16_t>> order;  // (defining frame, id)
    for (const auto& [id, c] : movie_->dictionary)
        if (std::holds_alternative<swf::BitmapDef>(c)) order.emplace_back(movie_->definitionFrame(id), id);
    // Pairs sort by frame first and id second, so (1, 9) comes before (2, 3), which comes before
    // (2, 7).
    std::sort(order.begin(), order.end());
    for (const auto& entry : order) {
        // Tested before each decode, so the last bitmap taken may carry the total past the limit.
        if (bitmapBytes_ >= kPreloadBitmapBytes) break;
        bitmap(entry.second);
    }
}

// Gives the object its owner and serial and records a plain pointer to it. Ownership stays with
// the caller's unique_ptr, so the entry must not outlive the object.
void Player::adopt(DisplayObject& o) {
    o.owner_ = this;
    o.serial_ = nextSerial_++;
    objects_[o.serial_] = &o;
}

// Returns null for a serial that is not registered. Mask links depend on this: they are kept as
// serials and resolved at every draw.
DisplayObject* Player::find(uint64_t serial) const {
    auto it = objects_.find(serial);
    return it == objects_.end() ? nullptr : it->second;
}

// Destroys the clip tree before the members, since clips hold a reference to this player and can
// still use its registry and caches while they go.
Player::~Player() { root_.reset(); }

FontLibrary& Player::fonts() {
    if (!fonts_) fonts_ = std::make_unique<FontLibrary>(*movie_);
    return *fonts_;
}

void Player::start() {
    root_->runFirstFrame();
    if (listener_) listener_->framesDone(*this);
}

void Player::advance() {
    // Counted before the listener and the clips run, so both already see the new tick number.
    // start() leaves the count alone.
    ++tick_;
    if (listener_) listener_->tickStarting(*this);
    root_->advance();
    if (listener_) listener_->framesDone(*this);
}

double Player::frameRate() const {
    double r = movie_->header.frameRate;
    // A zero, negative or NaN rate fails the comparison and becomes 12, so callers can divide by
    // the result.
    return r > 0.01 ? r : 12.0;
}

// Returns an unplaced object owned by the caller, or null when the registry is full, the id is
// unknown, or a button or sprite sits too deep. Callers must handle null. The object is adopted
// only after its constructor returns, so constructors cannot rely on a serial.
std::unique_ptr<DisplayObject> Player::instantiate(uint16_t id, int nesting) {
    if (objects_.size() >= kMaxObjects) return nullptr;
    const swf::Character* c = movie_->character(id);
    if (!c) return nullptr;
    std::unique_ptr<DisplayObject> obj;
    if (std::holds_alternative<swf::Shape>(*c)) {
        obj = std::make_unique<DisplayObject>(ObjectKind::Shape, id);
    } else if (std::holds_alternative<swf::MorphShape>(*c)) {
        obj = std::make_unique<MorphInstance>(id);
    } else if (std::holds_alternative<swf::BitmapDef>(*c)) {
        obj = std::make_unique<DisplayObject>(ObjectKind::Bitmap, id);
    } else if (const auto* button = std::get_if<swf::Button>(c)) {
        // Only buttons and sprites are tested, as they bring further children; a nesting equal to
        // kMaxNesting still passes.
        if (nesting > kMaxNesting) return nullptr;
        obj = std::make_unique<ButtonInstance>(*this, id, *button);
    } else if (const auto* et = std::get_if<swf::EditText>(c)) {
        obj = std::make_unique<EditTextInstance>(*this, id, et, movie_->header.version);
    } else if (std::holds_alternative<swf::StaticText>(*c)) {
        obj = std::make_unique<DisplayObject>(ObjectKind::Text, id);
    } else if (const auto* sprite = std::get_if<swf::Sprite>(c)) {
        if (nesting > kMaxNesting) return nullptr;
        obj = std::make_unique<MovieClip>(*this, id, &sprite->timeline);
    } else if (const auto* raw = std::get_if<swf::RawCharacter>(c); raw && raw->tag.code == swf::tag::DefineVideoStream) {
        obj = std::make_unique<VideoInstance>(*this, id);
    } else {
        // A character with no drawable type still gets an object, which drawContent passes over.
        obj = std::make_unique<DisplayObject>(ObjectKind::Other, id);
    }
    adopt(*obj);
    obj->nesting = nesting;
    return obj;
}

namespace {
bool takesDefaultName(const swf::Movie& movie, const DisplayObject& o) {
    if (o.kind() == ObjectKind::MovieClip || o.kind() == ObjectKind::Button || o.kind() == ObjectKind::EditText) return true;
    const swf::Character* c = movie.character(o.characterId());
    const auto* raw = c ? std::get_if<swf::RawCharacter>(c) : nullptr;
    // A text field kept as a raw tag takes a number too, although instantiate() gives it kind
    // Other.
    return raw && raw->tag.code == 37;  // DefineEditText
}
}  // namespace

// An object that already has a name uses up no number. With the counter at 4, the next unnamed
// clip becomes "instance5".
void Player::assignDefaultName(DisplayObject& o) {
    if (!o.name.empty()) return;
    if (takesDefaultName(*movie_, o)) o.name = "instance" + std::to_string(++instanceCounter_);
}

// Uses up the number the object would have taken without naming it, so the names that follow keep
// their numbering.
void Player::passDefaultName(const DisplayObject& o) {
    if (takesDefaultName(*movie_, o)) ++instanceCounter_;
}

// Makes a clip with character 0 and no timeline, marked as not placed by one. Null means the
// object or nesting limit was reached.
std::unique_ptr<MovieClip> Player::createEmptyClip(int nesting) {
    if (objects_.size() >= kMaxObjects || nesting > kMaxNesting) return nullptr;
    auto clip = std::make_unique<MovieClip>(*this, 0, nullptr);
    adopt(*clip);
    clip->nesting = nesting;
    clip->placedByTimeline = false;
    return clip;
}

std::unique_ptr<DisplayObject> Player::createTextField(int nesting) {
    if (objects_.size() >= kMaxObjects) return nullptr;
    auto field = std::make_unique<EditTextInstance>(*this, 0, nullptr, movie_->header.version);
    adopt(*field);
    field->nesting = nesting;
    field->placedByTimeline = false;
    return field;
}

// Decodes on first request and caches the result, null included, so an id that is no bitmap or
// fails to decode is not tried again.
std::shared_ptr<const render::Bitmap> Player::bitmap(uint16_t id) {
    auto it = bitmaps_.find(id);
    if (it != bitmaps_.end()) return it->second;
    std::shared_ptr<const render::Bitmap> out;
    const swf::Character* c = movie_->character(id);
    if (const auto* def = c ? std::get_if<swf::BitmapDef>(c) : nullptr) {
        if (std::shared_ptr<swf::Bitmap> decoded = swf::decodeBitmap(*def, movie_->jpegTables)) {
            auto b = std::make_shared<render::Bitmap>();
            b->width = decoded->width;
            b->height = decoded->height;
            b->pixels = std::move(decoded->pixels);
            b->immutable = true;  // the cache hands out const bitmaps only
            // The top byte is alpha: 0xFF102030 gives 255, while one pixel such as 0x7F000000
            // gives 127 and makes the whole bitmap count as not opaque.
            b->opaque = std::all_of(b->pixels.begin(), b->pixels.end(), [](render::Pixel px) { return px >> 24 == 255; });
            size_t bytes = b->pixels.size() * sizeof(render::Pixel);
            // Both caches must go together, or the shapes would keep the old pixels alive while
            // the count restarts at 0. Bitmaps already handed out live on through their shared
            // pointers, but pointers returned by shapeGeometry() become invalid. A single bitmap
            // larger than the limit is still stored.
            if (bitmapBytes_ + bytes > kMaxBitmapCacheBytes) {
                // Over budget: start again; the geometry cache holds the bitmaps it uses.
                bitmaps_.clear();
                shapes_.clear();
                bitmapBytes_ = 0;
            }
            bitmapBytes_ += bytes;
            out = std::move(b);
        }
    }
    bitmaps_[id] = out;
    return out;
}

void Player::setQuality(Quality q) {
    if (q == quality_) return;
    quality_ = q;
    shapes_.clear();  // converted again with the new smoothing
}

namespace {

// Bitmap smoothing as the quality has it.
void applyQualityToBitmaps(std::vector<render::ShapeGeometry>& geoms, Player::Quality q) {
    // High keeps the smoothing each fill got at conversion. Best turns it on for every bitmap fill
    // and the lower levels turn it off.
    if (q == Player::Quality::High) return;
    const bool smooth = q == Player::Quality::Best;
    for (render::ShapeGeometry& g : geoms) {
        for (render::FillStyle& f : g.fills)
            if (f.kind == render::PaintKind::Bitmap) f.smooth = smooth;
        for (render::LineStyle& l : g.lines)
            if (l.hasFill && l.fill.kind == render::PaintKind::Bitmap) l.fill.smooth = smooth;
    }
}

}  // namespace

// Converts a shape, static text or bitmap once and returns the cached list, or null for other
// characters. The pointer is for immediate use: setQuality() or a bitmap decode that overflows the
// budget empties this cache.
const std::vector<render::ShapeGeometry>* Player::shapeGeometry(uint16_t id) {
    auto it = shapes_.find(id);
    if (it != shapes_.end()) return &it->second;
    const swf::Character* c = movie_->character(id);
    std::vector<render::ShapeGeometry> geoms;
    BitmapLookup lookup = [this](uint16_t bid) { return bitmap(bid); };
    if (const auto* shape = c ? std::get_if<swf::Shape>(c) : nullptr) {
        geoms = convertShape(*shape, lookup);
    } else if (const auto* text = c ? std::get_if<swf::StaticText>(c) : nullptr) {
        geoms.push_back(convertText(*text, [this](uint16_t fid) -> const swf::Font* {
            const swf::Character* fc = movie_->character(fid);
            return fc ? std::get_if<swf::Font>(fc) : nullptr;
        }));
    } else if (c && std::holds_alternative<swf::BitmapDef>(*c)) {
        geoms.push_back(bitmapRectangle(bitmap(id), false));
    } else {
        return nullptr;
    }
    applyQualityToBitmaps(geoms, quality_);
    // Stored only after conversion, because the lookup may call bitmap(), which can clear shapes_
    // midway. Quality is applied before storing, so cached entries match quality_.
    return &(shapes_[id] = std::move(geoms));
}

namespace {

struct RenderPass {
    Player& player;
    render::Renderer& r;
    bool recordingMask = false;
    LayerCompositor* layers = nullptr;  // null: effects are not drawn
    render::FrameBuffer target;         // what r draws into
    int level = 0;                      // layers between this pass and the stage

    // The object a script made o's mask (setMask), while that mask still names o.
    DisplayObject* scriptMaskOf(const DisplayObject& o) const {
        // Both links must agree. If a mask is later given to another object, its maskOfSerial
        // changes and the first object's leftover maskSerial is ignored.
        DisplayObject* mk = o.maskSerial ? player.find(o.maskSerial) : nullptr;
        return mk && mk->maskOfSerial == o.serial() ? mk : nullptr;
    }
    static bool isScriptMask(const Player& p, const DisplayObject& o) {
        // The same two-way test from the mask's side; drawChildren uses it to leave an active mask
        // out of normal drawing.
        const DisplayObject* owner = o.maskOfSerial ? p.find(o.maskOfSerial) : nullptr;
        return owner && owner->maskSerial == o.serial();
    }
    // From the root's space (twips) into o's own space's parent: the product of its ancestors.
    static render::Matrix parentWorld(const DisplayObject& o) {
        render::Matrix w;
        int guard = 0;
        // Each ancestor multiplies from the left: for o inside A inside the root, the result goes
        // from A to root * A. The guard ends the walk after 256 levels.
        for (const DisplayObject* p = o.parent(); p && guard < 256; p = p->parent(), ++guard) w = toRender(p->matrix) * w;
        return w;
    }

    void drawObject(DisplayObject& o, const render::Matrix& parentM, const render::ColorTransform& parentCx) {
        // While a mask is being recorded, script masks are not looked up. This also stops two
        // objects that mask each other from recursing forever.
        if (!recordingMask) {
            if (DisplayObject* mk = scriptMaskOf(o)) {
                // The mask is drawn in its own place: from o's parent's device space through the
                // root's space into the mask's parent's.
                render::Matrix toRoot;
                // A parent matrix with no inverse, such as one scaled to zero, leaves no way back
                // to root space, so the object is drawn unmasked.
                if (parentWorld(o).invert(&toRoot)) {
                    r.pushMask();
                    recordingMask = true;
                    // When object and mask share a parent, the last two factors cancel out and the
                    // mask is drawn with parentM. It starts from an identity colour transform, not
                    // from parentCx.
                    drawObject(*mk, parentM * toRoot * parentWorld(*mk), render::ColorTransform{});
                    recordingMask = false;
                    r.applyMask();
                    drawMasked(o, parentM, parentCx);
                    r.popMask();
                    return;
                }
            }
        }
        drawMasked(o, parentM, parentCx);
    }

    void drawMasked(DisplayObject& o, const render::Matrix& parentM, const render::ColorTransform& parentCx) {
        render::Matrix m = parentM * toRender(o.matrix);
        render::ColorTransform cx = render::concat(parentCx, toRender(o.colorTransform));
        if (!recordingMask && drawWithEffects(o, m, cx)) return;
        if (recordingMask && o.effects.hasScrollRect) {
            // Inside a mask only the scroll offset applies (the mask cannot be clipped again).
            const render::EffectRect& sr = o.effects.scrollRect;
            // Scroll values are in pixels and the content is in twips, 20 to a pixel, so x = 10
            // moves the content left by 200.
            drawContent(o, m * render::Matrix::translate(-sr.x * 20, -sr.y * 20), cx);
            return;
        }
        drawContent(o, m, cx);
    }

    // Filters, blend modes, cacheAsBitmap, scrollRect and opaqueBackground; false when the
    // object has none of them (or they cannot be drawn) and is drawn as usual.
    bool drawWithEffects(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx) {
        const render::VisualEffects& fx = o.effects;
        if (!layers || !(fx.needsLayer() || fx.hasScrollRect || fx.hasOpaqueBackground || scale9Grid(o, nullptr)))
            return false;
        bool unknown = false;
        DeviceBounds bounds = objectBounds(player, o, m, layers->filterScale(), &unknown);
        // When the extent cannot be determined, the whole target is added to the bounds so that
        // the layer covers everything visible.
        if (unknown) {
            bounds.add(DeviceBounds{0, 0, double(target.width), double(target.height), false});
            bounds.unknownExtent = true;
        }
        auto body = [&](render::Renderer& rr, const render::FrameBuffer& fb, int lv, const render::Matrix& lm,
                        const render::ColorTransform& lcx) {
            // The inner pass enters at drawDecorated. Going through drawMasked would reach
            // drawWithEffects again for the same object and never end.
            RenderPass inner{player, rr, false, layers, fb, lv};
            inner.drawDecorated(o, lm, lcx);
        };
        if (fx.needsLayer()) {
            DeviceBounds tight = layerOriginBounds(player, o, m, layers->filterScale());
            LayerCompositor::Target t{&r, target, level};
            bool drawn = layers->draw(
                t, fx, m, cx, bounds,
                [&](const LayerCompositor::Target& lt, const render::Matrix& lm) {
                    // The content goes in with an identity colour transform because cx was already
                    // handed to draw() for the layer.
                    body(*lt.renderer, lt.fb, lt.level, lm, render::ColorTransform{});
                },
                o.serial(), contentSignature(o), &tight);
            if (drawn) return true;
        }
        // Reached when no layer is needed or the layer could not be drawn. Filters and blending
        // are then left out, but the scroll rectangle, background and nine-slice grid still apply.
        body(r, target, level, m, cx);
        return true;
    }

    // The object with its opaque background and scroll rectangle, without layer effects.
    void drawDecorated(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx) {
        const render::VisualEffects& fx = o.effects;
        render::Matrix cm = m;
        if (fx.hasScrollRect) {
            const render::EffectRect& sr = fx.scrollRect;
            r.pushMask();
            // The window is laid with m and the content with the shifted cm, so the window stays
            // in place. With x = 10 and width 100 it covers 0 to 2000 twips, and content at 200
            // lands on its left edge.
            r.drawMaskShape(rectangle(0, 0, sr.width * 20, sr.height * 20, 0), m);
            r.applyMask();
            cm = m * render::Matrix::translate(-sr.x * 20, -sr.y * 20);
        }
        if (fx.hasOpaqueBackground) {
            DeviceBounds local = objectBounds(player, o, render::Matrix{}, 1, nullptr, true);
            if (!local.empty) {
                // Forces full alpha: 0x336699 becomes 0xFF336699.
                uint32_t c = 0xFF000000u | fx.opaqueBackground;
                if (cm.b == 0 && cm.c == 0) {
                    // Unrotated: the background covers whole device pixels, edges rounded to
                    // the nearest pixel boundary, halves down (as the reference player does).
                    double x0 = cm.applyX(local.x0, local.y0), x1 = cm.applyX(local.x1, local.y1);
                    double y0 = cm.applyY(local.x0, local.y0), y1 = cm.applyY(local.x1, local.y1);
                    // Gives 2 for 2.5 and 3 for 2.6. The clamp keeps huge coordinates within a
                    // range that can be drawn.
                    auto px = [](double v) { return std::ceil(std::max(-1e7, std::min(1e7, v)) - 0.5); };
                    // A negative scale swaps the corners, so min and max put them back in order.
                    // The values are already device pixels, hence the identity matrix.
                    r.drawShape(rectangle(px(std::min(x0, x1)), px(std::min(y0, y1)), px(std::max(x0, x1)),
                                          px(std::max(y0, y1)), c),
                                render::Matrix{}, cx);
                } else {
                    r.drawShape(rectangle(local.x0, local.y0, local.x1, local.y1, c), cm, cx);
                }
            }
        }
        if (!drawScale9(o, cm, cx)) drawContent(o, cm, cx);
        if (fx.hasScrollRect) r.popMask();
    }

    // The nine-slice grid of a clip in its own coordinates (twips): set by script, or by
    // DefineScalingGrid for its character.
    bool scale9Grid(const DisplayObject& o, render::EffectRect* out) const {
        if (o.kind() != ObjectKind::MovieClip && o.kind() != ObjectKind::Button) return false;
        if (o.effects.hasScale9Grid) {
            const render::EffectRect& g = o.effects.scale9Grid;
            // Script grids are in pixels and get scaled to twips; the movie's own grids below are
            // twips already.
            if (out) *out = {g.x * 20, g.y * 20, g.width * 20, g.height * 20};
            return true;
        }
        auto it = player.movie().scalingGrids.find(o.characterId());
        // Character 0 marks the root and clips made by createEmptyClip(), which have no definition
        // to carry a grid.
        if (o.characterId() == 0 || it == player.movie().scalingGrids.end()) return false;
        if (out) {
            const swf::Rect& g = it->second;
            *out = {double(g.xMin), double(g.yMin), double(g.xMax - g.xMin), double(g.yMax - g.yMin)};
        }
        return true;
    }

    // A clip with a nine-slice grid: its own shapes are warped so that scaling keeps the
    // corners; other children are drawn as usual. False when no grid applies.
    bool drawScale9(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx) {
        render::EffectRect grid;
        if (!scale9Grid(o, &grid)) return false;
        DeviceBounds local = objectBounds(player, o, render::Matrix{}, 1, nullptr);
        Scale9Warp warp;
        if (local.empty || !makeScale9Warp(local.x0, local.y0, local.x1, local.y1, grid.x, grid.y,
                                           grid.x + grid.width, grid.y + grid.height, toRender(o.matrix), warp))
            return false;
        // The cast holds because scale9Grid() has refused all kinds but clips and buttons, and
        // ButtonInstance derives from MovieClip.
        auto& clip = static_cast<MovieClip&>(o);
        for (const render::ShapeGeometry& g : clip.drawing()) r.drawShape(warp.apply(g, render::Matrix{}), m, cx);
        for (const auto& [d, c] : clip.children()) {
            if (!c->visible || c->clipDepth > 0) continue;
            ObjectKind k = c->kind();
            const auto* geoms = (k == ObjectKind::Shape || k == ObjectKind::Text || k == ObjectKind::Bitmap)
                                    ? player.shapeGeometry(c->characterId())
                                    : nullptr;
            if (!geoms) {
                drawObject(*c, m, cx);
                continue;
            }
            render::ColorTransform ccx = render::concat(cx, toRender(c->colorTransform));
            // The child's matrix goes into the warp, not into m, because the grid is in the clip's
            // coordinates and the child must be placed there before it is bent.
            for (const render::ShapeGeometry& g : *geoms) r.drawShape(warp.apply(g, toRender(c->matrix)), m, ccx);
        }
        return true;
    }

    // A filled rectangle in shape coordinates (twips), colour 0xAARRGGBB.
    static render::ShapeGeometry rectangle(double x0, double y0, double x1, double y1, uint32_t argb) {
        render::ShapeGeometry g;
        render::FillStyle f;
        f.color = render::Rgba{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
        g.fills.push_back(f);
        g.edges.push_back(render::Edge::straight(x0, y0, x1, y0, 0, 1, 0));
        g.edges.push_back(render::Edge::straight(x1, y0, x1, y1, 0, 1, 0));
        g.edges.push_back(render::Edge::straight(x1, y1, x0, y1, 0, 1, 0));
        g.edges.push_back(render::Edge::straight(x0, y1, x0, y0, 0, 1, 0));
        return g;
    }

    void drawContent(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx) {
        switch (o.kind()) {
        case ObjectKind::Shape:
        case ObjectKind::Bitmap:
        case ObjectKind::Text:
            if (const auto* geoms = player.shapeGeometry(o.characterId()))
                for (const render::ShapeGeometry& g : *geoms) r.drawShape(g, m, cx);
            break;
        case ObjectKind::MorphShape: {
            auto& mi = static_cast<MorphInstance&>(o);
            // Converts again only when the ratio has changed since the last draw. Ratio 0 is the
            // start shape and 65535 the end shape, passed on as 0.0 and 1.0.
            if (mi.cachedRatio != o.ratio) {
                const swf::Character* c = player.movie().character(o.characterId());
                if (const auto* morph = c ? std::get_if<swf::MorphShape>(c) : nullptr) {
                    mi.cachedGeometry = convertMorph(*morph, o.ratio / 65535.0,
                                                     [this](uint16_t id) { return player.bitmap(id); });
                }
                mi.cachedRatio = o.ratio;
            }
            r.drawShape(mi.cachedGeometry, m, cx);
            break;
        }
        case ObjectKind::MovieClip:
        case ObjectKind::Button:
            drawChildren(static_cast<MovieClip&>(o), m, cx);
            break;
        case ObjectKind::EditText:
            static_cast<EditTextInstance&>(o).draw(r, m, cx, recordingMask);
            break;
        case ObjectKind::Other:
        case ObjectKind::Video:
            break;
        }
    }

    // Draws the clip's script drawing, then its children from the lowest depth up. A child with a
    // clipDepth is not painted but opens a mask over the depths after it, up to and including
    // clipDepth. Each pushMask needs its popMask before returning, or the mask would leak into the
    // parent's later siblings.
    void drawChildren(const MovieClip& clip, const render::Matrix& m, const render::ColorTransform& cx) {
        for (const render::ShapeGeometry& g : clip.drawing()) r.drawShape(g, m, cx);
        std::vector<std::pair<int, DisplayObject*>> masks;  // the open mask layers: clip depth, mask
        // Call this only while no mask is being recorded, since it resets the flag to false when
        // done.
        auto openMask = [&](DisplayObject& mk) {
            r.pushMask();
            recordingMask = true;
            drawObject(mk, m, cx);
            recordingMask = false;
            r.applyMask();
        };
        for (const auto& [d, c] : clip.children()) {
            // A mask at depth 1 with clipDepth 5 covers depths 2 to 5 and closes when the first
            // child at 6 or above comes up.
            while (!masks.empty() && d > masks.back().first) {
                r.popMask();
                masks.pop_back();
            }
            // Comes before the visibility test, so an invisible timeline mask still clips.
            if (c->clipDepth > 0) {
                if (recordingMask) continue;  // a mask inside a mask adds nothing to its coverage
                openMask(*c);
                masks.emplace_back(c->clipDepth, c.get());
                continue;
            }
            if (!c->visible || isScriptMask(player, *c)) continue;
            if (!masks.empty() && !recordingMask && scriptMaskOf(*c)) {
                // A script mask replaces the timeline masks over c: c is drawn outside them,
                // and they are laid again for the depths that follow.
                for (size_t i = 0; i < masks.size(); ++i) r.popMask();
                drawObject(*c, m, cx);
                // Laid again in their original order, outermost first, so that the pops later in
                // the loop still match the stack.
                for (const auto& open : masks) openMask(*open.second);
                continue;
            }
            drawObject(*c, m, cx);
        }
        // Closes masks whose clipDepth reaches beyond the last child.
        while (!masks.empty()) {
            r.popMask();
            masks.pop_back();
        }
    }
};

}  // namespace

void Player::render(render::Renderer& renderer, const render::FrameBuffer& target) {
    const swf::Rect& fs = movie_->header.frameSize;
    render::StageFit fit = render::fitShowAll(fs.xMin, fs.yMin, fs.xMax, fs.yMax, target.width, target.height);
    // The quality names the same four levels in both layers: aliased edges at low, smoothing
    // of bitmaps from the shapes' conversion.
    const auto quality = static_cast<render::Quality>(quality_);
    // The cast relies on both Quality enums listing their levels in the same order; change them
    // together.
    renderer.setQuality(quality);
    renderer.begin(target, toRender(movie_->background));
    renderer.setStageScale(fit.pixelsPerTwip);
    // Created on first use and kept, so layers can be carried over from one frame to the next.
    if (!layers_) layers_ = std::make_unique<LayerCompositor>();
    layers_->beginFrame(fit.pixelsPerTwip, quality);
    RenderPass pass{*this, renderer, false, layers_.get(), target, 0};
    // Starts with the root's children, so the root's own matrix, colour transform and effects are
    // not applied.
    pass.drawChildren(*root_, fit.stageToPixels, render::ColorTransform{});
    renderer.end();
}

// Draws a single object into a target that keeps its existing pixels, limited to clip. The object
// is altered during the call and put back before returning.
void Player::renderObject(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx,
                          const render::IntRect& clip, render::Renderer& renderer, const render::FrameBuffer& target) {
    const auto quality = static_cast<render::Quality>(quality_);
    renderer.setQuality(quality);
    renderer.beginNoClear(target);
    renderer.setStageScale(1.0 / 20);  // a bitmap pixel is a stage pixel
    // Its own compositor: the stage's keeps its layers for the next frame.
    LayerCompositor layers;
    layers.beginFrame(1.0 / 20, quality);
    renderer.pushClipRect(clip);
    RenderPass pass{*this, renderer, false, &layers, target, 0};
    // Its own matrix and colour transform are set aside while it draws; its effects apply as
    // on the stage. A mask a script gave it stays where it is on the stage, one bitmap pixel
    // per stage pixel, whatever the drawing's matrix.
    const swf::Matrix ownMatrix = o.matrix;
    const swf::ColorTransform ownCx = o.colorTransform;
    o.matrix = swf::Matrix{};
    o.colorTransform = swf::ColorTransform{};
    DisplayObject* mask = pass.scriptMaskOf(o);
    if (mask) {
        renderer.pushMask();
        pass.recordingMask = true;
        // Brings root twips to bitmap pixels: 200 twips become 10 pixels. The caller's matrix m is
        // deliberately left out.
        pass.drawObject(*mask, render::Matrix::scale(1.0 / 20, 1.0 / 20) * RenderPass::parentWorld(*mask),
                        render::ColorTransform{});
        pass.recordingMask = false;
        renderer.applyMask();
    }
    // Skips drawObject, which would find the script mask again and position it through m.
    pass.drawMasked(o, m, cx);
    if (mask) renderer.popMask();
    // Any new early return above must restore these two as well, or the object would lose its
    // place and colour on the stage.
    o.matrix = ownMatrix;
    o.colorTransform = ownCx;
    renderer.end();
}

}  // namespace flash::display
