/*
 * Builds the size query and the whole-buffer transfers on the virtual Read, Write and Seek. The
 * transfers loop because one call may move fewer bytes than asked; a call that moves none raises
 * the error, which also keeps the loop from spinning.
 */
#include "forms/stream.h"

#include "forms/exceptions.h"

namespace forms {

std::int64_t Stream::Size() {
  const std::int64_t here = Position();
  const std::int64_t end = Seek(0, SeekOrigin::kEnd);
  // The seek to the end moved the position, so it is put back for the caller.
  SetPosition(here);
  return end;
}

void Stream::ReadBuffer(void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = Read(bytes + done, count - done);
    if (n == 0) throw EReadError("Stream read error");
    done += n;
  }
}

void Stream::WriteBuffer(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = Write(bytes + done, count - done);
    if (n == 0) throw EWriteError("Stream write error");
    done += n;
  }
}

}  // namespace forms
