/*
 * Runs whole movies, single PlaceObject bodies and raw tag streams through the parsers and checks
 * the resulting structures. The builder helpers assemble the bytes, and several tests then patch
 * the signature or the length field or cut the end off. In a parsed movie, definitions are looked
 * up by character id, while control tags and labels sit in the frame that the next ShowFrame
 * closes. Damaged input should give either a null movie with a reason or a movie holding what
 * could be read.
 */
#include "swf/movie.h"

#include <gtest/gtest.h>

#include "swf/bit_reader.h"
#include "swf/tags.h"
#include "swf_builder.h"

namespace flash::swf {
namespace {

namespace t = test;

// Gives parseMovie a string of its own, so callers that do not care about the reason can leave err
// out. The result is null when parsing fails.
std::unique_ptr<Movie> load(const std::vector<uint8_t>& b, std::string* err = nullptr) {
    std::string e;
    auto m = parseMovie(b.data(), b.size(), e);
    if (err) *err = e;
    return m;
}

TEST(Movie, HeaderOfPlainAndCompressedFilesAgree) {
    for (bool compressed : {false, true}) {
        // Sizes are given in pixels and read back in twips: 550 * 20 = 11000 and 400 * 20 = 8000.
        // The rate is 8.8 fixed point, so 12 << 8 plus 128 means 12.5.
        auto bytes = t::movie({t::tag(9, {1, 2, 3}), t::showFrame(), t::endTag()}, 7, 1, 550, 400, compressed,
                              (12 << 8) | 128);
        auto m = load(bytes);
        ASSERT_TRUE(m) << compressed;
        EXPECT_EQ(m->header.version, 7);
        EXPECT_EQ(m->header.frameSize, (Rect{0, 11000, 0, 8000}));
        EXPECT_DOUBLE_EQ(m->header.frameRate, 12.5);
        EXPECT_EQ(m->header.frameCount, 1);
        EXPECT_TRUE(m->hasBackground);
        EXPECT_EQ(m->background, (Rgba{1, 2, 3, 255}));
        EXPECT_EQ(m->timeline.frameCount, 1);
    }
}

TEST(Movie, RejectsWhatIsNotAMovieWithAReason) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* wants;
    };
    auto lzma = t::movie({t::endTag()});
    // Changing the signature letter is enough here, since the reason is expected to name LZMA
    // without the body being unpacked.
    lzma[0] = 'Z';
    auto badZlib = t::movie({t::endTag()});
    badZlib[0] = 'C';  // the body is not a zlib stream
    auto shortHeader = t::movie({});
    // Leaves the 8 fixed bytes and one byte of the frame rectangle, so the signature passes and
    // the failure falls in the rest of the header.
    shortHeader.resize(9);
    const Case cases[] = {
        {{'F', 'W'}, "too short"},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, "signature"},
        {lzma, "LZMA"},
        {badZlib, "decompress"},
        {shortHeader, "truncated"},
    };
    for (const Case& c : cases) {
        std::string err;
        // The wanted text doubles as the failure message, which identifies the case inside the
        // loop.
        EXPECT_EQ(load(c.bytes, &err), nullptr) << c.wants;
        EXPECT_NE(err.find(c.wants), std::string::npos) << err;
    }
}

TEST(Movie, CompressedBodyIsCappedByTheStatedLength) {
    auto bytes = t::movie({t::showFrame(), t::showFrame(), t::endTag()}, 8, 2, 100, 100, true);
    // Claim a length that ends right after the first ShowFrame.
    auto plain = t::movie({t::showFrame(), t::showFrame(), t::endTag()}, 8, 2);
    // The length field counts uncompressed bytes, so it is worked out on the plain twin. That one
    // has 25 bytes, and dropping the second ShowFrame and End leaves 21: 8 fixed, 7 for the
    // rectangle, 4 for rate and count, 2 for the first ShowFrame.
    uint32_t cut = static_cast<uint32_t>(plain.size() - 4);
    // Bytes 4 to 7 lie outside the compressed part and hold the length in little-endian order, so
    // they can be patched directly.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(cut >> (8 * i));
    auto m = load(bytes);
    ASSERT_TRUE(m);
    // Two frames declared: the second is empty, the timeline still has two.
    EXPECT_EQ(m->timeline.frameCount, 2);
}

