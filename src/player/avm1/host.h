// The boundary between the ActionScript VM and the rest of the player.
//
// The VM knows nothing of shapes, timelines or rendering. It sees the display list only through
// two abstract interfaces that the display layer implements:
//
//   avm1::DisplayNode  one scriptable display object (movie clip, button, text field, ...).
//                      Its ActionScript object (a MovieClip, Button or TextField instance) is
//                      made by the VM; every native property and method of that object is
//                      routed to the node through the virtual functions below.
//   avm1::Host         the player around the VM: trace output, clocks, the levels (_level0 is
//                      the root movie), input state, the stage and the linkage of symbols.
//
// Life cycle of a display object, as the display layer drives it:
//   1. the display layer creates its node and places it (PlaceObject, attachMovie, ...);
//   2. it calls Vm::bindNode(node, className) at once: the VM makes the ActionScript object
//      (with the prototype that registerClass chose for the symbol, when there is one); from
//      then on node->scriptObject() is set and the object is a garbage collection root;
//   3. it calls Vm::constructNode(node, initObject) when the reference player would run the
//      constructor (after the placement, before the clip's first frame actions);
//   4. it runs frame actions, clip events and button actions with Vm::runActions(node, code)
//      and delivers events with Vm::dispatchEvent(node, "onEnterFrame", ...);
//   5. when the node leaves the display list it calls Vm::unbindNode(node) before destroying it.
//      The ActionScript object lives on as long as scripts refer to it; it then resolves its
//      target path again on each use, as the reference player does for removed clips.
//
// Everything crosses this boundary as plain C++ types (double, std::string, bool), so that the
// display layer needs no knowledge of ActionScript values except in initObject and nativeCall.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/actions.h"
#include "avm1/value.h"

namespace flash::render {
struct VisualEffects;
}

namespace avm1 {

class Object;
class SoundControl;

// The display properties that GetProperty/SetProperty address by index (0..21), in that order.
enum class ClipProp : int {
    X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height, Rotation,
    Target, FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect, SoundBufTime, Quality,
    XMouse, YMouse,
    Count
};

enum class NodeKind : std::uint8_t { MovieClip, Button, TextField, Video, Other };

struct Rect {  // in pixels (not twips), in some coordinate space
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct Point {
    double x = 0, y = 0;
};

// The parameters of MovieClip.beginGradientFill, already checked and converted by the VM.
struct GradientFill {
    bool radial = false;
    std::vector<std::uint32_t> colors;  // 0xRRGGBB
    std::vector<double> alphas;         // 0..100
    std::vector<double> ratios;         // 0..255
    double matrix[6] = {1, 0, 0, 1, 0, 0};  // a b c d tx ty, pixels
    std::string spreadMethod = "pad";      // "pad", "reflect", "repeat"
    std::string interpolationMethod = "RGB";
    double focalPointRatio = 0;
};

namespace pixels { class Bitmap; }

// The parameters of MovieClip.beginBitmapFill. The bitmap is the script's BitmapData pixels,
// shared: the fill shows them as they are whenever it is drawn.
struct BitmapFill {
    std::shared_ptr<const pixels::Bitmap> bitmap;
    double matrix[6] = {1, 0, 0, 1, 0, 0};  // a b c d tx ty: bitmap pixels -> clip pixels
    bool repeat = true;
    bool smooth = false;
};

struct LineStyle {
    bool none = true;           // lineStyle() with no thickness clears the line
    double thickness = 0;       // pixels; 0 means hairline
    std::uint32_t rgb = 0;
    double alpha = 100;
    bool pixelHinting = false;
    std::string scaleMode = "normal";  // "normal", "none", "vertical", "horizontal"
    std::string caps = "round";        // "round", "none", "square"
    std::string joints = "round";      // "round", "bevel", "miter"
    double miterLimit = 3;
};

// One scriptable display object. The display layer derives its movie clips, buttons and text
// fields from this class. Frame numbers are 0-based here; the VM converts from ActionScript's
// 1-based numbers. Every function must tolerate any argument (scripts are untrusted).
class DisplayNode {
public:
    virtual ~DisplayNode() = default;

