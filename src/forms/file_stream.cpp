/*
 * Reads, writes and positions one Windows file handle, which the constructor opens and the
 * destructor closes. Open failures raise exceptions, whereas later failures come back as values: 0
 * from a transfer, -1 from a seek or size query. Transfers start at the handle's current position
 * and advance it, so a seek decides where the next one lands.
 */
#include "forms/file_stream.h"

#include <algorithm>

#include "forms/exceptions.h"

namespace forms {

namespace {
// One ReadFile or WriteFile call moves at most this much, so a huge transfer never depends on
// how a file system copes with a single request of hundreds of megabytes.
constexpr std::size_t kMaxTransfer = 16u << 20;
}  // namespace

FileStream::FileStream(const std::string& file_name, FileMode mode) : file_name_(file_name) {
  if (mode == FileMode::kOpenReadShareAll) {
    handle_ = CreateFileA(file_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + file_name);
  } else {
    handle_ = CreateFileA(file_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw EFCreateError("Cannot create file " + file_name);
  }
}

FileStream::~FileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  DWORD n = 0;
  // Taking the minimum before the cast keeps a large count from being cut to 32 bits. A request
  // for 20 MiB moves at most 16 MiB, so callers must go by the returned count and ask again for
  // the rest.
  const DWORD ask = static_cast<DWORD>(std::min(count, kMaxTransfer));
  if (!ReadFile(handle_, buffer, ask, &n, nullptr)) return 0;
  return n;
}

std::size_t FileStream::Write(const void* buffer, std::size_t count) {
  DWORD n = 0;
  const DWORD ask = static_cast<DWORD>(std::min(count, kMaxTransfer));
  if (!WriteFile(handle_, buffer, ask, &n, nullptr)) return 0;
  return n;
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const DWORD method = origin == SeekOrigin::kBeginning ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  // SetFilePointer with its high half reaches past 4 GiB on every Windows, 9x included.
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is both the failure value and a valid low half, as at position 4 GiB - 1. Only the
  // last error tells them apart, so it is cleared first.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32 | low);
}

std::int64_t FileStream::Size() {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(handle_, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  // A high half of 1 and a low half of 5 give 4294967301.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
}

}  // namespace forms
