#include "display/player.h"

#include "display/edit_text.h"
#include "display/font_library.h"
#include "display/layers.h"
#include "display/shape_convert.h"
#include "render/stage.h"

namespace flash::display {

Player::Player(std::shared_ptr<const swf::Movie> movie) : movie_(std::move(movie)) {
    root_ = std::make_unique<MovieClip>(*this, 0, &movie_->timeline);
    adopt(*root_);
}

void Player::adopt(DisplayObject& o) {
    o.owner_ = this;
    o.serial_ = nextSerial_++;
    objects_[o.serial_] = &o;
}

DisplayObject* Player::find(uint64_t serial) const {
    auto it = objects_.find(serial);
    return it == objects_.end() ? nullptr : it->second;
}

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
    ++tick_;
    if (listener_) listener_->tickStarting(*this);
    root_->advance();
    if (listener_) listener_->framesDone(*this);
}

double Player::frameRate() const {
    double r = movie_->header.frameRate;
    return r > 0.01 ? r : 12.0;
}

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
        if (nesting > kMaxNesting) return nullptr;
        obj = std::make_unique<ButtonInstance>(*this, id, *button);
    } else if (const auto* et = std::get_if<swf::EditText>(c)) {
        obj = std::make_unique<EditTextInstance>(*this, id, et, movie_->header.version);
    } else if (std::holds_alternative<swf::StaticText>(*c)) {
        obj = std::make_unique<DisplayObject>(ObjectKind::Text, id);
    } else if (const auto* sprite = std::get_if<swf::Sprite>(c)) {
        if (nesting > kMaxNesting) return nullptr;
        obj = std::make_unique<MovieClip>(*this, id, &sprite->timeline);
    } else {
        obj = std::make_unique<DisplayObject>(ObjectKind::Other, id);
    }
    adopt(*obj);
    obj->nesting = nesting;
    return obj;
}

void Player::assignDefaultName(DisplayObject& o) {
    if (!o.name.empty()) return;
    bool named = o.kind() == ObjectKind::MovieClip || o.kind() == ObjectKind::Button || o.kind() == ObjectKind::EditText;
    if (!named) {
        const swf::Character* c = movie_->character(o.characterId());
        const auto* raw = c ? std::get_if<swf::RawCharacter>(c) : nullptr;
        named = raw && raw->tag.code == 37;  // DefineEditText
    }
    if (named) o.name = "instance" + std::to_string(++instanceCounter_);
}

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
            size_t bytes = b->pixels.size() * sizeof(render::Pixel);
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

    void drawObject(DisplayObject& o, const render::Matrix& parentM, const render::ColorTransform& parentCx) {
        render::Matrix m = parentM * toRender(o.matrix);
        render::ColorTransform cx = render::concat(parentCx, toRender(o.colorTransform));
        if (!recordingMask && drawWithEffects(o, m, cx)) return;
        drawContent(o, m, cx);
    }

    // Filters, blend modes, cacheAsBitmap, scrollRect and opaqueBackground; false when the
    // object has none of them (or they cannot be drawn) and is drawn as usual.
    bool drawWithEffects(DisplayObject& o, const render::Matrix& m, const render::ColorTransform& cx) {
        const render::VisualEffects& fx = o.effects;
        if (!layers || !(fx.needsLayer() || fx.hasScrollRect || fx.hasOpaqueBackground)) return false;
        bool unknown = false;
        DeviceBounds bounds = objectBounds(player, o, m, layers->filterScale(), &unknown);
        if (unknown) bounds.add(DeviceBounds{0, 0, double(target.width), double(target.height), false});
        auto body = [&](render::Renderer& rr, const render::FrameBuffer& fb, int lv, const render::Matrix& lm,
                        const render::ColorTransform& lcx) {
            RenderPass inner{player, rr, false, layers, fb, lv};
            inner.drawDecorated(o, lm, lcx);
        };
        if (fx.needsLayer()) {
            LayerCompositor::Target t{&r, target, level};
            bool drawn = layers->draw(
                t, fx, m, cx, bounds,
                [&](const LayerCompositor::Target& lt, const render::Matrix& lm) {
                    body(*lt.renderer, lt.fb, lt.level, lm, render::ColorTransform{});
                },
                o.serial(), contentSignature(o));
            if (drawn) return true;
        }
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
            r.drawMaskShape(rectangle(0, 0, sr.width * 20, sr.height * 20, 0), m);
            r.applyMask();
            cm = m * render::Matrix::translate(-sr.x * 20, -sr.y * 20);
        }
        if (fx.hasOpaqueBackground) {
            DeviceBounds local = objectBounds(player, o, render::Matrix{}, 1, nullptr);
            if (!local.empty) {
                uint32_t c = 0xFF000000u | fx.opaqueBackground;
                r.drawShape(rectangle(local.x0, local.y0, local.x1, local.y1, c), cm, cx);
            }
        }
        drawContent(o, cm, cx);
        if (fx.hasScrollRect) r.popMask();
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
            break;
        }
    }

    void drawChildren(const MovieClip& clip, const render::Matrix& m, const render::ColorTransform& cx) {
        for (const render::ShapeGeometry& g : clip.drawing()) r.drawShape(g, m, cx);
        std::vector<int> masks;  // clip depths of the open mask layers
        for (const auto& [d, c] : clip.children()) {
            while (!masks.empty() && d > masks.back()) {
                r.popMask();
                masks.pop_back();
            }
            if (c->clipDepth > 0) {
                if (recordingMask) continue;  // a mask inside a mask adds nothing to its coverage
                r.pushMask();
                recordingMask = true;
                drawObject(*c, m, cx);
                recordingMask = false;
                r.applyMask();
                masks.push_back(c->clipDepth);
                continue;
            }
            if (!c->visible) continue;
            drawObject(*c, m, cx);
        }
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
    renderer.begin(target, toRender(movie_->background));
    renderer.setStageScale(fit.pixelsPerTwip);
    if (!layers_) layers_ = std::make_unique<LayerCompositor>();
    layers_->beginFrame(fit.pixelsPerTwip);
    RenderPass pass{*this, renderer, false, layers_.get(), target, 0};
    pass.drawChildren(*root_, fit.stageToPixels, render::ColorTransform{});
    renderer.end();
}

}  // namespace flash::display
