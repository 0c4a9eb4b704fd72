// A minimal SWF reader for the VM's tests: decompresses the file and lists the root
// timeline's tags, so that frame scripts can run without the display layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avm1test {

struct MiniTag {
    int code = 0;
    std::size_t offset = 0;  // into MiniSwf::body
    std::size_t length = 0;
};

struct MiniSwf {
    int version = 0;
    double frameRate = 0;
    int frameCount = 0;
    double stageWidth = 0, stageHeight = 0;  // pixels
    std::vector<std::uint8_t> body;           // uncompressed bytes after the 8-byte header
    std::vector<MiniTag> tags;                // root timeline tags in file order
};

// Returns false (with a reason) when the file cannot be read.
bool readMiniSwf(const std::string& path, MiniSwf& out, std::string& error);
// Lists the tags of a DefineSprite body.
std::vector<MiniTag> spriteTags(const MiniSwf& swf, const MiniTag& sprite);

}  // namespace avm1test