TEST(Movie, ALengthTooSmallForTheHeaderIsIgnored) {
    for (bool compressed : {false, true}) {
        auto bytes = t::movie({t::rectShape(1, 100, 100, 1, 2, 3), t::showFrame()}, 8, 1, 100, 100, compressed);
        // A length of 12 would end inside the frame rectangle, as the header alone takes 19 bytes
        // here. Obeying it would lose the shape, so finding character 1 shows that the real data
        // was used.
        bytes[4] = 12;
        bytes[5] = bytes[6] = bytes[7] = 0;
        auto m = load(bytes);
        ASSERT_TRUE(m) << compressed;
        EXPECT_NE(m->character(1), nullptr);
    }
}

TEST(Movie, TruncatedAndOversizedTagsEndTheStreamSafely) {
    auto shape = t::rectShape(1, 200, 200, 255, 0, 0);
    auto good = t::movie({shape, t::placeObject2({1, 1}), t::showFrame()}, 8, 1);
    for (size_t cut = 8; cut < good.size(); ++cut) {
        // The prefix is copied to a vector of its own, so a read beyond the cut leaves the buffer
        // instead of landing on the remaining bytes of good.
        std::vector<uint8_t> b(good.begin(), good.begin() + cut);
        std::string err;
        auto m = parseMovie(b.data(), b.size(), err);  // no out-of-bounds read, whatever the cut
        // Early cuts may yield no movie at all; a movie that is returned must still have at least
        // one frame.
        if (m) {
            EXPECT_GE(m->timeline.frameCount, 1);
        }
    }
    // A tag whose long length claims 1 GB: clipped, the movie still loads.
    t::BitWriter w;
    // The low six bits at 0x3F announce a 32-bit length. It claims 1 << 30 bytes where two follow,
    // which has to leave a warning.
    w.u16((2 << 6) | 0x3F).u32(1u << 30).u8(1).u8(0);
    auto m = load(t::movie({w.bytes()}));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->warnings.empty());
}

TEST(Movie, FramesCarryControlTagsLabelsAndRawTagsInOrder) {
    auto doAction = t::tag(12, {0x07, 0x00});  // stop, end
    // The shape goes to the character table and the labels to Frame::labels, so the first frame
    // keeps two tags, the placement and the action. The second keeps just the removal. An action
    // tag is stored raw, with its body unchanged.
    auto bytes = t::movie({t::rectShape(1, 100, 100, 1, 2, 3), t::frameLabel("intro"), t::placeObject2({1, 1}),
                           doAction, t::showFrame(), t::removeObject2(1), t::frameLabel("next"), t::showFrame(),
                           t::endTag()},
                          8, 2);
    auto m = load(bytes);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->timeline.frames.size(), 2u);
    const Frame& f0 = m->timeline.frames[0];
    EXPECT_EQ(f0.labels, std::vector<std::string>{"intro"});
    ASSERT_EQ(f0.tags.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<PlaceObject>(f0.tags[0]));
    ASSERT_TRUE(std::holds_alternative<RawTag>(f0.tags[1]));
    EXPECT_EQ(std::get<RawTag>(f0.tags[1]).code, tag::DoAction);
    EXPECT_EQ(std::get<RawTag>(f0.tags[1]).body, (std::vector<uint8_t>{0x07, 0x00}));
    const Frame& f1 = m->timeline.frames[1];
    ASSERT_EQ(f1.tags.size(), 1u);
    EXPECT_EQ(std::get<RemoveObject>(f1.tags[0]).depth, 1);
    ASSERT_NE(m->character(1), nullptr);
    EXPECT_TRUE(std::holds_alternative<Shape>(*m->character(1)));
}

