// The package appended behind the program image: movie bytes, info text, 44-byte trailer.
//
// Portable: used by the package reader on Windows and by scrpack on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace package {

constexpr std::size_t kTrailerSize = 44;

// Offsets of the trailer's fields, counted back from the end of the file.
constexpr std::size_t kMovieOffsetFromEnd = 36;
constexpr std::size_t kMovieSizeFromEnd = 32;
constexpr std::size_t kInfoSizeFromEnd = 28;
constexpr std::size_t kGuidFromEnd = 24;

// The info text has seven lines as composed; a reader needs the first six.
constexpr int kComposedInfoLines = 7;
constexpr int kRequiredInfoLines = 6;

// The greatest end of the movie range: the info text's position is a signed 32-bit value.
constexpr std::int64_t kMaxMovieEnd = 2147483647;

// A GUID in the in-memory layout of the Windows GUID structure: a 32-bit field and two 16-bit
// fields, little-endian, then eight single bytes.
struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const Guid& other) const { return bytes == other.bytes; }
};

struct Trailer {
  std::uint32_t reserved0 = 0;
  std::uint32_t reserved1 = 0;
  std::int32_t movieOffset = 0;
  std::int32_t movieSize = 0;
  std::int32_t infoSize = 0;
  Guid guid;
  std::array<std::uint8_t, 8> reserved2{};
};

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer);
Trailer DecodeTrailer(const std::uint8_t* bytes);  // reads kTrailerSize bytes

// The four fields a composer fills; the three reserved lines are written empty.
struct InfoFields {
  std::string title;
  std::string author;
  std::string homepage;
  std::string email;
};

// Seven lines, each followed by CR LF.
std::string ComposeInfoText(const InfoFields& fields);

// Splits an info text into lines: a line ends at CR, LF or the pair CR LF; a line end at the
// very end starts no further line; the text ends at its first NUL byte. No trimming.
std::vector<std::string> SplitInfoLines(std::string_view text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hex, as the system's
// StringFromCLSID writes it.
std::string GuidToRegistryText(const Guid& guid);
// Accepts that form, with or without braces, hex in either case. False on anything else.
bool ParseGuid(std::string_view text, Guid* guid);

}  // namespace package
