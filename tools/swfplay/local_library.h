// The one way swfplay lets a movie's ImportAssets reach files: with --allow-local-imports, a
// library named by a bare .swf file name is read from the folder of the movie given on the
// command line. Anything else is refused with one line of explanation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace swfplay {

// Why the url is not accepted as a library file name; empty when it is a bare name ending in
// ".swf" (no folders, drive letters, parent or hidden names, control characters).
std::string refuseLibraryName(const std::string& url);

struct LocalLibraries {
    std::filesystem::path folder;           // the folder of the movie file
    std::uintmax_t maxBytes = 64u << 20;    // larger files are refused
    std::function<void(const std::string&)> report;  // one line per refused import

    // The file's bytes, or nothing (and a report) when the name is refused, the file is
    // missing, not a regular file, too large or unreadable.
    std::optional<std::vector<std::uint8_t>> operator()(const std::string& url) const;
};

}  // namespace swfplay