TEST(Movie, SpriteTimelineAndFirstDefinitionWins) {
    // The sprite declares 3 frames but has two ShowFrames, and the second closes an empty frame.
    // The count therefore comes from the declaration, while storage ends at the last frame that
    // has content.
    auto sprite = t::defineSprite(5, 3, {t::placeObject2({1, 1}), t::showFrame(), t::showFrame(), t::endTag()});
    auto bytes = t::movie({t::rectShape(1, 100, 100, 1, 2, 3), t::rectShape(1, 50, 50, 9, 9, 9), sprite,
                           t::tag(11, {5, 0, 1, 2}), t::showFrame()});
    auto m = load(bytes);
    ASSERT_TRUE(m);
    const Sprite& s = std::get<Sprite>(*m->character(5));
    EXPECT_EQ(s.declaredFrameCount, 3);
    EXPECT_EQ(s.timeline.frameCount, 3);       // the declared count
    ASSERT_EQ(s.timeline.frames.size(), 1u);  // only the frame with tags is stored
    EXPECT_EQ(s.timeline.frames[0].tags.size(), 1u);
    // Both shapes use id 1; a width of 100 rather than 50 shows that the first one was kept.
    EXPECT_EQ(std::get<Shape>(*m->character(1)).bounds.xMax, 100);
    // A later definition under the same id (here a DefineText) is ignored.
    EXPECT_TRUE(std::holds_alternative<Sprite>(*m->character(5)));
}

TEST(Movie, LargeDeclaredFrameCountsStoreNothing) {
    auto sprite = t::defineSprite(5, 65535, {t::showFrame(), t::endTag()});
    auto m = load(t::movie({sprite, t::showFrame()}, 8, 65535));
    ASSERT_TRUE(m);
    // The declared 65535 is cut to 16000. No frame entries are created for empty frames, so a
    // large count in a tiny file costs no memory.
    EXPECT_EQ(m->timeline.frameCount, 16000);  // the authoring limit
    EXPECT_TRUE(m->timeline.frames.empty());
    EXPECT_TRUE(std::get<Sprite>(*m->character(5)).timeline.frames.empty());
}

TEST(Movie, SceneAndFrameLabelDataJoinsTheFrameLabels) {
    t::BitWriter w;
    // Counts and frame numbers are variable-length integers; values below 128 take a single byte,
    // so u8 can write them.
    w.u8(1).u8(0).str("Scene 1");          // one scene at frame 0
    w.u8(2).u8(0).str("intro").u8(2).str("end");
    auto bytes = t::movie({t::tag(86, w.bytes()), t::frameLabel("intro"), t::showFrame(), t::showFrame(),
                           t::showFrame(), t::endTag()},
                          8, 3);
    auto m = load(bytes);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->scenes.size(), 1u);
    EXPECT_EQ(m->scenes[0].name, "Scene 1");
    EXPECT_EQ(m->timeline.frames.at(0).labels, std::vector<std::string>{"intro"});  // not twice
    // Frame 2 has no tags of its own, so its label is what causes it to be stored.
    EXPECT_EQ(m->timeline.frames.at(2).labels, std::vector<std::string>{"end"});
}

TEST(Movie, RawCharacterKeepsItsTag) {
    auto bytes = t::movie({t::tag(tag::DefineBinaryData, {4, 0, 9, 9}), t::showFrame()});
    auto m = load(bytes);
    ASSERT_TRUE(m);
    const RawCharacter& rc = std::get<RawCharacter>(*m->character(4));
    EXPECT_EQ(rc.tag.code, tag::DefineBinaryData);
    // The body still includes the two id bytes 4, 0, so it has 4 bytes rather than 2.
    EXPECT_EQ(rc.tag.body.size(), 4u);
}

