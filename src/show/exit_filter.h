// The decision of the player's input filter: which messages ask the player to close.
//
// Portable (message numbers and words only), so that its rules are unit-tested natively.
#pragma once

#include <cstdint>
#include <string>

namespace show {

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// How far the mouse may move from the reference position on each axis without ending the show.
constexpr std::int32_t kMovementThreshold = 10;

// True when a message with this number and lParam asks the form to close: key presses and
// releases (system keys too), left, right and middle button presses, and, while `ignore_mouse`
// is exactly "0", movement of more than the threshold on either axis. lParam's two 16-bit
// words are the position, each taken unsigned. Nothing closes while the password prompt is up.
bool AsksToClose(std::uint32_t message, std::uintptr_t lparam, bool password_prompt_active,
                 const std::string& ignore_mouse, ScreenPoint start);

}  // namespace show
