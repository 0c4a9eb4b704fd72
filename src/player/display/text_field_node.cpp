/*
 * Lets scripts read and change an on-stage text field, and keeps the field's text in step with a
 * script variable it may be bound to. A node holds only the field's serial number and looks the
 * field up again on each call, so it can outlive the field. Script writes go from setExtra or
 * nativeCall into the field and then through textChanged to the variable, while syncVariable
 * carries the variable back into the field. Both directions share the last variable value seen,
 * which keeps them from undoing each other. The free functions at the end measure text, collect
 * static text and build fields for scripts.
 */
#include "display/text_field_node.h"

#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/text_field.h"
#include "avm1/vm.h"
#include "display/font_library.h"
#include "display/movie_clip.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "text/utf.h"

namespace flash::display {

namespace {

// Stored depths are script depths plus this offset, so script depth -16384 is stored as 0 and
// script depth 0 as 16384. depth() subtracts it; swapDepths() and duplicate() add it.
constexpr int kDepthOffset = 16384;
constexpr double kPi = 3.14159265358979323846;

// The length of the transformed x axis, so it is never negative: a mirrored field with a = -1 and
// b = 0 reads as scale 1, and the mirroring shows up as a rotation of 180 degrees.
double scaleX(const swf::Matrix& m) { return std::sqrt(m.a * m.a + m.b * m.b); }
double scaleY(const swf::Matrix& m) { return std::sqrt(m.c * m.c + m.d * m.d); }

// Rebuilds the four linear terms from two scales and two axis angles in radians, leaving tx and ty
// alone. The angles are those setNumber extracts as atan2(b, a) and atan2(-c, d); they are equal
// when the field is not skewed. The scales arrive by value, so a caller may compute them from the
// same matrix that is being overwritten.
void setTransform(swf::Matrix& m, double sx, double sy, double rotX, double rotY) {
    m.a = sx * avm1::mathCos(rotX);
    m.b = sx * avm1::mathSin(rotX);
    m.c = -sy * avm1::mathSin(rotY);
    m.d = sy * avm1::mathCos(rotY);
}

bool is(std::string_view a, const char* b) { return avm1::equalsIgnoreCase(a, b); }

// The field holds UTF-16 while script strings are UTF-8, so text is converted on its way in here
// and on its way out in value(). Character indices and lengths in the methods below therefore
// count UTF-16 units, not bytes.
std::u16string u16(const avm1::String& s) { return text::fromUtf8(s.view()); }
avm1::Value value(const std::u16string& s) { return avm1::Value(text::toUtf8(s)); }

const char* autoSizeName(AutoSize a) {
    switch (a) {
    case AutoSize::Left: return "left";
    case AutoSize::Center: return "center";
    case AutoSize::Right: return "right";
    default: return "none";
    }
}

// Whole twips, the fraction dropped, as the reference player stores sizes.
int32_t toTwips(double px) { return static_cast<int32_t>(std::clamp(std::trunc(px * 20), -1e8, 1e8)); }

}  // namespace

TextFieldNode::TextFieldNode(ScriptRunner& runner, EditTextInstance& field) : runner_(runner), serial_(field.serial()) {}

// Null once the serial no longer finds an edit text object. Callers must test for it, and fall
// back to a neutral answer such as an empty name, depth 0 or false.
EditTextInstance* TextFieldNode::field() const {
    DisplayObject* o = runner_.player().find(serial_);
    return o && o->kind() == ObjectKind::EditText ? static_cast<EditTextInstance*>(o) : nullptr;
}

std::string TextFieldNode::name() const {
    EditTextInstance* f = field();
    return f ? f->name : std::string();
}

void TextFieldNode::setName(const std::string& n) {
    if (EditTextInstance* f = field()) f->name = n;
}

avm1::DisplayNode* TextFieldNode::parent() const {
    EditTextInstance* f = field();
    return f && f->parent() ? runner_.scriptNodeOf(f->parent()) : nullptr;
}

int TextFieldNode::depth() const {
    EditTextInstance* f = field();
    return f ? f->depth - kDepthOffset : 0;
}

double TextFieldNode::getNumber(avm1::ClipProp p) const {
    using P = avm1::ClipProp;
    EditTextInstance* f = field();
    if (!f) return 0;
    f->layout();  // autosize may move the field
    const swf::Matrix& m = f->matrix;
    // A text field's position is that of its box's top left corner.
    const swf::Rect& b = f->bounds;
    switch (p) {
    // The corner goes through the matrix and is rounded to a whole twip before the division. With
    // a = 1, c = 0, tx = 240 and xMin = -40 the corner lies at 200 twips, which reads as 10
    // pixels.
    case P::X: return std::round(m.tx + m.a * b.xMin + m.c * b.yMin) / 20.0;
    case P::Y: return std::round(m.ty + m.b * b.xMin + m.d * b.yMin) / 20.0;
    case P::XScale: return scaleX(m) * 100.0;
    case P::YScale: return scaleY(m) * 100.0;
    case P::Rotation: return avm1::mathAtan2(m.b, m.a) * 180.0 / kPi;
    // A multiplier of 256 is full opacity, so 128 reads as 50. setNumber applies the inverse.
    case P::Alpha: return f->colorTransform.aMult * 100.0 / 256.0;
    case P::Visible: return f->visible ? 1 : 0;
    // Measured in the parent's space, so scale and rotation count: an unrotated box 400 twips wide
    // at x scale 2 reads as 40 pixels.
    case P::Width:
    case P::Height: {
        // The difference of whole twips, then pixels: 336 twips are exactly 16.8.
        avm1::Rect t = twipBounds(*f, true);
        return (p == P::Width ? t.xMax - t.xMin : t.yMax - t.yMin) / 20.0;
    }
    case P::CurrentFrame:
    case P::TotalFrames:
    case P::FramesLoaded: return 1;
    case P::FocusRect: return 1;
    default: return 0;
    }
}

void TextFieldNode::setNumber(avm1::ClipProp p, double v) {
    using P = avm1::ClipProp;
    EditTextInstance* f = field();
    if (!f) return;
    swf::Matrix& m = f->matrix;
    // setTransform replaces all four linear terms, so both angles are taken from the old matrix
    // first. Setting one scale then passes the other scale and both angles back unchanged.
    double rot = avm1::mathAtan2(m.b, m.a), skew = avm1::mathAtan2(-m.c, m.d);
    const swf::Rect& b = f->bounds;
    switch (p) {
    // Positions keep whole twips, dropping the fraction.
    case P::X: m.tx = std::trunc(std::clamp(v * 20.0 - (m.a * b.xMin + m.c * b.yMin), -1e9, 1e9)); break;
    // Takes off the box corner's own offset so that getNumber reads the same position back. For v
    // = 10 with b = 0, d = 1 and yMin = -40, ty becomes 200 + 40 = 240, and the getter finds 240 -
    // 40 = 200 twips, or 10 pixels.
    case P::Y: m.ty = std::trunc(std::clamp(v * 20.0 - (m.b * b.xMin + m.d * b.yMin), -1e9, 1e9)); break;
    case P::XScale: setTransform(m, v / 100.0, scaleY(m), rot, skew); break;
    case P::YScale: setTransform(m, scaleX(m), v / 100.0, rot, skew); break;
    case P::Rotation: {
        // Folds the angle into -180 to 180 degrees: 270 becomes -90, and 540 leaves 180 after the
        // fmod.
        double r = std::fmod(v, 360.0);
        if (r > 180) r -= 360;
        if (r < -180) r += 360;
        // Both axes turn by the same difference, so an existing skew between them survives.
        // Setting the second angle to r outright would straighten a skewed field.
        double delta = r * kPi / 180.0 - rot;
        setTransform(m, scaleX(m), scaleY(m), rot + delta, skew + delta);
        break;
    }
    // Clamped before the cast because the multiplier is a signed 16-bit value. An alpha of 50
    // gives 128, and alphas over 100 or below 0 are kept within that range.
    case P::Alpha: f->colorTransform.aMult = static_cast<int16_t>(std::clamp(v * 256.0 / 100.0, -32768.0, 32767.0)); break;
    case P::Visible: f->visible = v != 0; break;
    // A text field's size is its box, not a scale: the value becomes the box's own size,
    // which the field's scale still stretches (x scale 200 and _width 20 read back as 40).
    case P::Width: {
        // Written as a negated comparison so that NaN is turned away along with negative sizes;
        // either one leaves the box as it was.
        if (!(v >= 0)) break;
        // Only the right edge moves. With xMin at -40, a width of 20 pixels puts xMax at -40 + 400
        // = 360.
        f->bounds.xMax = f->bounds.xMin + toTwips(v);
        f->invalidate();
        break;
    }
    case P::Height: {
        if (!(v >= 0)) break;
        f->bounds.yMax = f->bounds.yMin + toTwips(v);
        f->invalidate();
        break;
    }
    // Returns rather than breaks, so a property that is not handled here does not mark the field
    // as transformed by a script.
    default: return;
    }
    f->transformedByScript = true;
}

void TextFieldNode::remove() {
    EditTextInstance* f = field();
    if (!f || !f->parent() || f->depth < 0) return;
    f->parent()->removeChild(f->depth);
}

void TextFieldNode::swapDepths(int d) {
    EditTextInstance* f = field();
    // The limits are in script numbering. After the offset is added, the accepted depths run from
    // 0 to 2130706429 in the parent's list.
    if (!f || !f->parent() || d < -kDepthOffset || d > 2130690045) return;
    f->parent()->swapChildren(f->depth, d + kDepthOffset);
}

avm1::DisplayNode* TextFieldNode::duplicate(const std::string& newName, int d) {
    EditTextInstance* f = field();
    MovieClip* p = f ? f->parent() : nullptr;
    if (!p || d < -kDepthOffset || d > 2130690045) return nullptr;
    // A duplicate is a new field of the same character: a field made by a script comes back
    // empty and without a size. It keeps the place, the colour transform and the type; the
    // other properties start over (a hidden field's duplicate shows).
    Player& player = runner_.player();
    std::unique_ptr<DisplayObject> obj =
        f->characterId() ? player.instantiate(f->characterId(), f->nesting) : player.createTextField(f->nesting);
    // The kind is checked before the downcast below, since instantiate() returns a plain display
    // object for whatever the character id names.
    if (!obj || obj->kind() != ObjectKind::EditText) return nullptr;
    auto* copy = static_cast<EditTextInstance*>(obj.get());
    if (!f->characterId()) copy->bounds = {0, 0, 0, 0};
    copy->editable = f->editable;
    copy->matrix = f->matrix;
    copy->colorTransform = f->colorTransform;
    copy->name = newName;
    copy->placedByTimeline = false;
    // Ownership passes to the parent here, so the copy is fully set up beforehand. From this point
    // only the pointer returned by addChild is used, and a null one makes the duplicate fail.
    DisplayObject* raw = p->addChild(std::move(obj), d + kDepthOffset);
    return raw ? runner_.scriptNodeOf(raw) : nullptr;
}

flash::render::VisualEffects* TextFieldNode::visualEffects() {
    EditTextInstance* f = field();
    return f ? &f->effects : nullptr;
}

avm1::Rect TextFieldNode::bounds(const DisplayNode* targetSpace) const {
    EditTextInstance* f = field();
    if (!f) return {};
    // Own space, or the parent's when asked for it (the common case of _width/getBounds).
    avm1::Rect t = twipBounds(*f, targetSpace && targetSpace != this);
    return {t.xMin / 20.0, t.yMin / 20.0, t.xMax / 20.0, t.yMax / 20.0};
}

// Transforms the four corners and takes their extremes, giving the upright box around a rotated
// one. A 400 by 200 box turned by 90 degrees (a = 0, b = 1, c = -1, d = 0) spans x from -200 to 0
// and y from 0 to 400, so it measures 200 by 400.
avm1::Rect TextFieldNode::twipBounds(EditTextInstance& f, bool inParent) {
    swf::Rect b = f.visibleBounds();
    swf::Matrix m;
    // Otherwise m keeps its default value, and the box is meant to stay in the field's own space.
    if (inParent) m = f.matrix;
    double xs[2] = {double(b.xMin), double(b.xMax)}, ys[2] = {double(b.yMin), double(b.yMax)};
    // The extremes start far outside any twip coordinate, so the first corner replaces all four.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (double x : xs)
        for (double y : ys) {
            double tx = m.a * x + m.c * y + m.tx, ty = m.b * x + m.d * y + m.ty;
            x0 = std::min(x0, tx), x1 = std::max(x1, tx), y0 = std::min(y0, ty), y1 = std::max(y1, ty);
        }
    // Whole twips, as the reference player keeps bounds.
    return {std::round(x0), std::round(y0), std::round(x1), std::round(y1)};
}

// Names match without regard to case. False means the name is not a text field property or the
// field is gone, and out is then left untouched.
bool TextFieldNode::getExtra(std::string_view n, avm1::Value& out) const {
    EditTextInstance* f = field();
    if (!f) return false;
    auto colorValue = [](uint32_t c) { return avm1::Value(static_cast<double>(c)); };
    // A bound variable changed by a script shows at once.
    if (is(n, "text") || is(n, "htmlText") || is(n, "length")) const_cast<TextFieldNode*>(this)->syncVariable();
    // The length is in UTF-16 units, so a character above U+FFFF counts as two. Text sizes are cut
    // to whole pixels: 399 twips read as 19. Settings that are not in force (a maxChars of 0, an
    // empty variable name, no restrict set) read as null.
    if (is(n, "text")) out = value(f->text());
    else if (is(n, "htmlText")) out = value(f->htmlText());
    else if (is(n, "html")) out = avm1::Value(f->html);
    else if (is(n, "length")) out = avm1::Value(static_cast<double>(f->text().size()));
    else if (is(n, "textColor")) out = colorValue(f->textColor());
    else if (is(n, "textWidth")) out = avm1::Value(std::floor(f->textWidth() / 20.0));
    else if (is(n, "textHeight")) out = avm1::Value(std::floor(f->textHeight() / 20.0));
    else if (is(n, "autoSize")) out = avm1::Value(autoSizeName(f->autoSize));
    else if (is(n, "border")) out = avm1::Value(f->border);
    else if (is(n, "borderColor")) out = colorValue(f->borderColor);
    else if (is(n, "background")) out = avm1::Value(f->background);
    else if (is(n, "backgroundColor")) out = colorValue(f->backgroundColor);
    else if (is(n, "wordWrap")) out = avm1::Value(f->wordWrap);
    else if (is(n, "multiline")) out = avm1::Value(f->multiline);
    else if (is(n, "embedFonts")) out = avm1::Value(f->embedFonts);
    else if (is(n, "selectable")) out = avm1::Value(f->selectable);
    else if (is(n, "password")) out = avm1::Value(f->password);
    else if (is(n, "condenseWhite")) out = avm1::Value(f->condenseWhite);
    else if (is(n, "type")) out = avm1::Value(f->editable ? "input" : "dynamic");
    else if (is(n, "maxChars")) out = f->maxChars > 0 ? avm1::Value(f->maxChars) : avm1::Value::null();
    else if (is(n, "variable")) out = f->variable.empty() ? avm1::Value::null() : avm1::Value(f->variable);
    else if (is(n, "restrict")) out = f->restrictSet ? avm1::Value(f->restrict) : avm1::Value::null();
    else if (is(n, "scroll")) out = avm1::Value(f->scroll());
    else if (is(n, "maxscroll")) out = avm1::Value(f->maxScroll());
    else if (is(n, "bottomScroll")) out = avm1::Value(f->bottomScroll());
    else if (is(n, "hscroll")) out = avm1::Value(f->hscroll);
    else if (is(n, "maxhscroll")) out = avm1::Value(f->maxHScroll());
    else if (is(n, "antiAliasType")) out = avm1::Value(f->advancedAntiAlias ? "advanced" : "normal");
    else if (is(n, "gridFitType")) out = avm1::Value(f->gridFit == 0 ? "none" : f->gridFit == 2 ? "subpixel" : "pixel");
    else if (is(n, "sharpness")) out = avm1::Value(f->sharpness);
    else if (is(n, "thickness")) out = avm1::Value(f->thickness);
    else if (is(n, "mouseWheelEnabled")) out = avm1::Value(true);
    else return false;
    return true;
}

// True means the name was recognised, even if the value was ignored, as for an unknown type string
// or a read-only property. False is left for unknown names and a missing field.
bool TextFieldNode::setExtra(std::string_view n, const avm1::Value& v) {
    EditTextInstance* f = field();
    if (!f) return false;
    avm1::Vm& vm = runner_.vm();
    auto boolean = [&] { return vm.toBool(v); };
    auto color = [&](uint32_t& out) {
        double d = vm.toNumber(v);
        // Keeps the low 24 bits, so -1 becomes 0xFFFFFF. A value that is not finite leaves the
        // target as it was: border and background colours keep their old value, while the text
        // colour below starts from 0.
        if (std::isfinite(d)) out = static_cast<uint32_t>(static_cast<int64_t>(d)) & 0xFFFFFF;
    };
    if (is(n, "text")) {
        f->setText(u16(vm.toString(v)));
        // Must follow setText, because textChanged reads the new text back out of the field to
        // store it in the variable.
        textChanged();
    } else if (is(n, "htmlText")) {
        f->setHtmlText(u16(vm.toString(v)));
        textChanged();
    } else if (is(n, "html")) {
        // Sets only the flag and does not parse the current text again. syncVariable looks at the
        // flag to decide whether the variable's value is taken as markup or as plain text.
        f->html = boolean();
    } else if (is(n, "textColor")) {
        uint32_t c = 0;
        color(c);
        f->setTextColor(c);
    } else if (is(n, "autoSize")) {
        // None is also the result for a string that matches no mode, whereas an unknown type
        // further down keeps the old setting.
        AutoSize a = AutoSize::None;
        if (v.isBool()) a = v.asBool() ? AutoSize::Left : AutoSize::None;
        else {
            std::string s = vm.toString(v).str();
            if (is(s, "left")) a = AutoSize::Left;
            else if (is(s, "center")) a = AutoSize::Center;
            else if (is(s, "right")) a = AutoSize::Right;
        }
        f->autoSize = a;
        f->invalidate();
    } else if (is(n, "border")) f->border = boolean();
    else if (is(n, "borderColor")) color(f->borderColor);
    else if (is(n, "background")) f->background = boolean();
    else if (is(n, "backgroundColor")) color(f->backgroundColor);
    else if (is(n, "wordWrap")) {
        f->wordWrap = boolean();
        f->invalidate();
    } else if (is(n, "multiline")) {
        f->multiline = boolean();
        f->invalidate();
    } else if (is(n, "embedFonts")) {
        f->embedFonts = boolean();
        f->invalidate();
    } else if (is(n, "selectable")) f->selectable = boolean();
    else if (is(n, "password")) {
        f->password = boolean();
        f->invalidate();
    } else if (is(n, "condenseWhite")) f->condenseWhite = boolean();
    else if (is(n, "type")) {
        std::string s = vm.toString(v).str();
        if (is(s, "input")) f->editable = true;
        else if (is(s, "dynamic")) f->editable = false;
    } else if (is(n, "maxChars")) {
        double d = vm.toNumber(v);
        // 0 is the unset state that getExtra reports as null. Zero, negative and non-finite values
        // all lead to it, and the cap keeps the cast within int.
        f->maxChars = std::isfinite(d) && d > 0 ? static_cast<int>(std::min(d, 1e9)) : 0;
    } else if (is(n, "variable")) {
        f->variable = v.isNullish() ? std::string() : vm.toString(v).str();
        // Forgets the previous binding, so the next syncVariable takes the new variable's value
        // even if it equals the old one's, or creates the variable from the field's text when it
        // is missing.
        variableSeen_ = false;
    } else if (is(n, "restrict")) {
        // A separate flag is needed because an empty restrict string differs from none: the first
        // reads back as an empty string, the second as null.
        f->restrictSet = !v.isNullish();
        f->restrict = f->restrictSet ? vm.toString(v).str() : std::string();
    } else if (is(n, "scroll")) {
        double d = vm.toNumber(v);
        if (std::isfinite(d)) f->setScroll(static_cast<int>(std::clamp(d, -1e9, 1e9)));
    } else if (is(n, "hscroll")) {
        double d = vm.toNumber(v);
        // Clamped twice: first as a double so that the cast to int is in range, then to the
        // distance the field can scroll.
        if (std::isfinite(d)) f->hscroll = std::clamp(static_cast<int>(std::clamp(d, -1e9, 1e9)), 0, f->maxHScroll());
    } else if (is(n, "antiAliasType")) {
        // Unlike the names and values compared with is(), these strings must match in exact case,
        // and any other string keeps the current setting. The same goes for gridFitType.
        std::string s = vm.toString(v).str();
        if (s == "normal") f->advancedAntiAlias = false;
        else if (s == "advanced") f->advancedAntiAlias = true;
    } else if (is(n, "gridFitType")) {
        std::string s = vm.toString(v).str();
        if (s == "none") f->gridFit = 0;
        else if (s == "pixel") f->gridFit = 1;
        else if (s == "subpixel") f->gridFit = 2;
    } else if (is(n, "sharpness")) {
        f->sharpness = vm.toNumber(v);
    } else if (is(n, "thickness")) {
        f->thickness = vm.toNumber(v);
    } else if (is(n, "length") || is(n, "textWidth") || is(n, "textHeight") || is(n, "maxscroll") ||
               is(n, "bottomScroll") || is(n, "maxhscroll")) {
        // read-only
    } else {
        return false;
    }
    return true;
}

// Returns true when the method is one of those below, even if missing arguments make the call do
// nothing. Only the methods that answer something write result.
bool TextFieldNode::nativeCall(std::string_view method, const avm1::Value* a, std::size_t n, avm1::Value& result) {
    EditTextInstance* f = field();
    if (!f) return false;
    avm1::Vm& vm = runner_.vm();
    // Reads an index argument. A missing, negative or non-finite one gives the default, and large
    // ones are capped before the cast; callers still have to limit the index to the text.
    auto index = [&](std::size_t i, size_t dflt) -> size_t {
        if (i >= n) return dflt;
        double d = vm.toNumber(a[i]);
        if (!std::isfinite(d) || d < 0) return dflt;
        return static_cast<size_t>(std::min(d, 1e9));
    };
    const size_t len = f->text().size();
    if (method == "setTextFormat") {
        if (n == 0) return true;
        // The format is the last argument in each form of the call: alone it covers the whole
        // text, after one index a single character, and after two the range between them.
        avm1::Object* fmt = a[n - 1].objectOrNull();
        if (!fmt) return true;
        text::TextFormat tf = avm1::textFormatFromObject(vm, fmt);
        size_t begin = 0, end = len;
        if (n == 2) {
            begin = index(0, 0);
            end = begin + 1;
        } else if (n >= 3) {
            begin = index(0, 0);
            end = index(1, len);
        }
        // Only the end needs cutting, since a begin past the text then fails the test below. With
        // 10 characters, (3, 50, format) covers 3 to 10, and (12, format) does nothing.
        end = std::min(end, len);
        if (begin < end) f->applyFormat(begin, end, tf);
        return true;
    }
    if (method == "getTextFormat") {
        size_t begin = 0, end = len;
        // No format argument is passed here, so the argument counts are one lower than in
        // setTextFormat: one index means one character, two mean a range.
        if (n == 1) {
            begin = index(0, 0);
            end = begin + 1;
        } else if (n >= 2) {
            begin = index(0, 0);
            end = index(1, len);
        }
        // An empty field, an empty range or a range past the text has no format: every
        // property is null.
        end = std::min(end, len);
        text::TextFormat tf = begin >= end ? text::TextFormat{} : f->formatOf(begin, end);
        result = avm1::Value(avm1::newTextFormatObject(vm, tf));
        return true;
    }
    if (method == "setNewTextFormat") {
        if (n >= 1)
            if (avm1::Object* fmt = a[0].objectOrNull()) f->setNewFormat(avm1::textFormatFromObject(vm, fmt));
        return true;
    }
    if (method == "getNewTextFormat") {
        result = avm1::Value(avm1::newTextFormatObject(vm, f->newFormat()));
        return true;
    }
    if (method == "replaceText") {
        if (n < 3) return true;
        size_t begin = std::min(index(0, 0), len), end = std::min(index(1, len), len);
        // Only a reversed range is refused. Equal indices pass an empty range, so (2, 2, text)
        // puts the text in at 2 without taking anything out.
        if (end < begin) return true;
        f->replaceText(begin, end, u16(vm.toString(a[2])));
        textChanged();
        return true;
    }
    if (method == "replaceSel") {
        if (n < 1) return true;
        f->replaceSelection(u16(vm.toString(a[0])));
        textChanged();
        return true;
    }
    // The Selection object's view of the field (not TextField methods).
    if (method == "\x01focus") {
        f->selectAll();
        return true;
    }
    if (method == "\x01selection") {
        // [begin, end, caret], or -1 each while no script has set a selection.
        bool shown = f->selectionReported;
        // New text shorter than the selection pulls it back to the text's end.
        f->selectionAnchor = std::min(f->selectionAnchor, f->text().size());
        // The clamped ends are written back to the field, so the shortened selection stays even if
        // the text grows again. Anchor 2 and caret 8 on a 5-character text become 2 and 5.
        f->selectionCaret = std::min(f->selectionCaret, f->text().size());
        // The anchor may lie after the caret. Anchor 7 and caret 3 are reported as 3, 7, 3, so the
        // third number tells which end the caret is on.
        size_t lo = std::min(f->selectionAnchor, f->selectionCaret), hi = std::max(f->selectionAnchor, f->selectionCaret);
        std::vector<avm1::Value> v = {avm1::Value(shown ? double(lo) : -1.0), avm1::Value(shown ? double(hi) : -1.0),
                                      avm1::Value(shown ? double(f->selectionCaret) : -1.0)};
        result = avm1::Value(vm.newArray(std::move(v)));
        return true;
    }
    if (method == "\x01setSelection") {
        // Indices clamp to the text; a missing or unusable end means the end of the text.
        auto at = [&](std::size_t i) {
            // A missing argument turns into NaN and so shares the path of an unusable one. Others
            // are clamped: on 10 characters, (-2, 99) selects 0 to 10.
            double d = i < n ? vm.toNumber(a[i]) : NAN;
            if (std::isnan(d)) return len;
            return static_cast<size_t>(std::clamp(d, 0.0, static_cast<double>(len)));
        };
        if (n == 0) return true;
        f->setSelection(at(0), at(1));
        return true;
    }
    return false;
}

// Gives the clip in which the variable name is resolved, and fills path with that name. A field
// without a binding can still have a base, so callers test both the result and the path.
avm1::DisplayNode* TextFieldNode::variableBase(std::string& path) const {
    EditTextInstance* f = field();
    path = f ? f->variable : std::string();
    // A button is no scope of its own: a field in one binds in the clip around the button.
    const DisplayObject* p = f ? f->parent() : nullptr;
    for (int guard = 0; p && p->kind() == ObjectKind::Button && guard < 256; ++guard) p = p->parent();
    return p ? runner_.scriptNodeOf(p) : nullptr;
}

void TextFieldNode::textChanged() {
    std::string path;
    avm1::DisplayNode* base = variableBase(path);
    EditTextInstance* f = field();
    if (!base || path.empty() || !f) return;
    std::string t = text::toUtf8(f->text());
    avm1::Vm& vm = runner_.vm();
    vm.setVariableAt(base, path, avm1::Value(t));
    // A read-only variable keeps its value; the field keeps its new text all the same.
    avm1::Value now = vm.getVariableAt(base, path);
    // Remembers what the variable reads as now, not what was written. If a read-only variable
    // stays "5" while the field is set to "7", "5" is stored; the next syncVariable then sees no
    // change and leaves "7" in the field.
    lastVariableValue_ = now.isUndefined() ? t : vm.toString(now).str();
    variableSeen_ = true;
}

void TextFieldNode::syncVariable() {
    std::string path;
    avm1::DisplayNode* base = variableBase(path);
    EditTextInstance* f = field();
    if (!base || path.empty() || !f) return;
    avm1::Vm& vm = runner_.vm();
    avm1::Value v = vm.getVariableAt(base, path);
    // Once the variable has been seen, its disappearance does not bring it back from here; only a
    // later text change made through this node writes it again.
    if (v.isUndefined()) {
        // A field with text gives a missing variable its text; an empty one leaves it missing.
        if (!variableSeen_ && !f->text().empty()) textChanged();
        return;
    }
    std::string s = vm.toString(v).str();
    // Compared with the last value seen rather than with the field's text, since in an html field
    // the variable may hold markup that differs from the plain text.
    if (variableSeen_ && s == lastVariableValue_) return;
    variableSeen_ = true;
    lastVariableValue_ = s;
    if (f->html) f->setHtmlText(text::fromUtf8(s));
    else f->setText(text::fromUtf8(s));
}

bool measureTextExtent(Player& player, const text::TextFormat& format, const std::u16string& s, double wrapWidth,
                       avm1::Host::TextExtent& out) {
    text::TextFormat f = text::TextFormat::defaults();
    // The caller's format is laid over the defaults, so properties it leaves unset still have a
    // value for the layout and the font lookup.
    f.merge(format);
    text::StyledText content;
    content.append(s, f);
    FontLibrary& fonts = player.fonts();
    // The choice is made once for the requested font, bold and italic together, and decides both
    // the resolver and the rounding rules used below.
    bool embedded = fonts.embedded(f.font.value_or(""), f.bold.value_or(false), f.italic.value_or(false)) != nullptr;
    text::LayoutBox box;
    box.wordWrap = wrapWidth >= 0;
    box.multiline = true;
    // A negative wrap width means no wrapping, and the box is then made very wide. Otherwise a
    // width of 100 pixels becomes 2000 twips plus a gutter on each side, which leaves the full 100
    // for text.
    box.width = wrapWidth >= 0 ? wrapWidth * 20 + 2 * text::kGutter : 1e8;
    text::TextLayout l = text::layoutText(content, box, embedded ? fonts.embeddedResolver() : fonts.deviceResolver());
    const text::FontFace* face = (embedded ? fonts.embeddedResolver() : fonts.deviceResolver())
                                     .resolve(f.font.value_or(""), f.bold.value_or(false), f.italic.value_or(false));
    double size = std::floor(f.sizePx() * 20);
    // Turns font units into twips. At 12 pixels and 1024 units per em it is 240 / 1024, so an
    // ascent of 950 gives 222.66 twips: 222 after the cut for an embedded font, or 11 whole pixels
    // for a device font. Without a face the ascent, descent and height are all 0.
    double scale = face ? size / face->unitsPerEm() : 0;
    // Empty text still counts as one line, so its height is that of a line and not 0.
    const double lines = static_cast<double>(std::max<size_t>(1, l.lines.size()));
    out.width = std::floor(l.textWidth / 20);
    if (embedded) {
        // Embedded fonts measure in whole twips, cut rather than rounded, turned into pixels as
        // twips * 0.05 (an ascent of 222.7 twips reads 11.100000000000001, as it does in the
        // reference player).
        double ascent = face ? std::trunc(face->ascent() * scale) : 0, descent = face ? std::trunc(face->descent() * scale) : 0;
        out.ascent = ascent * 0.05;
        out.descent = descent * 0.05;
        out.height = lines * (ascent + descent) * 0.05;
    } else {
        // Device fonts: whole pixels, lines of the rounded ascent and descent.
        out.ascent = face ? std::round(face->ascent() * scale / 20) : 0;
        out.descent = face ? std::round(face->descent() * scale / 20) : 0;
        out.height = lines * (out.ascent + out.descent);
    }
    // When wrapping, the field is as wide as asked, however short the lines are. Otherwise it is
    // the text width plus 4 pixels, just as the height below is.
    out.fieldWidth = wrapWidth >= 0 ? wrapWidth : out.width + 4;
    out.fieldHeight = out.height + 4;
    return true;
}

std::string staticTextOfClip(Player& player, const MovieClip& clip) {
    std::u16string out;
    for (const auto& [depth, child] : clip.children()) {
        // Looks at direct children only: text inside nested clips is not collected, and nothing is
        // put between one text and the next.
        if (child->kind() != ObjectKind::Text) continue;
        const swf::Character* c = player.movie().character(child->characterId());
        const auto* st = c ? std::get_if<swf::StaticText>(c) : nullptr;
        if (!st) continue;
        const EmbeddedFace* face = nullptr;
        for (const swf::TextRecord& rec : st->records) {
            // The face lives outside the loop because a record without a font id goes on with the
            // font of the record before it. An unknown id resets it to null, and glyphs are then
            // skipped until a record names a known font.
            if (rec.fontId) face = player.fonts().byId(*rec.fontId);
            if (!face) continue;
            const swf::Font& font = face->font();
            for (const swf::GlyphEntry& g : rec.glyphs)
                if (g.index < font.codes.size() && out.size() < text::StyledText::kMaxLength)
                    out.push_back(static_cast<char16_t>(font.codes[g.index]));
        }
    }
    return text::toUtf8(out);
}

std::unique_ptr<DisplayObject> makeScriptTextField(Player& player, int nesting, double x, double y, double w,
                                                   double h) {
    std::unique_ptr<DisplayObject> obj = player.createTextField(nesting);
    if (!obj) return nullptr;
    auto* f = static_cast<EditTextInstance*>(obj.get());
    // The matrix holds the position and the box starts at the origin, in whole pixels with
    // the fractions dropped; a negative size makes a box that reaches back from the position.
    auto whole = [](double v) { return std::fabs(v) < 2147483647.0 / 40 ? std::trunc(v) : 0.0; };
    // The whole() helper turns NaN and sizes from about 53.7 million pixels up into 0. Fractions
    // are dropped before the change to twips, so 10.7 becomes 10 pixels or 200 twips, and -3.9
    // becomes -60 twips.
    f->matrix.tx = toTwips(whole(x));
    f->matrix.ty = toTwips(whole(y));
    // swf::Rect lists both x edges before both y edges, unlike the avm1::Rect built in bounds(),
    // which takes the two minimums first.
    f->bounds = {0, toTwips(whole(w)), 0, toTwips(whole(h))};
    return obj;
}

}  // namespace flash::display
