/*
 * Lays player, movie, info text and a fixed-size trailer one behind another, and reads such a file
 * back starting from the trailer at its end. Make checks the fields, the movie's signature, the
 * player's end and the total size before it creates any output. Info and Extract test the
 * trailer's ranges against the real file size before reading through them. Output goes through
 * PendingFile, so an exception on the way leaves no half-written result under the final name.
 */
#include "scrpack.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "pe_image.h"

namespace scrpack {
namespace fs = std::filesystem;
namespace {

// Copies go through a buffer of 1 MiB, so a large movie is never held in memory whole.
constexpr std::size_t kCopyChunk = 1 << 20;

// Turns file system errors into Error with the file's role in the text, such as "cannot open movie
// a.swf: no such file".
std::uint64_t FileSize(const std::string& path, const char* what) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw Error(std::string("cannot open ") + what + " " + path + ": no such file");
  const auto size = fs::file_size(path, ec);
  if (ec) throw Error(std::string("cannot read ") + what + " " + path + ": " + ec.message());
  return size;
}

std::ifstream OpenInput(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(std::string("cannot open ") + what + " " + path);
  return in;
}

// Gives exactly the length asked for or throws. A stream that has already failed yields no bytes
// and so throws too, unless the length is 0.
std::vector<std::uint8_t> ReadAt(std::ifstream& in, std::uint64_t offset, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  if (static_cast<std::size_t>(in.gcount()) != length) throw Error("read error");
  return bytes;
}

// A file being written under a temporary name beside its final one; it disappears unless
// Commit() renames it into place.
class PendingFile {
 public:
  explicit PendingFile(const std::string& final_path) : final_path_(final_path) {
    std::random_device rd;
    char suffix[32];
    // The random part keeps two runs with the same output from writing into one file. The name
    // becomes, for example, Out.scr.partial-1a2b3c4d.
    std::snprintf(suffix, sizeof suffix, ".partial-%08x", static_cast<unsigned>(rd()));
    temp_path_ = final_path + suffix;
    out_.open(temp_path_, std::ios::binary | std::ios::trunc);
    if (!out_) throw Error("cannot create " + final_path);
  }
  ~PendingFile() {
    if (!committed_) {
      // The file is closed first because Windows does not remove one that is open. The error code
      // is ignored, as a destructor must not throw.
      out_.close();
      std::error_code ec;
      fs::remove(temp_path_, ec);
    }
  }
  void Write(const void* data, std::size_t size) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The stream buffers, so a full disk may show only at a later write or at the close in Commit.
    if (!out_) throw Error("cannot write " + final_path_ + " (disk full?)");
  }
  void CopyFrom(std::ifstream& in, std::uint64_t offset, std::uint64_t length) {
    std::vector<char> buffer(kCopyChunk);
    in.seekg(static_cast<std::streamoff>(offset));
    while (length > 0) {
      // The last round takes what is left: 2.5 MiB are copied as 1, 1 and 0.5 MiB. A source that
      // ends early throws instead of giving a short copy.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
      in.read(buffer.data(), static_cast<std::streamsize>(n));
      if (static_cast<std::size_t>(in.gcount()) != n) throw Error("read error while copying");
      Write(buffer.data(), n);
      length -= n;
    }
  }
  void Commit() {
    // Closing writes out the buffer, so its result must be checked before the rename; otherwise an
    // incomplete file could take the final name.
    out_.close();
    if (!out_) throw Error("cannot write " + final_path_);
    std::error_code ec;
    fs::rename(temp_path_, final_path_, ec);
    if (ec) throw Error("cannot create " + final_path_ + ": " + ec.message());
    // Set only after the rename, so that the destructor still cleans up when the rename fails.
    committed_ = true;
  }

 private:
  std::string final_path_;
  std::string temp_path_;
  std::ofstream out_;
  bool committed_ = false;
};

// The info text is a list of lines told apart by position. A line break in the author would push
// the home page and the e-mail address one line down.
void CheckInfoField(const char* name, const std::string& value) {
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0')
      throw Error(std::string("the ") + name + " must be one line: it may not hold CR, LF or NUL");
  }
}

