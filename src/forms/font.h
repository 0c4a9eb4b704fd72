// A font of the layout: face, height in pixels, colour, underline. The system font object is
// made when first asked for and released with the Font.
#pragma once

#include <windows.h>

#include <string>

namespace forms {

class Font {
 public:
  Font() = default;
  Font(std::string name, int height_pixels, COLORREF color, bool underline = false)
      : name_(std::move(name)), height_(height_pixels), color_(color), underline_(underline) {}
  ~Font();
  Font(const Font&) = delete;
  // Gives the font new values; the system font object is made again when next asked for.
  void Set(std::string name, int height_pixels, COLORREF color, bool underline = false);
  Font& operator=(const Font&) = delete;

  // Null for a font without a face name (the system's default then applies).
  HFONT Handle() const;
  COLORREF Color() const { return color_; }
  const std::string& Name() const { return name_; }
  int Height() const { return height_; }
  bool Underline() const { return underline_; }

 private:
  std::string name_;
  int height_ = 0;
  COLORREF color_ = 0;
  bool underline_ = false;
  mutable HFONT handle_ = nullptr;
};

// The window-text colour of the system, the colour of a font that follows the system.
inline COLORREF WindowTextColor() { return GetSysColor(COLOR_WINDOWTEXT); }

}  // namespace forms
