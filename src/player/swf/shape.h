// Shapes and morph shapes as stored: style arrays and the edge/style-change record list.
#pragma once

#include <cstdint>
#include <vector>

#include "records.h"

namespace flash::swf {

class BitReader;

enum class FillType : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    NonSmoothedRepeatingBitmap = 0x42,
    NonSmoothedClippedBitmap = 0x43,
};

inline bool isGradient(FillType t) {
    return t == FillType::LinearGradient || t == FillType::RadialGradient || t == FillType::FocalGradient;
}
inline bool isBitmap(FillType t) { return (static_cast<uint8_t>(t) & 0xF0) == 0x40; }

struct GradientStop {
    uint8_t ratio = 0;
    Rgba color;
};

enum class SpreadMode : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class InterpolationMode : uint8_t { Normal = 0, Linear = 1 };

struct Gradient {
    SpreadMode spread = SpreadMode::Pad;
    InterpolationMode interpolation = InterpolationMode::Normal;
    std::vector<GradientStop> stops;  // at most 15
    double focalPoint = 0;            // -1..1, focal gradients only
};

struct FillStyle {
    FillType type = FillType::Solid;
    Rgba color;               // Solid
    Matrix matrix;            // gradient or bitmap space to shape space
    Gradient gradient;        // gradients
    uint16_t bitmapId = 0;    // bitmaps
};

enum class CapStyle : uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

struct LineStyle {
    uint16_t width = 0;  // twips
    Rgba color;
    // LINESTYLE2 only; LINESTYLE keeps these defaults.
    CapStyle startCap = CapStyle::Round;
    CapStyle endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    bool hasFill = false;
    FillStyle fill;
};

struct StyleTable {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

struct ShapeRecord {
    enum class Kind : uint8_t { StyleChange, Straight, Curve };
    Kind kind = Kind::StyleChange;
    // StyleChange: which parts change. Style indices are 1-based into the current table, 0 = none.
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false;
    int32_t newStyles = -1;  // index into Shape::styles when this record starts new style arrays
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // StyleChange with hasMove: absolute position. Straight: (x, y) delta to the end.
    // Curve: (cx, cy) control delta from the start, (x, y) anchor delta from the control point.
    int32_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Shape {
    uint16_t id = 0;
    int version = 1;  // DefineShape 1..4
    Rect bounds;
    Rect edgeBounds;  // DefineShape4; otherwise equal to bounds
    bool usesFillWindingRule = false, usesNonScalingStrokes = false, usesScalingStrokes = false;
    std::vector<StyleTable> styles;  // [0] is the initial table
    std::vector<ShapeRecord> records;
};

struct MorphFillStyle {
    FillStyle start, end;
};
struct MorphLineStyle {
    LineStyle start, end;
};

struct MorphShape {
    uint16_t id = 0;
    int version = 1;  // DefineMorphShape 1 or 2
    Rect startBounds, endBounds;
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    // Both edge lists use the style indices above; the end list carries only edges and moves.
    std::vector<ShapeRecord> startRecords, endRecords;
};

// Readers take the tag body (after the character id where noted) and return false when the
// body is too damaged to use. Partial record lists are kept up to the first bad record.
bool parseShape(BitReader& r, int version, Shape& out);            // body after the tag header
bool parseMorphShape(BitReader& r, int version, MorphShape& out);  // body after the tag header
// A SHAPE without style arrays (font glyphs): bit widths, then records up to the end record.
void parseShapeRecords(BitReader& r, std::vector<ShapeRecord>& out);

}  // namespace flash::swf