struct Package {
  std::uint64_t file_size = 0;
  package::Trailer trailer;
};

Package ReadTrailer(std::ifstream& in, const std::string& path) {
  Package p;
  p.file_size = FileSize(path, "screensaver");
  // The sizes are unsigned, so without this test the subtraction below would wrap for a short
  // file.
  if (p.file_size < package::kTrailerSize)
    throw Error(path + " is too short to carry a package (" + std::to_string(p.file_size) + " bytes)");
  const auto bytes = ReadAt(in, p.file_size - package::kTrailerSize, package::kTrailerSize);
  p.trailer = package::DecodeTrailer(bytes.data());
  return p;
}

// The trailer's 32-bit fields arrive widened to 64 bits, so the sum cannot overflow: 2147483647 +
// 1 is compared as 2147483648. Negative values are refused before the cast, and an empty range
// right at the end of the file is accepted.
bool RangeInside(std::int64_t offset, std::int64_t length, std::uint64_t file_size) {
  return offset >= 0 && length >= 0 && static_cast<std::uint64_t>(offset + length) <= file_size;
}

// The trailer's reserved fields in hexadecimal: the two words before the offsets, then the
// eight bytes after the GUID.
std::string ReservedText(const package::Trailer& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%08x %08x ", static_cast<unsigned>(t.reserved0), static_cast<unsigned>(t.reserved1));
  std::string out = text;
  for (std::uint8_t b : t.reserved2) {
    std::snprintf(text, sizeof text, "%02x", b);
    out += text;
  }
  return out;
}

}  // namespace

package::Guid RandomGuid() {
  std::random_device rd;
  package::Guid g;
  // Four draws of 32 bits fill the 16 bytes, four at a time, low byte first.
  for (std::size_t i = 0; i < 16; i += 4) {
    const std::uint32_t r = rd();
    for (int k = 0; k < 4; ++k) g.bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // Version 4 (random) and the standard variant: bytes 7 and 8 of the in-memory layout.
  g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF and the fourth group
  // of the text begins with 8, 9, A or B.
  g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);
  return g;
}

package::Guid Make(const MakeRequest& request) {
  // The fields are checked before any file is touched, so a bad one costs nothing.
  CheckInfoField("title", request.info.title);
  CheckInfoField("author", request.info.author);
  CheckInfoField("home page", request.info.homepage);
  CheckInfoField("e-mail address", request.info.email);

  const std::uint64_t player_size = FileSize(request.player_path, "player");
  const std::uint64_t movie_size = FileSize(request.movie_path, "movie");
  std::ifstream player = OpenInput(request.player_path, "player");
  std::ifstream movie = OpenInput(request.movie_path, "movie");

  // Eight bytes are the fixed start of an SWF file: signature, version and length. Only the
  // signature is looked at, and the movie is later copied unchanged, compressed or not.
  if (movie_size < 8) throw Error(request.movie_path + " is not an SWF movie (too short)");
  const auto signature = ReadAt(movie, 0, 3);
  const std::string sig(signature.begin(), signature.end());
  if (sig != "FWS" && sig != "CWS" && sig != "ZWS")
    throw Error(request.movie_path + " is not an SWF movie (signature FWS, CWS or ZWS expected)");

  // The player image must end where its last section ends: anything behind it would be an
  // earlier package, and a second one would hide the first only by chance.
  const auto head = ReadAt(player, 0, static_cast<std::size_t>(std::min<std::uint64_t>(player_size, 64 * 1024)));
  // The callback reads from the file itself because a symbol table can lie far behind the 64 KiB
  // held in head.
  const auto image_end = ImageEnd(head, [&](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    if (offset + size > player_size) return false;
    // A stream that failed in an earlier read would refuse the seek, so its state is reset first.
    player.clear();
    player.seekg(static_cast<std::streamoff>(offset));
    player.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(player.gcount()) == size;
  });
  if (!image_end) throw Error(request.player_path + " is not a Windows program image");
  // For an image that ends at 300000, a player of 300000 bytes passes and one of 300001 is
  // refused.
  if (player_size > *image_end)
    throw Error(request.player_path + " already carries appended data (a package?); use the plain flashscr.scr");

  const std::string info = package::ComposeInfoText(request.info);
  // The sums are made in 64 bits. Together with the next test this ensures that the casts to
  // 32-bit trailer fields below lose nothing.
  if (player_size + movie_size > static_cast<std::uint64_t>(package::kMaxMovieEnd))
    throw Error("the player and the movie together exceed 2147483647 bytes, the package's limit");
  if (player_size + movie_size + info.size() > static_cast<std::uint64_t>(package::kMaxMovieEnd))
    throw Error("the package exceeds 2147483647 bytes, the package's limit");

  package::Trailer trailer;
  // The movie starts where the player ends. With a player of 300000 bytes and a movie of 50000,
  // the info text starts at 350000, a position that is not stored but worked out from these two.
  trailer.movieOffset = static_cast<std::int32_t>(player_size);
  trailer.movieSize = static_cast<std::int32_t>(movie_size);
  trailer.infoSize = static_cast<std::int32_t>(info.size());
  trailer.guid = request.guid ? *request.guid : RandomGuid();
  const auto trailer_bytes = package::EncodeTrailer(trailer);

  PendingFile out(request.output_path);
  // The order of these writes is the layout the trailer describes. The trailer must come last,
  // because readers look for it at the end of the file.
  out.CopyFrom(player, 0, player_size);
  out.CopyFrom(movie, 0, movie_size);
  out.Write(info.data(), info.size());
  out.Write(trailer_bytes.data(), trailer_bytes.size());
  out.Commit();
  return trailer.guid;
}