    virtual NodeKind kind() const = 0;

    // --- identity and tree -------------------------------------------------------------------
    virtual std::string name() const = 0;            // instance name, "" when unnamed
    virtual void setName(const std::string& name) = 0;
    virtual DisplayNode* parent() const = 0;          // nullptr for a level's root
    virtual int depth() const = 0;                    // as ActionScript sees it (-16384 based)
    // The level number when this node is the root of a level (_level0 = the movie), else -1.
    virtual int levelNumber() const { return -1; }
    // Children (only containers have any). Name lookup honours caseSensitive (SWF 7+); when
    // several children share a name, the one the reference player picks (lowest depth) wins.
    virtual DisplayNode* childByName(std::string_view name, bool caseSensitive) const = 0;
    virtual DisplayNode* childAtDepth(int depth) const = 0;
    // All children, in increasing depth order (for..in over a clip lists them).
    virtual void children(std::vector<DisplayNode*>& out) const = 0;

    // --- display properties ------------------------------------------------------------------
    // The VM calls these for the numeric properties (_x, _y, _xscale, _yscale, _currentframe,
    // _totalframes, _alpha, _width, _height, _rotation, _framesloaded, _xmouse, _ymouse,
    // _focusrect) and converts _visible to and from 0/1. Values are in pixels, percent and
    // degrees as ActionScript sees them. Setters only receive finite numbers; the VM drops NaN
    // assignments as the reference player does. Read-only properties are never set.
    virtual double getNumber(ClipProp p) const = 0;
    virtual void setNumber(ClipProp p, double v) = 0;
    // _droptarget and _url; _target and _name are made by the VM from name() and parent().
    virtual std::string getString(ClipProp p) const { (void)p; return {}; }

    // --- timeline ----------------------------------------------------------------------------
    virtual void play() {}
    virtual void stop() {}
    // frame is 0-based; out-of-range frames are clamped by the display layer as Flash does.
    virtual void gotoFrame(int frame, bool andPlay) { (void)frame; (void)andPlay; }
    // Returns the 0-based frame of a label (case-insensitive), or -1.
    virtual int frameOfLabel(std::string_view label) const { (void)label; return -1; }
    virtual void nextFrame() {}
    virtual void prevFrame() {}
    // The DoAction blocks of a frame (0-based), for the Call action; none by default.
    virtual void frameActions(int frame, std::vector<ActionCode>& out) const { (void)frame; (void)out; }
    // Whether frame (0-based) has been loaded; the headless player loads everything at once.
    virtual bool isFrameLoaded(int frame) const { (void)frame; return true; }

    // --- children and depths -----------------------------------------------------------------
    // Each returns the new node (already bound to the VM with Vm::bindNode), or nullptr.
    virtual DisplayNode* duplicate(const std::string& name, int depth) { (void)name; (void)depth; return nullptr; }
    virtual DisplayNode* attachMovie(const std::string& linkageId, const std::string& name, int depth) {
        (void)linkageId; (void)name; (void)depth; return nullptr;
    }
    virtual DisplayNode* createEmptyMovieClip(const std::string& name, int depth) { (void)name; (void)depth; return nullptr; }
    virtual DisplayNode* createTextField(const std::string& name, int depth, double x, double y, double w, double h) {
        (void)name; (void)depth; (void)x; (void)y; (void)w; (void)h; return nullptr;
    }
    // removeMovieClip: only removes nodes that scripts may remove (depth >= 0 in Flash terms).
    virtual void remove() {}
    virtual void swapDepths(int depth) { (void)depth; }
    virtual void swapDepths(DisplayNode* other) { (void)other; }
    virtual int nextHighestDepth() const { return 0; }

