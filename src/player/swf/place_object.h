// Display list control records: PlaceObject 1-3 and RemoveObject 1-2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filter_list.h"
#include "records.h"

namespace flash::swf {

class BitReader;

struct PlaceObject {
    int version = 2;         // 1, 2 or 3
    uint16_t depth = 0;
    bool move = false;       // modify the object at depth (with a character id: replace it)
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<std::string> className;
    std::optional<uint8_t> blendMode;      // 0 and 1 are normal
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<Rgba> backgroundColor;
    bool hasFilters = false;
    std::vector<render::Filter> filters;   // the FILTERLIST, when hasFilters
    std::vector<uint8_t> clipActions;      // the raw CLIPACTIONS record, for the script engine
};

struct RemoveObject {
    uint16_t depth = 0;
    std::optional<uint16_t> characterId;  // RemoveObject (version 1) only
};

// Each reads a whole tag body; false means the body was too short to hold the required fields.
bool parsePlaceObject(BitReader& r, PlaceObject& out);                   // PlaceObject
bool parsePlaceObject2(BitReader& r, int swfVersion, PlaceObject& out);  // PlaceObject2
bool parsePlaceObject3(BitReader& r, int swfVersion, PlaceObject& out);  // PlaceObject3

}  // namespace flash::swf
