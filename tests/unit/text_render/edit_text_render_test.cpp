#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/edit_text.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "render/renderer.h"
#include "assembler.h"
#include "swf_writer.h"

namespace flash::display {
namespace {

using swfwriter::BitWriter;
using swfwriter::Bytes;

constexpr uint16_t kDefineFont3 = 75, kDefineEditText = 37, kDoAction = 12, kDefineButton2 = 34;

// A DefineFont3 font "Box" with one glyph, 'A': a square of half an EM standing on the
// baseline, advance 3/4 EM; ascent 0.8 EM unless told, descent 0.2 EM (EM = 20480 units).
Bytes boxFont(uint16_t id, uint16_t ascent = 16384) {
    BitWriter glyph;
    glyph.Bits(1, 4);  // fill bits
    glyph.Bits(0, 4);  // line bits
    // Style change: move to (0, 0), fill1 = 1.
    glyph.Bits(0, 1);
    glyph.Bits(0, 1);  // new styles
    glyph.Bits(0, 1);  // line
    glyph.Bits(1, 1);  // fill1
    glyph.Bits(0, 1);  // fill0
    glyph.Bits(1, 1);  // move
    glyph.Bits(15, 5);
    glyph.SignedBits(0, 15);
    glyph.SignedBits(0, 15);
    glyph.Bits(1, 1);
    const int h = 10240;
    const int edges[4][2] = {{0, -h}, {h, 0}, {0, h}, {-h, 0}};
    for (auto& e : edges) {
        glyph.Bits(1, 1);  // edge
        glyph.Bits(1, 1);  // straight
        glyph.Bits(15 - 2, 4);
        glyph.Bits(0, 1);  // not general
        bool vertical = e[0] == 0;
        glyph.Bits(vertical ? 1 : 0, 1);
        glyph.SignedBits(vertical ? e[1] : e[0], 15);
    }
    glyph.Bits(0, 6);  // end
    glyph.Align();
    Bytes g = glyph.Take();
    BitWriter f;
    f.U16(id);
    f.U8(0x80);  // layout, narrow offsets and codes
    f.U8(0);
    f.U8(3);
    f.Append({'B', 'o', 'x'});
    f.U16(1);                               // glyphs
    f.U16(4);                               // offset of glyph 0 (after the table and code offset)
    f.U16(static_cast<uint16_t>(4 + g.size()));  // code table
    f.Append(g);
    f.U8('A');
    f.U16(ascent);
    f.U16(4096);   // descent
    f.U16(0);      // leading
    f.U16(15360);  // advance of 'A'
    f.Bits(0, 5);  // bounds: an empty rectangle
    f.Align();
    f.U16(0);  // no kerning
    return f.Take();
}

struct FieldDef {
    int widthPx = 100, heightPx = 40;
    bool wordWrap = false, multiline = false, border = false, html = false;
    bool outlines = true;  // embedded glyphs; false: device text
    uint8_t align = 0;
    swfwriter::Matrix place;  // where the field is placed
    std::string variable;
    std::string text = "AA";
    bool hasText = true;  // false: the tag has no initial text at all
    bool inButton = false;  // placed as the only character of a button ("button" at depth 1)
    uint16_t fontAscent = 16384;
    std::string fontExport;  // a name the movie exports the font under, when not empty
};

// DefineButton2 showing one character in every state, without actions.
Bytes button(uint16_t id, uint16_t character) {
    BitWriter w;
    w.U16(id);
    w.U8(0);   // not a menu
    w.U16(0);  // no actions
    w.U8(0x0F);  // up, over, down, hit test
    w.U16(character);
    w.U16(1);  // depth
    w.U8(0);   // identity matrix
    w.U8(0);   // no colour transform
    w.U8(0);   // end of records
    return w.Take();
}

Bytes editText(uint16_t id, uint16_t font, const FieldDef& d) {
    BitWriter w;
    w.U16(id);
    // Bounds 0..width, 0..height in twips, 16-bit fields.
    w.Bits(16, 5);
    w.SignedBits(0, 16);
    w.SignedBits(d.widthPx * 20, 16);
    w.SignedBits(0, 16);
    w.SignedBits(d.heightPx * 20, 16);
    w.Align();
    uint8_t f1 = (d.hasText ? 0x80 : 0) | 0x04 | 0x01 | 0x08;  // text, colour, font, read-only
    if (d.wordWrap) f1 |= 0x40;
    if (d.multiline) f1 |= 0x20;
    uint8_t f2 = 0x20 | (d.outlines ? 0x01 : 0);  // layout, outlines
    if (d.border) f2 |= 0x08;
    if (d.html) f2 |= 0x02;
    w.U8(f1);
    w.U8(f2);
    w.U16(font);
    w.U16(400);  // 20 px
    w.U8(255), w.U8(0), w.U8(0), w.U8(255);  // red
    w.U8(d.align);
    w.U16(0), w.U16(0), w.U16(0), w.U16(0);  // margins, indent, leading
    w.String(d.variable);
    if (d.hasText) w.String(d.text);
    return w.Take();
}

struct Stage {
    std::shared_ptr<swf::Movie> movie;
    std::unique_ptr<Player> player;
    std::unique_ptr<ScriptRunner> scripts;
    render::PixelBuffer buf{100, 50};
    std::vector<std::string> traces;

