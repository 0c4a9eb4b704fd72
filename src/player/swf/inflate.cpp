/*
 * Inflates a zlib stream through a fixed stack buffer, appending each piece to the output until
 * the stream ends, fails or reaches the cap.
 */
#include "inflate.h"

#include <zlib.h>

#include <algorithm>

namespace flash::swf {

bool inflateCapped(const uint8_t* data, size_t size, size_t maxOutput, std::vector<uint8_t>& out) {
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(data);
    size_t inLeft = size;
    uint8_t chunk[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() < maxOutput) {
        if (zs.avail_in == 0 && inLeft > 0) {
            // avail_in is only a uInt, so large input is handed over in slices; zlib advances
            // next_in itself.
            uInt take = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
            zs.avail_in = take;
            inLeft -= take;
        }
        size_t room = std::min(sizeof chunk, maxOutput - out.size());
        zs.next_out = chunk;
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        size_t produced = room - zs.avail_out;
        out.insert(out.end(), chunk, chunk + produced);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) break;  // truncated input
        if (rc == Z_BUF_ERROR && produced > 0) rc = Z_OK;
    }
    inflateEnd(&zs);
    // Reaching the cap before the end of the stream also gives false, with out full.
    return rc == Z_STREAM_END;
}

}  // namespace flash::swf