void Info(const std::string& path, std::ostream& out) {
  std::ifstream in = OpenInput(path, "screensaver");
  const Package p = ReadTrailer(in, path);
  const package::Trailer& t = p.trailer;
  out << "file size:    " << p.file_size << "\n"
      << "movie offset: " << t.movieOffset << "\n"
      << "movie size:   " << t.movieSize << "\n"
      << "info size:    " << t.infoSize << "\n"
      << "guid:         " << package::GuidToRegistryText(t.guid) << "\n"
      << "reserved:     " << ReservedText(t) << "\n";
  if (!RangeInside(t.movieOffset, t.movieSize, p.file_size))
    throw Error("damaged package: the movie range lies outside the file");
  // The info text has no offset of its own; it follows the movie. Widening before the addition
  // keeps the sum from overflowing.
  const std::int64_t info_at = static_cast<std::int64_t>(t.movieOffset) + t.movieSize;
  if (info_at > package::kMaxMovieEnd || !RangeInside(info_at, t.infoSize, p.file_size))
    throw Error("damaged package: the info text range lies outside the file");
  const auto bytes = ReadAt(in, static_cast<std::uint64_t>(info_at), static_cast<std::size_t>(t.infoSize));
  const auto lines = package::SplitInfoLines(std::string(bytes.begin(), bytes.end()));
  static const char* const kNames[] = {"title:        ", "author:       ", "homepage:     ",
                                       "email:        "};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i < 4)
      out << kNames[i] << lines[i] << "\n";
    else
      out << "line " << i << ":       " << lines[i] << "\n";
  }
  // Counted only after printing, so that the lines of a damaged package can still be seen.
  if (lines.size() < static_cast<std::size_t>(package::kRequiredInfoLines))
    throw Error("damaged package: the info text has " + std::to_string(lines.size()) +
                " lines, at least 6 are needed");
}

void Extract(const std::string& path, const std::string& output_path) {
  std::ifstream in = OpenInput(path, "screensaver");
  const Package p = ReadTrailer(in, path);
  // Only the movie's range is tested, so a package with a damaged info text still gives up its
  // movie.
  if (!RangeInside(p.trailer.movieOffset, p.trailer.movieSize, p.file_size))
    throw Error("damaged package: the movie range lies outside the file");
  PendingFile out(output_path);
  out.CopyFrom(in, static_cast<std::uint64_t>(p.trailer.movieOffset), static_cast<std::uint64_t>(p.trailer.movieSize));
  out.Commit();
}

}  // namespace scrpack
