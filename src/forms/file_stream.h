// A stream over a file opened through the Windows file API.
#pragma once

#include <windows.h>

#include <string>

#include "forms/stream.h"

namespace forms {

enum class FileMode {
  // An existing file, read only; other openers may read and write it meanwhile.
  kOpenReadShareAll,
  // Created, or emptied when it exists; nobody else may open it while this stream is open.
  kCreateExclusive,
};

class FileStream : public Stream {
 public:
  // Raises EFOpenError "Cannot open file NAME" or EFCreateError "Cannot create file NAME".
  FileStream(const std::string& file_name, FileMode mode);
  ~FileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;

  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace forms
