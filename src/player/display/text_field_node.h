// The script view of a text field (TextField objects): display properties, the TextField
// properties and methods, and the binding of a field to a timeline variable.
#pragma once

#include <cstdint>
#include <string>

#include "avm1/host.h"
#include "display/edit_text.h"

namespace flash::display {

class ScriptRunner;

class TextFieldNode : public avm1::DisplayNode {
public:
    TextFieldNode(ScriptRunner& runner, EditTextInstance& field);

    EditTextInstance* field() const;
    uint64_t serial() const { return serial_; }

    // Copies the bound variable into the field when it changed (once per frame), or the
    // field's text into the variable when the variable does not exist yet.
    void syncVariable();

    avm1::NodeKind kind() const override { return avm1::NodeKind::TextField; }
    std::string name() const override;
    void setName(const std::string& name) override;
    DisplayNode* parent() const override;
    int depth() const override;
    DisplayNode* childByName(std::string_view, bool) const override { return nullptr; }
    DisplayNode* childAtDepth(int) const override { return nullptr; }
    void children(std::vector<DisplayNode*>&) const override {}
    double getNumber(avm1::ClipProp p) const override;
    void setNumber(avm1::ClipProp p, double v) override;
    void remove() override;
    void swapDepths(int depth) override;
    DisplayNode* duplicate(const std::string& name, int depth) override;
    flash::render::VisualEffects* visualEffects() override;
    avm1::Rect bounds(const DisplayNode* targetSpace) const override;
    bool getExtra(std::string_view name, avm1::Value& out) const override;
    bool setExtra(std::string_view name, const avm1::Value& v) override;
    bool nativeCall(std::string_view method, const avm1::Value* args, std::size_t n, avm1::Value& result) override;

private:
    void textChanged();  // writes the bound variable
    // The box in whole twips, in the field's own space or its parent's.
    static avm1::Rect twipBounds(EditTextInstance& f, bool inParent);
    avm1::DisplayNode* variableBase(std::string& path) const;

    ScriptRunner& runner_;
    uint64_t serial_;
    std::string lastVariableValue_;
    bool variableSeen_ = false;
};

// TextFormat.getTextExtent with the player's fonts.
bool measureTextExtent(Player& player, const text::TextFormat& format, const std::u16string& text, double wrapWidth,
                       avm1::Host::TextExtent& out);

// The characters of the static texts (DefineText) among a clip's children, in depth order.
std::string staticTextOfClip(Player& player, const MovieClip& clip);

// A text field made by MovieClip.createTextField (pixels), not yet on a display list.
std::unique_ptr<DisplayObject> makeScriptTextField(Player& player, int nesting, double x, double y, double w,
                                                   double h);

}  // namespace flash::display
