// Just enough of the Windows program image format to tell where an image ends, so that data
// appended behind it (a package) can be recognised.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scrpack {

// Reads `size` bytes at `offset` of the file; false when they are not all there.
using ReadBytes = std::function<bool(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;

// The end of the image: the furthest end of the headers, of a section's raw data and of the
// symbol table with its string table (left in by linkers that do not strip). Empty when
// `head` (the start of the file, at least its headers) is not a program image.
std::optional<std::uint64_t> ImageEnd(const std::vector<std::uint8_t>& head, const ReadBytes& read);

}  // namespace scrpack
