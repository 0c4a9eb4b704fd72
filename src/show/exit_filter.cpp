/*
 * Decides from its arguments alone whether a message should close the player, and keeps no state
 * between calls.
 */
#include "show/exit_filter.h"

namespace show {

namespace {
constexpr std::uint32_t kKeyDown = 0x100, kKeyUp = 0x101, kSysKeyDown = 0x104, kSysKeyUp = 0x105;
constexpr std::uint32_t kMouseMove = 0x200, kLButtonDown = 0x201, kRButtonDown = 0x204, kMButtonDown = 0x207;
}  // namespace

bool AsksToClose(std::uint32_t message, std::uintptr_t lparam, bool password_prompt_active,
                 const std::string& ignore_mouse, ScreenPoint start) {
  if (password_prompt_active) return false;
  switch (message) {
    case kKeyDown:
    case kKeyUp:
    case kSysKeyDown:
    case kSysKeyUp:
    case kLButtonDown:
    case kRButtonDown:
    case kMButtonDown:
      return true;
    case kMouseMove: {
      if (ignore_mouse != "0") return false;
      // The low word is x and the high word y: 0x00640032 gives x = 50 and y = 100.
      const std::int32_t x = static_cast<std::int32_t>(lparam & 0xFFFF);
      const std::int32_t y = static_cast<std::int32_t>((lparam >> 16) & 0xFFFF);
      const std::int64_t dx = static_cast<std::int64_t>(x) - start.x;
      const std::int64_t dy = static_cast<std::int64_t>(y) - start.y;
      // The comparison is strict: from start.x = 100, x = 110 gives 10 and keeps the show, while
      // 111 gives 11 and ends it.
      return (dx < 0 ? -dx : dx) > kMovementThreshold || (dy < 0 ? -dy : dy) > kMovementThreshold;
    }
    default:
      return false;
  }
}

}  // namespace show