    Stage(const FieldDef& d, const Bytes& actions = {}, uint8_t swfVersion = 8) {
        swfwriter::TagStream tags;
        tags.Tag(kDefineFont3, boxFont(1, d.fontAscent));
        if (!d.fontExport.empty()) {
            BitWriter e;
            e.U16(1);
            e.U16(1);
            e.String(d.fontExport);
            tags.Tag(56, e.Take());  // ExportAssets
        }
        tags.Tag(kDefineEditText, editText(2, 1, d));
        if (d.inButton) tags.Tag(kDefineButton2, button(3, 2));
        swfwriter::PlaceObject p;
        p.depth = 1;
        p.character = d.inButton ? 3 : 2;
        p.name = d.inButton ? "button" : "field";
        p.has_matrix = true;
        p.matrix = d.place;
        tags.Place(p);
        if (!actions.empty()) tags.DoAction(actions);
        tags.ShowFrame();
        swfwriter::MovieHeader h;
        h.width_px = 100;
        h.height_px = 50;
        h.version = swfVersion;
        Bytes bytes = swfwriter::WriteMovie(h, tags);
        std::string err;
        movie = swf::parseMovie(bytes.data(), bytes.size(), err);
        player = std::make_unique<Player>(movie);
        scripts = std::make_unique<ScriptRunner>(*player, movie);
        scripts->setTraceSink([this](std::string_view l) { traces.emplace_back(l); });
        player->start();
        render::Renderer r;
        player->render(r, buf.view());
    }
    uint32_t at(int x, int y) const { return buf.pixels()[y * 100 + x]; }
};

constexpr uint32_t kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// With the field at (0, 0): text starts 2 px in (the gutter); the first baseline is at
// 2 + 16 = 18 px; each 'A' is a 10 px square on it, 15 px apart; lines are 20 px high.
struct PixelCase {
    const char* name;
    FieldDef field;
    std::vector<std::tuple<int, int, uint32_t>> pixels;
};

TEST(EditTextRender, EmbeddedGlyphsLandWhereTheLayoutPutsThem) {
    FieldDef wrapped;
    wrapped.widthPx = 24;  // room for one 'A' per line
    wrapped.wordWrap = wrapped.multiline = true;
    FieldDef right;
    right.align = 1;
    FieldDef centred;
    centred.align = 2;
    FieldDef boxed;
    boxed.border = true;
    boxed.widthPx = 60;
    boxed.heightPx = 30;
    FieldDef html;
    html.html = true;
    html.multiline = true;
    html.text = "<p>A</p><p><font color=\"#0000FF\">A</font></p>";
    FieldDef clipped;
    clipped.widthPx = 20;  // the second 'A' would start at 17 px: cut at the box edge
    const PixelCase cases[] = {
        {"two glyphs on one line", FieldDef{}, {{7, 13, kRed}, {14, 13, kWhite}, {22, 13, kRed}, {7, 20, kWhite}, {7, 7, kWhite}}},
        {"word wrap puts the second glyph on the second line", wrapped, {{7, 13, kRed}, {22, 13, kWhite}, {7, 33, kRed}}},
        // Inner width 96 px, line width 30 px: right starts at 2 + 66 px, centre at 2 + 33 px.
        {"right aligned", right, {{7, 13, kWhite}, {73, 13, kRed}, {88, 13, kRed}}},
        {"centred", centred, {{7, 13, kWhite}, {40, 13, kRed}, {55, 13, kRed}}},
        {"border and background", boxed, {{0, 0, kBlack}, {60, 0, kBlack}, {0, 30, kBlack}, {59, 30, kBlack}, {60, 29, kBlack}, {30, 0, kBlack}, {30, 25, kWhite}, {7, 13, kRed}}},
        {"html paragraphs and colours", html, {{7, 13, kRed}, {7, 33, 0xFF0000FFu}, {22, 13, kWhite}}},
        {"text is clipped to the box", clipped, {{7, 13, kRed}, {18, 13, kRed}, {22, 13, kWhite}}},
    };
    for (const PixelCase& c : cases) {
        Stage s(c.field);
        for (auto [x, y, want] : c.pixels)
            EXPECT_EQ(s.at(x, y), want) << c.name << " at " << x << "," << y;
    }
}

// The border of an upright field, pixel by pixel, and where the box lands when the field
// sits between pixels: position and size are rounded each on its own, halves down.
struct BoxCase {
    const char* name;
    FieldDef field;
    int x0, y0, x1, y1;  // the border's corner pixels
    uint8_t cornerAlpha;  // coverage of the bottom right corner pixel (0: empty)
};

TEST(EditTextRender, TheBorderCoversWholePixelsAndLeavesItsLastCorner) {
    auto field = [](bool outlines, double scale, int32_t tx, int32_t ty) {
        FieldDef d;
        d.text.clear();
        d.border = true;
        d.outlines = outlines;
        d.widthPx = 10;
        d.heightPx = 10;
        d.place.a = d.place.d = scale;
        d.place.tx = tx;
        d.place.ty = ty;
        return d;
    };
    const BoxCase cases[] = {
        {"device text: the corner stays empty", field(false, 1, 200, 200), 10, 10, 20, 20, 0},
        {"embedded fonts: the corner is partly covered", field(true, 1, 200, 200), 10, 10, 20, 20, 144},
        {"a half pixel rounds down", field(false, 1, 410, 410), 20, 20, 30, 30, 0},
        // 38.2 .. 51.85 px: the position rounds to 38, the width 13.65 to 14 (18.2 .. 31.85 likewise).
        {"position and size round apart", field(false, 1.365, 764, 364), 38, 18, 52, 32, 0},
    };
    for (const BoxCase& c : cases) {
        Stage s(c.field);
        EXPECT_EQ(s.at(c.x0, c.y0), kBlack) << c.name;
        EXPECT_EQ(s.at(c.x1, c.y0), kBlack) << c.name;
        EXPECT_EQ(s.at(c.x0, c.y1), kBlack) << c.name;
        EXPECT_EQ(s.at(c.x1 - 1, c.y1), kBlack) << c.name;
        EXPECT_EQ(s.at(c.x1, c.y1 - 1), kBlack) << c.name;
        EXPECT_EQ(s.at(c.x0 - 1, c.y0), kWhite) << c.name;
        EXPECT_EQ(s.at(c.x1 + 1, c.y1 - 1), kWhite) << c.name;
        EXPECT_EQ(s.at(c.x0 + 1, c.y0 + 1), kWhite) << c.name;
        uint32_t corner = s.at(c.x1, c.y1);
        EXPECT_NEAR(255 - int(corner & 0xFF), c.cornerAlpha, 2) << c.name;
    }
}

TEST(EditTextRender, AFieldMasksAClipThroughSetMask) {
    // A blue rectangle over the whole stage (arguments are pushed last first: "0, 100" is
    // lineTo(100, 0)), masked by the field: blue only where glyphs are, and the field itself
    // is not drawn.
    auto call = [](const std::string& target, const std::string& method, const std::string& args, int n) {
        return "push " + args + (args.empty() ? "" : ", ") + std::to_string(n) + ", \"" + target +
               "\"; getvariable; push \"" + method + "\"; callmethod; pop;";
    };
    std::string script = call("_root", "createEmptyMovieClip", "5, \"c\"", 2) +
                         call("c", "beginFill", "255", 1) + call("c", "moveTo", "0, 0", 2) +
                         call("c", "lineTo", "0, 100", 2) + call("c", "lineTo", "50, 100", 2) +
                         call("c", "lineTo", "50, 0", 2) + call("c", "lineTo", "0, 0", 2) + call("c", "endFill", "", 0) +
                         "push \"field\"; getvariable; push 1, \"c\"; getvariable; push \"setMask\"; callmethod; pop;";
    {
        Stage plain(FieldDef{}, avm1test::assemble(script.substr(0, script.find("push \"field\""))));
        EXPECT_EQ(plain.at(14, 13), 0xFF0000FFu);  // without the mask the clip covers the text
    }
    Stage s(FieldDef{}, avm1test::assemble(script));
    EXPECT_EQ(s.at(7, 13), 0xFF0000FFu);   // inside the first glyph: the clip shows
    EXPECT_EQ(s.at(22, 13), 0xFF0000FFu);  // the second glyph
    EXPECT_EQ(s.at(14, 13), kWhite);       // between the glyphs: masked out
    EXPECT_EQ(s.at(7, 30), kWhite);        // below the text
    EXPECT_EQ(s.at(70, 13), kWhite);       // past the text
}

TEST(EditTextRender, AHugeTextLaysOutAndDrawsOnlyWhatShows) {
    FieldDef big;
    big.wordWrap = big.multiline = true;
    big.text.clear();
    for (int i = 0; i < 40000; ++i) big.text += "AAAA ";  // 200 KB, about 40,000 lines
    Stage s(big);
    EXPECT_EQ(s.at(7, 13), kRed);
    auto* f = static_cast<EditTextInstance*>(s.player->root().childAt(1));
    ASSERT_TRUE(f);
    EXPECT_GT(f->layout().lines.size(), 1000u);
    EXPECT_GT(f->maxScroll(), 1000);
    f->setScroll(1000000);  // clamped to the last page
    EXPECT_EQ(f->scroll(), f->maxScroll());
}

// ActionScript: push "v", "AAA"; SetVariable.
Bytes setVariable(const std::string& name, const std::string& value) {
    Bytes b = {0x96};
    Bytes payload = {0};
    payload.insert(payload.end(), name.begin(), name.end());
    payload.push_back(0);
    payload.push_back(0);
    payload.insert(payload.end(), value.begin(), value.end());
    payload.push_back(0);
    b.push_back(static_cast<uint8_t>(payload.size()));
    b.push_back(0);
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(0x1D);
    return b;
}

TEST(EditTextRender, ABoundVariableSetsTheText) {
    FieldDef bound;
    bound.variable = "v";
    Stage s(bound, setVariable("v", "AAA"));
    EXPECT_EQ(s.at(37, 13), kRed);  // the third glyph
    auto* f = static_cast<EditTextInstance*>(s.player->root().childAt(1));
    ASSERT_TRUE(f && f->kind() == ObjectKind::EditText);
    EXPECT_EQ(f->text(), u"AAA");
}

TEST(EditTextRender, ScriptsSetTextAndReadItsSize) {
    // field.text = "AAAA"; trace(field.textWidth) through a variable: v = field.textWidth.
    Bytes code;
    auto push = [&](std::initializer_list<std::string> strs) {
        Bytes payload;
        for (const std::string& s : strs) {
            payload.push_back(0);
            payload.insert(payload.end(), s.begin(), s.end());
            payload.push_back(0);
        }
        code.push_back(0x96);
        code.push_back(static_cast<uint8_t>(payload.size()));
        code.push_back(0);
        code.insert(code.end(), payload.begin(), payload.end());
    };
    push({"field"});
    code.push_back(0x1C);  // GetVariable
    push({"text", "AAAA"});
    code.push_back(0x4F);  // SetMember
    push({"w", "field"});
    code.push_back(0x1C);
    push({"textWidth"});
    code.push_back(0x4E);  // GetMember
    code.push_back(0x1D);  // SetVariable
    Stage s(FieldDef{}, code);
    EXPECT_EQ(s.at(52, 13), kRed);  // the fourth glyph: 2 + 45 .. 2 + 55 px
    avm1::Value w = s.scripts->vm().getVariableAt(s.scripts->scriptNodeOf(&s.player->root()), "w");
    EXPECT_EQ(w.isNumber() ? w.asNumber() : -1, 60);  // 4 * 15 px
}

// getTextExtent with an embedded font (named as defined or as exported) measures in whole
// twips, cut, read as twips * 0.05; a device font measures in whole pixels.
TEST(EditTextScripts, TextExtentOfEmbeddedFontsIsInWholeTwips) {
    FieldDef d;
    d.fontAscent = 19000;  // 222.66 twips at 12 px
    d.fontExport = "shared";
    auto extent = [](const char* font) {
        return std::string("push \"tf\", 12, \"") + font +
               "\", 2, \"TextFormat\"; newobject; setvariable; push \"te\", \"A\", 1, \"tf\"; getvariable; "
               "push \"getTextExtent\"; callmethod; setvariable; "
               "push \"te\"; getvariable; push \"ascent\"; getmember; trace; "
               "push \"te\"; getvariable; push \"ascent\"; getmember; push 11.1; equals2; trace; "
               "push \"te\"; getvariable; push \"textFieldHeight\"; getmember; trace; ";
    };
    Stage s(d, avm1test::assemble(extent("Box") + extent("shared") + extent("_sans")));
    ASSERT_EQ(s.traces.size(), 9u);
    for (int i : {0, 3}) {
        EXPECT_EQ(s.traces[i], "11.1") << i;
        EXPECT_EQ(s.traces[i + 1], "false") << i;  // 222 * 0.05 is not the double nearest 11.1
        EXPECT_EQ(s.traces[i + 2], "17.5") << i;   // (222 + 48) * 0.05 + 4
    }
    EXPECT_EQ(s.traces[6].find('.'), std::string::npos) << s.traces[6];  // a device font: whole pixels
}

// A button is no scope: its field's variable lives in the clip around it, so a script on the
// root sets what the field shows, and the field gives a missing variable its text.
TEST(EditTextScripts, AFieldInAButtonBindsInTheClipAroundTheButton) {
    FieldDef inButton;
    inButton.inButton = true;
    inButton.variable = "v";
    Stage shown(inButton, avm1test::assemble("push \"v\", \"A\"; setvariable"));
    EXPECT_EQ(shown.at(7, 13), kRed);
    EXPECT_EQ(shown.at(22, 13), kWhite);  // one 'A' left of two
    Stage given(inButton);
    avm1::Value v = given.scripts->vm().getVariableAt(given.scripts->scriptNodeOf(&given.player->root()), "v");
    EXPECT_EQ(v.isString() ? v.asString().str() : "(none)", "AA");
}

// What scripts read of fields: the alignment HTML fields start with in each movie version,
// and the format of empty ranges.
struct ScriptCase {
    const char* name;
    FieldDef field;
    uint8_t swfVersion;
    std::string script;  // assembled; runs once with the field placed
    std::vector<std::string> traces;
};

TEST(EditTextScripts, FormatsAsTheReferencePlayerReportsThem) {
    FieldDef centredHtml;
    centredHtml.html = true;
    centredHtml.align = 2;
    FieldDef centredHtmlEmpty = centredHtml;
    centredHtmlEmpty.hasText = false;
    FieldDef centredPlain;
    centredPlain.align = 2;
    const std::string newAlign =
        "push 0, \"field\"; getvariable; push \"getNewTextFormat\"; callmethod; push \"align\"; getmember; trace";
    const std::string setHtml =
        "push \"field\"; getvariable; push \"html\", true; setmember;"
        "push \"field\"; getvariable; push \"htmlText\", \"A\"; setmember;";
    auto formatSize = [](const std::string& args, int n) {
        return "push " + args + (args.empty() ? "" : ", ") + std::to_string(n) +
               ", \"field\"; getvariable; push \"getTextFormat\"; callmethod; push \"size\"; getmember; trace";
    };
    // indent = -10, size = "x", tabStops = [an object whose valueOf is 6].
    FieldDef emptyField;
    emptyField.hasText = false;
    const std::string formatNumbers =
        "push \"t\", 0, \"TextFormat\"; newobject; setvariable;"
        "push \"t\"; getvariable; push \"indent\", -10; setmember;"
        "push \"t\"; getvariable; push \"indent\"; getmember; trace;"
        "push \"t\"; getvariable; push \"size\", \"x\"; setmember;"
        "push \"t\"; getvariable; push \"size\"; getmember; trace;"
        "push \"o\", 0; initobject; setvariable;"
        "push \"o\"; getvariable; push \"valueOf\"; function () { push 6; return }; setmember;"
        "push \"t\"; getvariable; push \"tabStops\", \"o\"; getvariable; push 1; initarray; setmember;"
        "push \"t\"; getvariable; push \"tabStops\"; getmember; trace";
    const ScriptCase cases[] = {
        {"a plain field keeps its alignment", centredPlain, 8, newAlign, {"center"}},
        {"HTML text of a version 8 movie starts from the field's alignment", centredHtml, 8, newAlign, {"center"}},
        {"HTML text of a version 7 movie is left-aligned", centredHtml, 7, newAlign, {"left"}},
        {"an HTML field without text is left-aligned", centredHtmlEmpty, 8, newAlign, {"left"}},
        {"setting HTML text in version 7 left-aligns new text", centredPlain, 7, setHtml + newAlign, {"left"}},
        {"setting HTML text in version 8 keeps the alignment", centredPlain, 8, setHtml + newAlign, {"center"}},
        // Arguments are pushed last first: getTextFormat(0, 1).
        {"the format of a character", FieldDef{}, 8, formatSize("1, 0", 2), {"20"}},
        {"an empty range has no format", FieldDef{}, 8, formatSize("0, 0", 2), {"null"}},
        {"a range past the text has no format", FieldDef{}, 8, formatSize("5", 1), {"null"}},
        // The box is the size given; the field's scale still stretches it.
        {"_width sets the box, the scale stays", FieldDef{}, 8,
         "push \"field\"; getvariable; push \"_xscale\", 200; setmember;"
         "push \"field\"; getvariable; push \"_width\", 20; setmember;"
         "push \"field\"; getvariable; push \"_width\"; getmember; trace;"
         "push \"field\"; getvariable; push \"_xscale\"; getmember; trace",
         {"40", "200"}},
        {"a duplicate keeps the place and shows again", FieldDef{}, 8,
         "push \"field\"; getvariable; push \"_x\", 7; setmember;"
         "push \"field\"; getvariable; push \"_visible\", false; setmember;"
         "push \"field\", \"copy\", 5; clonesprite;"
         "push \"copy\"; getvariable; push \"_x\"; getmember; trace;"
         "push \"copy\"; getvariable; push \"_visible\"; getmember; trace;"
         "push \"copy\"; getvariable; push \"text\"; getmember; trace",
         {"7", "true", "AA"}},
        {"replaceSel of a field never focused inserts at the start", FieldDef{}, 8,
         "push \"B\", 1, \"field\"; getvariable; push \"replaceSel\"; callmethod; pop;"
         "push \"field\"; getvariable; push \"text\"; getmember; trace",
         {"BAA"}},
        {"focus selects all, yet Selection reports nothing until a script selects", FieldDef{}, 8,
         "push \"field\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push 0, \"Selection\"; getvariable; push \"getBeginIndex\"; callmethod; trace;"
         "push \"B\", 1, \"field\"; getvariable; push \"replaceSel\"; callmethod; pop;"
         "push \"field\"; getvariable; push \"text\"; getmember; trace",
         {"-1", "B"}},
        {"an empty field reports its caret at once when focused", emptyField, 8,
         "push \"field\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push 0, \"Selection\"; getvariable; push \"getBeginIndex\"; callmethod; trace;"
         "push 0, \"Selection\"; getvariable; push \"getCaretIndex\"; callmethod; trace",
         {"0", "0"}},
        // setSelection takes exactly two arguments; shorter text pulls the selection back.
        {"setSelection's arguments and text that shrinks", FieldDef{}, 8,
         "push \"field\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push 2, 1, 2, \"Selection\"; getvariable; push \"setSelection\"; callmethod; pop;"
         "push 0, 1, \"Selection\"; getvariable; push \"setSelection\"; callmethod; pop;"
         "push 0, 0, 0, 3, \"Selection\"; getvariable; push \"setSelection\"; callmethod; pop;"
         "push 0, \"Selection\"; getvariable; push \"getBeginIndex\"; callmethod; trace;"
         "push \"field\"; getvariable; push \"text\", \"A\"; setmember;"
         "push 0, \"Selection\"; getvariable; push \"getEndIndex\"; callmethod; trace",
         {"1", "1"}},
        {"a version 9 movie may leave out the selection's end", FieldDef{}, 9,
         "push \"field\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push 1, 1, \"Selection\"; getvariable; push \"setSelection\"; callmethod; pop;"
         "push 0, \"Selection\"; getvariable; push \"getEndIndex\"; callmethod; trace",
         {"2"}},
        {"a selection runs from anchor to caret", FieldDef{}, 8,
         "push \"field\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push 1, 9, 2, \"Selection\"; getvariable; push \"setSelection\"; callmethod; pop;"
         "push 0, \"Selection\"; getvariable; push \"getBeginIndex\"; callmethod; trace;"
         "push 0, \"Selection\"; getvariable; push \"getEndIndex\"; callmethod; trace;"
         "push 0, \"Selection\"; getvariable; push \"getCaretIndex\"; callmethod; trace;"
         "push \"B\", 1, \"field\"; getvariable; push \"replaceSel\"; callmethod; pop;"
         "push \"C\", 1, \"field\"; getvariable; push \"replaceSel\"; callmethod; pop;"
         "push \"field\"; getvariable; push \"text\"; getmember; trace",
         {"1", "2", "1", "ABC"}},  // setSelection(9, 1): the anchor clamps to the text's end
        {"watchers of text see no old value", FieldDef{}, 8,
         "function w(p, o, n) { push \"o\"; getvariable; trace; push \"n\"; getvariable; return };"
         "push \"w\"; getvariable; push \"text\", 2, \"field\"; getvariable; push \"watch\"; callmethod; pop;"
         "push \"field\"; getvariable; push \"text\", \"B\"; setmember",
         {"undefined"}},
        // The constructor drops fractions; assignments round half to even, margins stay
        // at zero or more, and an alignment that names none changes nothing.
        {"TextFormat converts what it is given", FieldDef{}, 8,
         "push \"t\", \"center\", null, null, null, null, null, null, 1.5, \"x\", 9, \"TextFormat\"; newobject; setvariable;"
         "push \"t\"; getvariable; push \"size\"; getmember; trace;"
         "push \"t\"; getvariable; push \"size\", 2.5; setmember;"
         "push \"t\"; getvariable; push \"size\"; getmember; trace;"
         "push \"t\"; getvariable; push \"leftMargin\", -3; setmember;"
         "push \"t\"; getvariable; push \"leftMargin\"; getmember; trace;"
         "push \"t\"; getvariable; push \"color\", -1; setmember;"
         "push \"t\"; getvariable; push \"color\"; getmember; trace;"
         "push \"t\"; getvariable; push \"align\", \"bogus\"; setmember;"
         "push \"t\"; getvariable; push \"align\"; getmember; trace",
         {"1", "2", "0", "4294967295", "center"}},
        // Indents and leading stay at zero or more before version 8; what is no number at all
        // is 0 before version 8 and the lowest 32-bit integer from then on.
        {"TextFormat whole numbers in version 8", FieldDef{}, 8, formatNumbers, {"-10", "-2147483648", "6"}},
        {"TextFormat whole numbers in version 6", FieldDef{}, 6, formatNumbers, {"0", "0", "6"}},
        // Each format has its own getTextExtent and starts with display "block".
        {"a TextFormat's own members", FieldDef{}, 8,
         "push \"t\", 0, \"TextFormat\"; newobject; setvariable;"
         "push \"getTextExtent\", 1, \"t\"; getvariable; push \"hasOwnProperty\"; callmethod; trace;"
         "push \"getTextExtent\", 1, \"TextFormat\"; getvariable; push \"prototype\"; getmember;"
         " push \"hasOwnProperty\"; callmethod; trace;"
         "push \"t\"; getvariable; push \"display\"; getmember; trace",
         {"true", "false", "block"}},
        // Hiding the focused clip takes the focus away; a clip focused while hidden keeps it.
        // setFocus takes exactly one argument.
        {"hidden clips and the focus", FieldDef{}, 8,
         "push 5, \"c\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
         "push \"c\"; getvariable; push \"focusEnabled\", true; setmember;"
         "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push \"c\"; getvariable; push \"_visible\", false; setmember;"
         "push 0, \"Selection\"; getvariable; push \"getFocus\"; callmethod; trace;"
         "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push 0, \"Selection\"; getvariable; push \"getFocus\"; callmethod; trace;"
         "push 5, \"field\"; getvariable; push 2, \"Selection\"; getvariable; push \"setFocus\"; callmethod; trace;"
         "push 0, \"Selection\"; getvariable; push \"getFocus\"; callmethod; trace;"
         "push \"c\"; getvariable; push \"onRollOut\"; function () { push \"out\"; trace }; setmember",
         {"null", "_level0.c", "false", "_level0.c"}},
        // MovieClip.getTextSnapshot; snapshot methods answer only their own argument counts,
        // and a snapshot made with more than the clip holds nothing.
        {"TextSnapshot calls", FieldDef{}, 8,
         "push \"s\", 0, \"_root\"; getvariable; push \"getTextSnapshot\"; callmethod; setvariable;"
         "push 0, \"s\"; getvariable; push \"getCount\"; callmethod; trace;"
         "push 1, 1, \"s\"; getvariable; push \"getCount\"; callmethod; trace;"
         "push \"a\", 0, 2, \"s\"; getvariable; push \"findText\"; callmethod; trace;"
         "push true, \"a\", 0, 3, \"s\"; getvariable; push \"findText\"; callmethod; trace;"
         "push 1, 0, 2, \"s\"; getvariable; push \"getText\"; callmethod; typeof; trace;"
         "push 0, 1, \"s\"; getvariable; push \"getText\"; callmethod; typeof; trace;"
         "push \"t\", true, \"_root\"; getvariable; push 2, \"TextSnapshot\"; newobject; setvariable;"
         "push 0, \"t\"; getvariable; push \"getCount\"; callmethod; trace",
         {"0", "undefined", "undefined", "-1", "string", "undefined", "undefined"}},
        // A clip rolls over as it takes the focus and out as it loses it, after the script;
        // focusing it again rolls it out and over once more. The field does neither.
        {"focus rolls clips over and out after the script", FieldDef{}, 8,
         "push 5, \"c\", 2, \"_root\"; getvariable; push \"createEmptyMovieClip\"; callmethod; pop;"
         "push \"c\"; getvariable; push \"focusEnabled\", true; setmember;"
         "push \"c\"; getvariable; push \"onRollOver\"; function () { push \"over\"; trace }; setmember;"
         "push \"c\"; getvariable; push \"onRollOut\"; function () { push \"out\"; trace }; setmember;"
         "push \"field\"; getvariable; push \"onRollOver\"; function () { push \"field over\"; trace }; setmember;"
         "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push \"field\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push null, 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push \"c\"; getvariable; push 1, \"Selection\"; getvariable; push \"setFocus\"; callmethod; pop;"
         "push \"done\"; trace",
         {"done", "over", "out", "over", "out", "over"}},
    };
    for (const ScriptCase& c : cases) {
        Stage s(c.field, avm1test::assemble(c.script), c.swfVersion);
        EXPECT_EQ(s.traces, c.traces) << c.name;
    }
}

}  // namespace
}  // namespace flash::display