    // --- geometry ----------------------------------------------------------------------------
    // Bounds of this node in the coordinate space of targetSpace (nullptr: its own space).
    virtual Rect bounds(const DisplayNode* targetSpace) const { (void)targetSpace; return {}; }
    virtual Point localToGlobal(Point p) const { return p; }
    virtual Point globalToLocal(Point p) const { return p; }
    virtual bool hitTestPoint(double stageX, double stageY, bool shapeFlag) const {
        (void)stageX; (void)stageY; (void)shapeFlag; return false;
    }
    virtual bool hitTestNode(const DisplayNode* other) const { (void)other; return false; }

    // --- drawing API (MovieClip) -------------------------------------------------------------
    virtual void clearDrawing() {}
    virtual void lineStyle(const LineStyle& style) { (void)style; }
    virtual void beginFill(std::uint32_t rgb, double alpha) { (void)rgb; (void)alpha; }
    virtual void beginGradientFill(const GradientFill& fill) { (void)fill; }
    virtual void beginBitmapFill(const BitmapFill& fill) { (void)fill; }
    // Paints the current line style with a gradient.
    virtual void lineGradientStyle(const GradientFill& fill) { (void)fill; }
    virtual void moveTo(double x, double y) { (void)x; (void)y; }
    virtual void lineTo(double x, double y) { (void)x; (void)y; }
    virtual void curveTo(double cx, double cy, double x, double y) { (void)cx; (void)cy; (void)x; (void)y; }
    virtual void endFill() {}

    // --- dragging, masks, colour -------------------------------------------------------------
    virtual void startDrag(bool lockCenter, bool constrain, Rect area) { (void)lockCenter; (void)constrain; (void)area; }
    virtual void stopDrag() {}
    virtual void setMask(DisplayNode* mask) { (void)mask; }
    // Color object support: rgb 0xRRGGBB with full opacity, or the full colour transform
    // (multipliers in percent -100..100, offsets -255..255), as Color.setTransform gives it.
    struct ColorTransform {
        double ra = 100, rb = 0, ga = 100, gb = 0, ba = 100, bb = 0, aa = 100, ab = 0;
    };
    virtual ColorTransform colorTransform() const { return {}; }
    // The node's own transform (flash.geom.Transform.matrix): a b c d in units, tx ty in
    // pixels. getMatrix returns false when the node has none to give.
    virtual bool getMatrix(double m[6]) const { (void)m; return false; }
    virtual void setMatrix(const double m[6]) { (void)m; }
    virtual void setColorTransform(const ColorTransform& ct) { (void)ct; }
    virtual std::int32_t swfVersion() const { return -1; }  // -1: the root movie's

    // --- visual effects ----------------------------------------------------------------------
    // filters, blendMode, cacheAsBitmap, opaqueBackground, scrollRect and scale9Grid read and
    // write this record (see avm1/filters.h); nullptr when the node has none.
    virtual flash::render::VisualEffects* visualEffects() { return nullptr; }

    // --- everything else ---------------------------------------------------------------------
    // Kind-specific native properties (TextField.text, htmlText, textColor, MovieClip
    // .enabled, _lockroot, ...) and methods (TextField.setTextFormat, replaceSel, ...). The VM
    // offers every property read/write and every unknown native method call of this node's
    // object here first; return false to let the VM treat it as an ordinary property.
    virtual bool getExtra(std::string_view name, Value& out) const { (void)name; (void)out; return false; }
    virtual bool setExtra(std::string_view name, const Value& v) { (void)name; (void)v; return false; }
    virtual bool nativeCall(std::string_view method, const Value* args, std::size_t n, Value& result) {
        (void)method; (void)args; (void)n; (void)result; return false;
    }

    // Managed by the VM (Vm::bindNode / unbindNode); the display layer only reads it.
    Object* scriptObject() const { return scriptObject_; }

private:
    friend class Vm;
    Object* scriptObject_ = nullptr;
};

// The player around the VM.
class Host {
public:
    virtual ~Host() = default;

    // One trace() line, or a warning the reference player logs in the same stream.
    virtual void trace(std::string_view line) = 0;
    // Diagnostics that are not part of the movie's trace (a script stopped by a limit, ...).
    virtual void log(std::string_view line) { (void)line; }
    // The root of _levelN, or nullptr when that level is empty. Level 0 is the movie.
    virtual DisplayNode* level(int n) { (void)n; return nullptr; }

