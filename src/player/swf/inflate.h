// zlib decompression with a hard cap on the output size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flash::swf {

// Inflates a zlib stream into out, stopping at maxOutput bytes. Returns true when the stream
// ended cleanly; on a damaged or truncated stream out keeps what could be decoded.
bool inflateCapped(const uint8_t* data, size_t size, size_t maxOutput, std::vector<uint8_t>& out);

// The largest output a zlib stream of the given size can honestly produce (deflate's best
// ratio is about 1032:1), used to bound sizes that come from the data.
inline size_t maxInflatedSize(size_t compressed) { return compressed * 1032 + 1024; }

}  // namespace flash::swf
