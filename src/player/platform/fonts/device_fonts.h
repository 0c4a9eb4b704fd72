// Device fonts: the fonts of the system, for text that no embedded font covers. Linux uses
// FreeType with the DejaVu fonts (so that the headless player draws the same everywhere);
// Windows asks GDI for the glyph outlines of Arial, Times New Roman and Courier New.
#pragma once

#include <memory>
#include <string>

#include "text/layout.h"

namespace flash::platform {

enum class FontFamily { Sans, Serif, Mono };

// The family a font name stands for: _sans, _serif, _typewriter and the common names
// (Arial, Verdana, Helvetica -> Sans; Times New Roman, Georgia -> Serif; Courier New -> Mono).
// Unknown names fall back to Serif, the reference player's default device font.
FontFamily familyFor(const std::string& name);

// The face of a family and style, opened once and kept for the process; null when the system
// has no usable font. Faces are not thread-safe: use them from the player's thread.
const text::FontFace* deviceFont(FontFamily family, bool bold, bool italic);

// Makes the font in a TrueType/OpenType file stand for every device font from now on (the
// headless player's test runs name the font their reference images were drawn with). Call it
// before the first deviceFont. Returns false when the file is no usable font or the system
// cannot open font files (Windows).
bool useDeviceFontFile(const std::string& path);

}  // namespace flash::platform
