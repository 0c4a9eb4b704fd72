/*
 * Turns a SWF file into a flat list of tags that tests can walk. readMiniSwf loads the file,
 * inflates it if its signature is CWS, decodes the stage rectangle, frame rate and frame count,
 * then hands the rest to listTags. spriteTags runs the same walk over one sprite's bytes. Tags
 * hold offsets into the body rather than copies, so they are meaningful only alongside the MiniSwf
 * they came from.
 */
#include "mini_swf.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace avm1test {
namespace {

std::vector<MiniTag> listTags(const std::vector<std::uint8_t>& b, std::size_t pos, std::size_t end) {
    std::vector<MiniTag> tags;
    while (pos + 2 <= end) {
        unsigned h = b[pos] | (b[pos + 1] << 8);
        pos += 2;
        MiniTag t;
        // The low 6 bits are the length and the rest the code: 0x0243 gives code 9, length 3.
        // Length 63 means a 32-bit length follows.
        t.code = static_cast<int>(h >> 6);
        std::size_t len = h & 63;
        if (len == 63) {
            if (pos + 4 > end) break;
            len = b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<std::size_t>(b[pos + 3]) << 24);
            pos += 4;
        }
        // Clamping keeps pos within end, so a truncated last tag is still listed, but shortened.
        if (len > end - pos) len = end - pos;
        t.offset = pos;
        t.length = len;
        tags.push_back(t);
        pos += len;
        if (t.code == 0) break;
    }
    return tags;
}

}  // namespace

// On failure, out may already hold the version and some of the body.
bool readMiniSwf(const std::string& path, MiniSwf& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) { error = "cannot open " + path; return false; }
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (file.size() < 8) { error = "too short"; return false; }
    out.version = file[3];
    std::uint32_t total = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<std::uint32_t>(file[7]) << 24);
    if (file[0] == 'F' && file[1] == 'W' && file[2] == 'S') {
        out.body.assign(file.begin() + 8, file.end());
    } else if (file[0] == 'C' && file[1] == 'W' && file[2] == 'S') {
        std::size_t want = total > 8 ? total - 8 : 0;
        if (want > (64u << 20)) want = 64u << 20;
        out.body.resize(want);
        z_stream z{};
        if (inflateInit(&z) != Z_OK) { error = "zlib"; return false; }
        z.next_in = file.data() + 8;
        z.avail_in = static_cast<uInt>(file.size() - 8);
        z.next_out = out.body.data();
        z.avail_out = static_cast<uInt>(out.body.size());
        int rc = inflate(&z, Z_FINISH);
        // Keeps only the bytes actually produced; a stream that stops early still passes with a
        // shorter body.
        out.body.resize(out.body.size() - z.avail_out);
        inflateEnd(&z);
        if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) { error = "bad zlib data"; return false; }
    } else {
        error = "not an uncompressed or zlib SWF";
        return false;
    }
    if (out.body.empty()) { error = "empty"; return false; }
    const auto& b = out.body;
    unsigned nbits = b[0] >> 3;
    // Rounds up to whole bytes: nbits 15 gives 65 bits, so 9 bytes.
    std::size_t rectBytes = (5 + 4 * nbits + 7) / 8;
    auto bit = [&](std::size_t i) { return (b[i / 8] >> (7 - i % 8)) & 1; };
    if (rectBytes + 4 > b.size()) { error = "short header"; return false; }
    std::int32_t v[4];
    std::size_t i = 5;
    for (auto& x : v) {
        std::uint32_t u = 0;
        for (unsigned k = 0; k < nbits; ++k) u = (u << 1) | bit(i++);
        // Sign-extends: with nbits 5, 11000 becomes -8.
        if (nbits && (u >> (nbits - 1)) & 1) u |= ~((1u << nbits) - 1) * (nbits < 32);
        x = static_cast<std::int32_t>(u);
    }
    out.stageWidth = (v[1] - v[0]) / 20.0;
    out.stageHeight = (v[3] - v[2]) / 20.0;
    // 8.8 fixed point, fraction byte first: 0x80, 0x18 is 24.5.
    out.frameRate = b[rectBytes + 1] + b[rectBytes] / 256.0;
    out.frameCount = b[rectBytes + 2] | (b[rectBytes + 3] << 8);
    out.tags = listTags(b, rectBytes + 4, b.size());
    return true;
}

std::vector<MiniTag> spriteTags(const MiniSwf& swf, const MiniTag& sprite) {
    // The sprite's id and frame count fill the first 4 bytes, before its tags.
    if (sprite.length < 4) return {};
    return listTags(swf.body, sprite.offset + 4, sprite.offset + sprite.length);
}

}  // namespace avm1test
