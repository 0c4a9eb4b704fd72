// The SWF tag stream: tag codes and a splitter that never reads past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flash::swf {

namespace tag {
enum : uint16_t {
    End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5, DefineBits = 6,
    DefineButton = 7, JPEGTables = 8, SetBackgroundColor = 9, DefineFont = 10, DefineText = 11,
    DoAction = 12, DefineFontInfo = 13, DefineSound = 14, StartSound = 15, DefineButtonSound = 17,
    SoundStreamHead = 18, SoundStreamBlock = 19, DefineBitsLossless = 20, DefineBitsJPEG2 = 21,
    DefineShape2 = 22, DefineButtonCxform = 23, Protect = 24, PlaceObject2 = 26, RemoveObject2 = 28,
    DefineShape3 = 32, DefineText2 = 33, DefineButton2 = 34, DefineBitsJPEG3 = 35,
    DefineBitsLossless2 = 36, DefineEditText = 37, DefineSprite = 39, FrameLabel = 43,
    SoundStreamHead2 = 45, DefineMorphShape = 46, DefineFont2 = 48, ExportAssets = 56,
    ImportAssets = 57, EnableDebugger = 58, DoInitAction = 59, DefineVideoStream = 60, VideoFrame = 61,
    DefineFontInfo2 = 62, EnableDebugger2 = 64, ScriptLimits = 65, SetTabIndex = 66,
    FileAttributes = 69, PlaceObject3 = 70, ImportAssets2 = 71, DefineFontAlignZones = 73,
    CSMTextSettings = 74, DefineFont3 = 75, SymbolClass = 76, Metadata = 77, DefineScalingGrid = 78,
    DoABC = 82, DefineShape4 = 83, DefineMorphShape2 = 84, DefineSceneAndFrameLabelData = 86,
    DefineBinaryData = 87, DefineFontName = 88, StartSound2 = 89, DefineBitsJPEG4 = 90, DefineFont4 = 91,
};
}  // namespace tag

struct TagSpan {
    uint16_t code = 0;
    size_t offset = 0;  // of the body, within the stream
    size_t length = 0;  // body length, clipped to the data
    bool truncated = false;  // the header claimed more bytes than remain
};

// Splits a tag stream up to its End tag (or the end of the data). A tag whose length runs
// past the data is clipped to what remains and ends the stream.
std::vector<TagSpan> splitTags(const uint8_t* data, size_t size);

// True for tags whose body begins with the id of the character they define.
bool definesCharacter(uint16_t code);

}  // namespace flash::swf
