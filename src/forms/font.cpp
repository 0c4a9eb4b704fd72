#include "forms/font.h"

namespace forms {

Font::~Font() {
  if (handle_) DeleteObject(handle_);
}

void Font::Set(std::string name, int height_pixels, COLORREF color, bool underline) {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
  name_ = std::move(name);
  height_ = height_pixels;
  color_ = color;
  underline_ = underline;
}

HFONT Font::Handle() const {
  if (!handle_ && !name_.empty()) {
    // A negative height asks for that character height in pixels, as the layout gives it.
    handle_ = CreateFontA(-height_, 0, 0, 0, FW_NORMAL, FALSE, underline_ ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          name_.c_str());
  }
  return handle_;
}

}  // namespace forms