TEST(PlaceObject, PlaceObject3ReadsFiltersAndKeepsBlendCacheAndClipActions) {
    t::BitWriter w;
    // The first byte announces clip actions, name, character and matrix; the second announces
    // filters, blend mode and cache flag. The fields then follow in the fixed order of the tag,
    // which differs from the order of the flag bits.
    w.u8(0x80 | 0x20 | 0x02 | 0x04).u8(0x01 | 0x02 | 0x04).u16(3).u16(12);
    w.matrix(1, 1, 0, 0, 40, 60).str("box");
    w.u8(2);                                     // two filters
    w.u8(1);                                     // blur
    for (int i = 0; i < 9; ++i) w.u8(0);
    w.u8(4).u8(2);                               // gradient glow with two colours
    // Two colours take 4 bytes plus a ratio byte each, and 19 fixed bytes follow. If the parser
    // took the wrong number of bytes for a filter, the blend mode after it would be read from the
    // wrong place.
    for (int i = 0; i < 2 * 5 + 19; ++i) w.u8(0);
    w.u8(3);                                     // blend mode: layer
    w.u8(1);                                     // cache as bitmap
    w.u16(0).u32(0).u32(0);                      // clip actions: reserved, all flags, end
    auto b = w.bytes();
    BitReader r(b.data(), b.size());
    PlaceObject po;
    ASSERT_TRUE(parsePlaceObject3(r, 8, po));
    EXPECT_EQ(po.depth, 3);
    EXPECT_EQ(po.characterId, 12);
    EXPECT_EQ(po.matrix->tx, 40);
    EXPECT_EQ(po.name, "box");
    ASSERT_TRUE(po.hasFilters);
    ASSERT_EQ(po.filters.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<flash::render::BlurFilter>(po.filters[0]));
    ASSERT_TRUE(std::holds_alternative<flash::render::GradientGlowFilter>(po.filters[1]));
    EXPECT_EQ(std::get<flash::render::GradientGlowFilter>(po.filters[1]).colors.size(), 2u);
    EXPECT_EQ(po.blendMode, 3);
    EXPECT_EQ(po.cacheAsBitmap, true);
    // The clip actions are kept as raw bytes: 2 reserved, 4 of flags and 4 for the end marker.
    EXPECT_EQ(po.clipActions.size(), 10u);
    EXPECT_FALSE(po.move);
}

TEST(PlaceObject, PlaceObject2CutShortKeepsTheFieldsBeforeTheCut) {
    t::BitWriter w;
    w.u8(0x02 | 0x10 | 0x20).u16(9).u16(77).u16(5).str("clip");
    auto b = w.bytes();
    // Removes the terminator and the letters "ip". The string then runs to the end of the data,
    // and the parse still counts as successful.
    b.resize(b.size() - 3);  // name cut
    BitReader r(b.data(), b.size());
    PlaceObject po;
    ASSERT_TRUE(parsePlaceObject2(r, 6, po));
    EXPECT_EQ(po.characterId, 77);
    EXPECT_EQ(po.ratio, 5);
    EXPECT_EQ(po.name, "cl");  // the unterminated rest
}

TEST(PlaceObject, PlaceObject1ReadsOptionalCxform) {
    t::BitWriter w;
    // Here the character id comes before the depth, the reverse of PlaceObject2. There is no flags
    // byte either, so the colour transform is announced by nothing but the bytes left after the
    // matrix.
    w.u16(4).u16(2).matrix().ub(0, 1).ub(1, 1).ub(10, 4).sb(128, 10).sb(256, 10).sb(0, 10);
    auto b = w.bytes();
    BitReader r(b.data(), b.size());
    PlaceObject po;
    ASSERT_TRUE(parsePlaceObject(r, po));
    EXPECT_EQ(po.characterId, 4);
    EXPECT_EQ(po.depth, 2);
    ASSERT_TRUE(po.colorTransform);
    EXPECT_EQ(po.colorTransform->rMult, 128);
}

TEST(Tags, SplitHonoursLongHeadersAndEnd) {
    auto b = t::tag(2, std::vector<uint8_t>(70, 1));
    // An empty body would normally get the short header; forcing the long one checks that a length
    // of 0 is accepted there too.
    auto s = t::tag(1, {}, true);
    b.insert(b.end(), s.begin(), s.end());
    auto e = t::endTag();
    b.insert(b.end(), e.begin(), e.end());
    b.push_back(0x55);  // after End: ignored
    auto spans = splitTags(b.data(), b.size());
    // The End tag is reported as a span of its own, and the byte behind it is not.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].length, 70u);
    EXPECT_EQ(spans[1].code, 1);
    EXPECT_EQ(spans[1].length, 0u);
    EXPECT_EQ(spans[2].code, 0);
}

}  // namespace
}  // namespace flash::swf
