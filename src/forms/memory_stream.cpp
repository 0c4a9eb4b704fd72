/*
 * Holds a stream's bytes in one block from the C heap, with a length and a position that reading,
 * writing and copying share. Write and CopyFrom make room through SetSize before they store
 * anything, and move the position last. The position may lie past the end: Read gives nothing
 * there, and Write first enlarges the block.
 */
#include "forms/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "forms/exceptions.h"

namespace forms {

namespace {
[[noreturn]] void OutOfMemory() { throw EStreamError("Out of memory while expanding memory stream"); }
}  // namespace

MemoryStream::~MemoryStream() { Clear(); }

void MemoryStream::Clear() {
  std::free(memory_);
  memory_ = nullptr;
  size_ = 0;
  position_ = 0;
}

void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()) OutOfMemory();
  const auto n = static_cast<std::size_t>(size);
  if (n == 0) {
    std::free(memory_);
    memory_ = nullptr;
  } else if (n != size_) {
    // The result goes into a local first: when realloc fails the old block still exists, and the
    // stream must keep it.
    void* grown = std::realloc(memory_, n);
    if (!grown) OutOfMemory();
    memory_ = static_cast<unsigned char*>(grown);
  }
  size_ = n;
  if (position_ > size_) position_ = size_;
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  // With 10 bytes held and the position at 7, a request for 5 yields 3. The check above keeps the
  // subtraction from wrapping.
  const std::size_t n = count < size_ - position_ ? count : size_ - position_;
  std::memcpy(buffer, memory_ + position_, n);
  position_ += n;
  return n;
}

std::size_t MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (count > std::numeric_limits<std::size_t>::max() - position_) OutOfMemory();
  const std::size_t end = position_ + count;
  if (end > size_) SetSize(static_cast<std::int64_t>(end));
  std::memcpy(memory_ + position_, buffer, count);
  position_ = end;
  return count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::kEnd) base = static_cast<std::int64_t>(size_);
  std::int64_t target = base + offset;
  if (target < 0) target = 0;
  position_ = static_cast<std::size_t>(target);
  return target;
}

void MemoryStream::CopyFrom(Stream& source, std::int64_t count) {
  if (count <= 0) return;
  const std::int64_t end = static_cast<std::int64_t>(position_) + count;
  if (end > static_cast<std::int64_t>(size_)) SetSize(end);
  source.ReadBuffer(memory_ + position_, static_cast<std::size_t>(count));
  // Moved only after ReadBuffer returns, so a source that raises leaves the position where it was.
  position_ = static_cast<std::size_t>(end);
}

void MemoryStream::SaveTo(Stream& target) {
  if (size_ > 0) target.WriteBuffer(memory_, size_);
}

}  // namespace forms