    // Milliseconds since the movie started (getTimer, intervals). Virtual time in swfplay.
    virtual double timerMs() { return 0; }
    // Milliseconds since 1970-01-01 UTC for Date, and the local time zone's offset from UTC
    // in minutes (positive east of Greenwich) at that instant.
    virtual double epochMs() { return 0; }
    virtual int localOffsetMinutes(double epochMs) { (void)epochMs; return 0; }

    // Input state for Key and Mouse (the headless player has none).
    virtual bool isKeyDown(int keyCode) { (void)keyCode; return false; }
    virtual int lastKeyCode() { return 0; }
    virtual int lastKeyAscii() { return 0; }
    virtual Point mouseStage() { return {}; }
    virtual void setMouseVisible(bool visible) { (void)visible; }

    // Stage object.
    virtual double stageWidth() { return 550; }
    virtual double stageHeight() { return 400; }
    virtual std::string stageScaleMode() { return "showAll"; }
    virtual void setStageScaleMode(const std::string& m) { (void)m; }
    virtual std::string stageAlign() { return ""; }
    virtual void setStageAlign(const std::string& a) { (void)a; }
    // The window the stage is shown in, in pixels (Stage.width/height with "noScale").
    virtual double viewportWidth() { return stageWidth(); }
    virtual double viewportHeight() { return stageHeight(); }
    // The root movie's FileAttributes flags (bit 0: the movie asked for network access).
    virtual std::uint32_t movieFileAttributes() { return 0; }

    // The sound engine behind the Sound object (sound_control.h); nullptr when there is none.
    virtual SoundControl* sound() { return nullptr; }

    // Global playback controls of SWF 3 actions.
    virtual void stopAllSounds() {}
    virtual void toggleQuality() {}
    virtual std::string quality() { return "HIGH"; }
    virtual void setQuality(const std::string& q) { (void)q; }

    // getURL/loadMovie/loadVariables/fscommand: the player never reaches the network or files;
    // the host may note the request (fscommand "quit" etc.) and otherwise ignores it.
    virtual void getURL(const std::string& url, const std::string& window, int method) {
        (void)url; (void)window; (void)method;
    }

    // SWF version of the root movie (scripts run with their own block's version).
    virtual int rootSwfVersion() { return 8; }

    // TextFormat.getTextExtent: the text laid out in the format's font (pixels). wrapWidth < 0:
    // one line. Returns false when the host has no fonts (the method then returns undefined).
    struct TextExtent {
        double ascent = 0, descent = 0, width = 0, height = 0, fieldWidth = 0, fieldHeight = 0;
    };
    virtual bool measureText(Object* format, const std::string& text, double wrapWidth, TextExtent& out) {
        (void)format; (void)text; (void)wrapWidth; (void)out; return false;
    }
    // TextSnapshot: the static text (DefineText) of a clip's children, in depth order.
    virtual std::string staticTextOf(DisplayNode* clip) { (void)clip; return {}; }
    // BitmapData.draw of a display object: draws the node's content (without its own matrix
    // and colour transform) through `matrix` (a b c d, tx ty in pixels) and the colour
    // transform `cx` (four multipliers, then four offsets) over `pixels`, width * height
    // premultiplied 0xAARRGGBB, inside the pixel rectangle clip (x0, y0, x1, y1). False when
    // the host cannot draw it (the pixels are left as they are).
    virtual bool drawNode(DisplayNode* node, const double matrix[6], const double cx[8], const int clip[4],
                          bool smoothing, int width, int height, std::uint32_t* pixels) {
        (void)node; (void)matrix; (void)cx; (void)clip; (void)smoothing; (void)width; (void)height; (void)pixels;
        return false;
    }
    // Calls node[handler]() once the actions running now are done, in the order queued
    // (focus changes roll buttons and clips over and out this way). handler is a literal.
    virtual void queueHandler(DisplayNode* node, const char* handler) { (void)node; (void)handler; }
};

}  // namespace avm1
