/*
 * Answers a request for a library by name with the bytes of a .swf file from one folder, or with
 * nothing. refuseLibraryName judges the text alone and returns the reason for a refusal, empty
 * when the name is acceptable. The call operator then examines the file before reading it, and its
 * refusals go through one lambda that reports the reason if a report function is set.
 */
#include "local_library.h"

#include <fstream>

namespace swfplay {

std::string refuseLibraryName(const std::string& url) {
    if (url.empty()) return "empty name";
    if (url.size() > 255) return "name too long";
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) return "control character in name";
        if (c == '/' || c == '\\' || c == ':') return "not a bare file name";
    }
    if (url.find("..") != std::string::npos) return "not a bare file name";
    if (url[0] == '.') return "hidden file name";
    // The shortest name that passes has one character before the extension, such as a.swf. The
    // test also keeps the substr below within the string.
    if (url.size() < 5) return "not a .swf file name";
    std::string ext = url.substr(url.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext != ".swf") return "not a .swf file name";
    return {};
}

std::optional<std::vector<std::uint8_t>> LocalLibraries::operator()(const std::string& url) const {
    auto refuse = [&](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        if (report) {
            std::string shown;
            // The name comes from outside and may be long or hold line breaks, so the report shows
            // at most 100 bytes, with control characters as question marks.
            for (unsigned char c : url.substr(0, 100)) shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
            report("import of \"" + shown + "\" refused: " + why);
        }
        return std::nullopt;
    };
    std::string why = refuseLibraryName(url);
    if (!why.empty()) return refuse(why);
    std::filesystem::path path = folder / std::filesystem::u8path(url);
    std::error_code ec;
    // The link itself is looked at: a symbolic link is not followed out of the folder.
    std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(st)) return refuse("no such file beside the movie");
    if (!std::filesystem::is_regular_file(st)) return refuse("not a regular file");
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return refuse("cannot read the file");
    // Tested before the buffer is allocated, so the limit also bounds the memory used.
    if (size > maxBytes) return refuse("larger than the limit of " + std::to_string(maxBytes) + " bytes");
    std::ifstream in(path, std::ios::binary | std::ios::in);
    if (!in) return refuse("cannot open the file");
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and gives an empty vector, which differs from a refusal.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return refuse("cannot read the file");
    // A file that grew since it was measured is not read past the size allowed.
    if (in.peek() != std::char_traits<char>::eof()) return refuse("the file changed while read");
    return bytes;
}

}  // namespace swfplay
