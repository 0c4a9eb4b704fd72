// A stream over a block of memory that it owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "forms/stream.h"

namespace forms {

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  ~MemoryStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }

  // Gives the stream exactly `size` bytes of memory (new bytes are undefined). Raises
  // EStreamError "Out of memory while expanding memory stream" when the memory cannot be had;
  // the stream is unchanged then.
  void SetSize(std::int64_t size);
  // Copies exactly `count` bytes of `source`, from its position, to this stream's position.
  // The memory grows once to its final size and the bytes are read straight into it, so the
  // data is held once, never twice. EReadError when the source ends early.
  void CopyFrom(Stream& source, std::int64_t count);
  // Writes the whole content to `target` (EWriteError when it takes less).
  void SaveTo(Stream& target);
  // Releases the memory.
  void Clear();

  const void* Memory() const { return memory_; }

 private:
  unsigned char* memory_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
};

}  // namespace forms
