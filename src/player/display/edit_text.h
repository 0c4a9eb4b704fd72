// A text field on the display list (DefineEditText, or MovieClip.createTextField): its
// properties, its styled text, the layout of that text and the geometry that draws it.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "render/geometry.h"
#include "render/renderer.h"
#include "swf/text.h"
#include "text/layout.h"
#include "text/styled_text.h"

namespace flash::display {

class FontLibrary;

enum class AutoSize : uint8_t { None, Left, Center, Right };

class EditTextInstance : public DisplayObject {
public:
    // def may be null (a field made by a script); then the field is empty, 100x100 pixels.
    EditTextInstance(Player& player, uint16_t characterId, const swf::EditText* def, int swfVersion);

    Player& player() const { return player_; }

    // --- properties (twips for geometry) ---------------------------------------------------
    swf::Rect bounds;  // the field's box in its own space
    bool wordWrap = false, multiline = false, password = false, html = false;
    bool border = false, background = false, embedFonts = false, selectable = true, editable = false;
    bool condenseWhite = false;
    uint32_t borderColor = 0x000000, backgroundColor = 0xFFFFFF;
    AutoSize autoSize = AutoSize::None;
    int maxChars = 0;  // 0: no limit
    std::string variable;
    std::string restrict;
    bool restrictSet = false;
    int hscroll = 0;
    // Anti-aliasing settings scripts see (drawing keeps the normal anti-aliasing).
    bool advancedAntiAlias = false;
    uint8_t gridFit = 1;  // 0 none, 1 pixel, 2 subpixel
    double thickness = 0, sharpness = 0;

    // --- text ------------------------------------------------------------------------------
    const text::StyledText& content() const { return content_; }
    std::u16string text() const;  // the plain text ('\r' between paragraphs)
    void setText(std::u16string_view s);
    std::u16string htmlText() const;
    void setHtmlText(std::u16string_view html);
    void replaceText(size_t begin, size_t end, std::u16string_view s);
    // Format of the text typed or set next (TextField.setNewTextFormat / getNewTextFormat).
    const text::TextFormat& newFormat() const { return newFormat_; }
    void setNewFormat(const text::TextFormat& partial);
    text::TextFormat formatOf(size_t begin, size_t end) const;
    void applyFormat(size_t begin, size_t end, const text::TextFormat& partial);
    // textColor: sets the colour of all text and of new text.
    uint32_t textColor() const { return newFormat_.color.value_or(0); }
    void setTextColor(uint32_t rgb);

    // --- selection (no typing here: scripts move it) ----------------------------------------
    // The selected range runs from the anchor to the caret (either order). Selection reports
    // it only once a script has set it; focusing a field selects all of its text, which an
    // empty field reports at once (a caret at 0).
    size_t selectionAnchor = 0, selectionCaret = 0;
    bool selectionReported = false;
    void selectAll() {
        selectionAnchor = 0;
        selectionCaret = content_.size();
        selectionReported = content_.empty();
    }
    void setSelection(size_t anchor, size_t caret) {
        selectionAnchor = std::min(anchor, content_.size());
        selectionCaret = std::min(caret, content_.size());
        selectionReported = true;
    }
    // Replaces the selection, leaving the caret after the new text.
    void replaceSelection(std::u16string_view s);

    // --- layout ----------------------------------------------------------------------------
    const text::TextLayout& layout();
    double textWidth();   // twips
    double textHeight();  // twips
    int scroll() const { return scroll_; }
    void setScroll(int line);
    int maxScroll();
    int bottomScroll();
    // Pixels the widest line reaches past the box's inner width (TextField.maxhscroll).
    int maxHScroll();
    // The properties that change layout call this.
    void invalidate() { dirty_ = true; }

    // Draws the field: background, border, the visible lines clipped to the box.
    void draw(render::Renderer& r, const render::Matrix& m, const render::ColorTransform& cx, bool masking);
    // The box after autosize, in the field's space (twips).
    swf::Rect visibleBounds();

    int swfVersion() const { return swfVersion_; }

private:
    void relayout();
    void buildGeometry();

    Player& player_;
    int swfVersion_;
    text::StyledText content_;
    text::TextFormat newFormat_;
    text::TextLayout layout_;
    bool dirty_ = true;
    int scroll_ = 1;
    std::vector<render::ShapeGeometry> glyphs_;  // per visible text, built with the layout
    bool geometryDirty_ = true;
    bool clipNeeded_ = false;
};

}  // namespace flash::display
