// The Flash control's persisted state: the "gUfU" block a host hands to IPersistStreamInit::Load.
//
// Portable and bounds-checked: a malformed block is refused, never read past its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace flashctl {

// The settings of a Flash control that the block carries, with a new control's defaults.
struct ControlState {
  std::int32_t extent_cx = 0;  // hundredths of a millimetre
  std::int32_t extent_cy = 0;
  std::string movie;
  std::string src;
  std::string flash_vars;
  std::string wmode = "Window";
  bool play = true;
  bool loop = true;
  std::string quality = "High";
  std::string salign;
  bool menu = true;
  std::string base;
  std::string allow_script_access;
  std::string scale = "ShowAll";
  bool device_font = false;
  bool embed_movie = false;
  std::string bgcolor;
  std::string swremote;
};

// Reads exactly `size` bytes into `out`; false when the source has fewer.
using ReadExactly = std::function<bool(void* out, std::size_t size)>;

// Reads the block from `read`, taking no byte past its end. False when it is malformed: wrong
// signature, a value of an unknown type, a string whose length is odd, larger than strings of
// the block can be, or without its terminating zero.
bool ReadControlState(const ReadExactly& read, ControlState* state);

// Scale mode numbers of the control's ScaleMode property from the Scale text (any case):
// 0 ShowAll, 1 NoBorder, 2 ExactFit, 3 NoScale; -1 for an unknown text.
int ScaleModeFromText(const std::string& scale);
// Quality numbers of the Quality property: 0 Low, 1 High, 2 AutoLow, 3 AutoHigh, 4 Medium,
// 5 Best; -1 for an unknown text.
int QualityFromText(const std::string& quality);
// "#RRGGBB" or "RRGGBB" to 0xRRGGBB; -1 when empty or not a colour.
long ColorFromText(const std::string& text);

}  // namespace flashctl
