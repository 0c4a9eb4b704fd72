// A whole movie as plain records: header, character dictionary and timelines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "assets.h"
#include "bitmap.h"
#include "button.h"
#include "place_object.h"
#include "records.h"
#include "shape.h"
#include "text.h"

namespace flash::swf {

struct Header {
    char signature[3] = {'F', 'W', 'S'};
    uint8_t version = 0;
    uint32_t fileLength = 0;  // as stored
    Rect frameSize;           // twips
    double frameRate = 0;     // frames per second, 8.8 as stored
    uint16_t frameCount = 0;
};

// A tag kept as bytes for later stages (scripts, sounds, fonts, text, buttons...).
struct RawTag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
    // The SWF version of the movie the tag came from, when that is not the playing movie (a
    // tag of an imported library's character); 0 for the playing movie's own tags.
    uint8_t swfVersion = 0;
};

using FrameTag = std::variant<PlaceObject, RemoveObject, RawTag>;

struct Frame {
    std::vector<FrameTag> tags;       // control tags in stream order
    std::vector<std::string> labels;  // FrameLabel names of this frame
};

struct Timeline {
    // The frames that hold tags or labels; frames past the end up to frameCount are empty
    // (they are not stored, so a large declared count costs nothing).
    std::vector<Frame> frames;
    uint16_t frameCount = 1;  // the timeline's length, at least 1
    // Frames the stream plays: its ShowFrame tags, and a last unshown frame with actions or
    // placements.
    uint16_t streamFrames = 0;
    bool loops = true;  // the stream ends cleanly: playing on from its last frame goes to frame 1
};

struct Sprite {
    uint16_t id = 0;
    uint16_t declaredFrameCount = 0;
    Timeline timeline;
};

// A character definition kept as its tag (body starts with the character id).
struct RawCharacter {
    uint16_t id = 0;
    RawTag tag;
};

using Character = std::variant<Shape, MorphShape, BitmapDef, Sprite, Font, StaticText, Button, RawCharacter, EditText>;

struct Scene {
    uint32_t frameOffset = 0;
    std::string name;
};

struct Movie {
    Header header;
    Rgba background{255, 255, 255, 255};
    bool hasBackground = false;
    uint32_t fileAttributes = 0;
    std::vector<uint8_t> jpegTables;
    std::map<uint16_t, Character> dictionary;  // the first definition of an id wins
    std::map<uint16_t, uint32_t> definedInFrame;  // id -> the root frame (1-based) defining it
    Timeline timeline;
    std::vector<Scene> scenes;                 // DefineSceneAndFrameLabelData
    std::map<uint16_t, Rect> scalingGrids;     // DefineScalingGrid: character id -> centre (twips)
    std::vector<std::string> warnings;         // what was skipped, for diagnostics
    // The root timeline's ImportAssets / ImportAssets2 and ExportAssets tags, in stream order
    // (their raw tags stay in the frames too). Imports name characters of other movies; they
    // stay unresolved (those ids undefined) unless the host resolves them (library_import.h).
    std::vector<ImportAssets> imports;
    std::vector<AssetLink> exports;

    const Character* character(uint16_t id) const {
        auto it = dictionary.find(id);
        return it == dictionary.end() ? nullptr : &it->second;
    }
    // The root frame whose tags define the id; 0 for ids never defined.
    uint32_t definitionFrame(uint16_t id) const {
        auto it = definedInFrame.find(id);
        return it == definedInFrame.end() ? 0 : it->second;
    }
};

// Reads a whole SWF file. On failure returns nullptr and sets error to a one-line reason.
// Damage inside the tag stream is not a failure: what cannot be used is skipped.
std::unique_ptr<Movie> parseMovie(const uint8_t* data, size_t size, std::string& error);

// Largest uncompressed movie accepted.
constexpr size_t kMaxMovieBytes = 256u << 20;

}  // namespace flash::swf
