#include "screensaver/screensaver.h"

#include <cstring>

#include "forms/exceptions.h"
#include "forms/file_stream.h"
#include "forms/memory_stream.h"
#include "forms/string_list.h"
#include "screensaver/package_layout.h"

namespace screensaver {

namespace {

constexpr char kMovieFileName[] = "flash.swf";
constexpr DWORD kTempPathBuffer = 255;  // characters, the terminating zero included

// Whether [offset, offset + length) lies inside a file of `file_size` bytes.
bool RangeInside(std::int64_t offset, std::int64_t length, std::int64_t file_size) {
  return offset >= 0 && length >= 0 && offset <= file_size && length <= file_size - offset;
}

}  // namespace

void TScreensaver::LoadPackage(const std::string& file_name) {
  forms::FileStream package(file_name, forms::FileMode::kOpenReadShareAll);

  // The trailer: the last 44 bytes, whatever they hold.
  const std::int64_t file_size = package.Size();
  if (file_size < static_cast<std::int64_t>(package::kTrailerSize)) throw forms::EReadError("Stream read error");
  std::uint8_t raw[package::kTrailerSize];
  package.Seek(-static_cast<std::int64_t>(package::kTrailerSize), forms::SeekOrigin::kEnd);
  package.ReadBuffer(raw, sizeof raw);
  const package::Trailer trailer = package::DecodeTrailer(raw);
  static_assert(sizeof(GUID) == sizeof(trailer.guid.bytes), "GUID layout");
  std::memcpy(&PackageGuid, trailer.guid.bytes.data(), sizeof(GUID));

  // Both ranges are checked against the file before anything is allocated for them, so a
  // damaged trailer can never make the reader ask for more memory than the file holds. The
  // info text's position is a signed 32-bit value in the layout, hence the second limit.
  const std::int64_t movie_offset = trailer.movieOffset;
  const std::int64_t movie_size = trailer.movieSize;
  const std::int64_t info_offset = movie_offset + movie_size;
  const std::int64_t info_size = trailer.infoSize;
  if (!RangeInside(movie_offset, movie_size, file_size) || info_offset > package::kMaxMovieEnd ||
      !RangeInside(info_offset, info_size, file_size))
    throw forms::EReadError("Stream read error");

  forms::MemoryStream movie;
  package.SetPosition(movie_offset);
  movie.CopyFrom(package, movie_size);

  forms::StringList lines;
  {
    forms::MemoryStream info;
    package.SetPosition(info_offset);
    info.CopyFrom(package, info_size);
    lines.Assign(package::SplitInfoLines(
        std::string_view(static_cast<const char*>(info.Memory()), static_cast<std::size_t>(info.Size()))));
  }

  Title = lines.Strings(0);
  Author = lines.Strings(1);
  Homepage = lines.Strings(2);
  Email = lines.Strings(3);
  lines.Strings(4);
  lines.Strings(5);

  const std::string temp_directory = GetTempDirectory();
  // Without a temporary folder the bare name would land in the current folder: refuse instead.
  if (temp_directory.empty()) throw forms::EFCreateError(std::string("Cannot create file ") + kMovieFileName);
  const std::string movie_path = temp_directory + kMovieFileName;
  {
    forms::FileStream out(movie_path, forms::FileMode::kCreateExclusive);
    movie.SaveTo(out);
  }
  MovieFile = movie_path;
}

std::string TScreensaver::GetTempDirectory() const {
  char buffer[kTempPathBuffer];
  const DWORD length = GetTempPathA(kTempPathBuffer, buffer);
  // 0: no folder; a value not below the buffer length: the size the path would need.
  if (length == 0 || length >= kTempPathBuffer) return std::string();
  std::string path(buffer, length);
  if (path.back() != '\\') path += '\\';
  return path;
}

void TScreensaver::DeleteMovieFile() {
  if (MovieFile.empty()) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(MovieFile.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA(MovieFile.c_str());
}

}  // namespace screensaver
