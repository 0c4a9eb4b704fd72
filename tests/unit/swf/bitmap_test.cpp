/*
 * Feeds decodeBitmap hand-made bitmap definitions and checks the ARGB pixels it returns, or the
 * null pointer for data it refuses. JPEG and PNG input is encoded on the spot with
 * stb_image_write, while lossless input is a small header followed by a zlib stream. The JPEG
 * tests cut or rearrange the encoded stream to imitate the ways a SWF stores it. Pixels are
 * expected as 0xAARRGGBB with the colours already multiplied by alpha.
 */
#include "swf/bitmap.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "swf_builder.h"

namespace flash::swf {
namespace {

using test::BitWriter;

// Encodes one flat colour, so that a test can compare a single pixel. The writer delivers its
// output in pieces, which the callback appends to the vector passed as ctx.
std::vector<uint8_t> encodeJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
    }
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, w, h, 3, px.data(), 95);
    return out;
}

// Splits a JPEG at its first SOF marker: tables (SOI..before SOF, then EOI) and image (SOI, rest).
void splitJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& tables, std::vector<uint8_t>& image) {
    // Starts behind the two SOI bytes. A segment's big-endian length counts itself but not the two
    // marker bytes, hence the extra 2: a length of 0x0010 moves i by 18. The i + 4 bound keeps the
    // length bytes inside the buffer.
    size_t i = 2;
    while (i + 4 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)) i += 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
    tables.assign(jpeg.begin(), jpeg.begin() + i);
    tables.push_back(0xFF);
    tables.push_back(0xD9);
    image = {0xFF, 0xD8};
    image.insert(image.end(), jpeg.begin() + i, jpeg.end());
}

// Alpha is compared exactly because it does not pass through the JPEG coder; the colours get a
// tolerance because they do.
void expectNear(uint32_t px, uint8_t a, uint8_t r, uint8_t g, uint8_t b, int tol = 6) {
    EXPECT_EQ(px >> 24, a);
    EXPECT_NEAR(int((px >> 16) & 255), r, tol);
    EXPECT_NEAR(int((px >> 8) & 255), g, tol);
    EXPECT_NEAR(int(px & 255), b, tol);
}

TEST(Bitmap, DefineBitsJoinsTheMovieTablesWithTheImage) {
    auto jpeg = encodeJpeg(16, 8, 200, 40, 40);
    std::vector<uint8_t> tables, image;
    splitJpeg(jpeg, tables, image);
    BitmapDef def;
    def.format = BitmapFormat::Jpeg;
    // The image part lacks the segments before SOF, so it depends on the tables passed as the
    // second argument.
    def.data = image;
    auto bmp = decodeBitmap(def, tables);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 16);
    EXPECT_EQ(bmp->height, 8);
    expectNear(bmp->pixels[0], 255, 200, 40, 40);
}

TEST(Bitmap, Jpeg2WithErroneousHeaderAndEmbeddedTables) {
    auto jpeg = encodeJpeg(8, 8, 10, 100, 250);
    std::vector<uint8_t> tables, image;
    splitJpeg(jpeg, tables, image);
    BitmapDef def;
    def.format = BitmapFormat::Jpeg2;
    // A stray EOI and SOI come first, then the tables with their own SOI and EOI, then the image
    // with another SOI. The decoder has to get past these inner markers to reach the picture.
    def.data = {0xFF, 0xD9, 0xFF, 0xD8};
    def.data.insert(def.data.end(), tables.begin(), tables.end());
    def.data.insert(def.data.end(), image.begin(), image.end());
    auto bmp = decodeBitmap(def, {});
    ASSERT_TRUE(bmp);
    expectNear(bmp->pixels[9], 255, 10, 100, 250);
}

TEST(Bitmap, Jpeg3AlphaPlanePremultipliesTheColours) {
    auto jpeg = encodeJpeg(4, 4, 255, 255, 255);
    std::vector<uint8_t> alpha(16, 128);
    alpha[0] = 0;
    auto z = test::zlibCompress(alpha);
    BitmapDef def;
    def.format = BitmapFormat::Jpeg3;
    // The leading u32 is the JPEG's size and so tells where the zlib alpha plane begins. White
    // under alpha 128 becomes 255 * 128 / 255 = 128, and under alpha 0 the whole pixel becomes 0.
    def.data = BitWriter().u32(uint32_t(jpeg.size())).raw(jpeg).raw(z).bytes();
    auto bmp = decodeBitmap(def, {});
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixels[0], 0u);
    expectNear(bmp->pixels[1], 128, 128, 128, 128, 2);
}

TEST(Bitmap, Jpeg2HoldingAPng) {
    uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 128};
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba, 8, 2, 1, 4, &len);
    BitmapDef def;
    def.format = BitmapFormat::Jpeg2;
    def.data.assign(png, png + len);
    // The encoder allocated this buffer, so it is released with the matching macro, after def.data
    // has taken its copy.
    STBIW_FREE(png);
    auto bmp = decodeBitmap(def, {});
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(bmp->pixels[1], 0x80000080u);
}

TEST(Bitmap, LosslessColourMappedWithRowPadding) {
    // 3x2, palette of 2 RGB colours, rows padded to 4 bytes.
    std::vector<uint8_t> raw = {255, 0, 0, 0, 0, 255, 0, 1, 0, 0, 1, 1, 0, 0};
    BitmapDef def;
    def.format = BitmapFormat::Lossless;
    // The byte after the two sizes is the palette size minus one, so 1 announces two colours. In
    // raw, 6 palette bytes precede the rows 0,1,0 and 1,1,0, each with one padding byte.
    def.data = BitWriter().u8(3).u16(3).u16(2).u8(1).raw(test::zlibCompress(raw)).bytes();
    auto bmp = decodeBitmap(def, {});
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}));
}

TEST(Bitmap, Lossless2DirectArgbIsPremultipliedAlready) {
    std::vector<uint8_t> raw = {128, 100, 50, 200, 255, 1, 2, 3};  // second: channel > alpha is clamped
    raw[4] = 255;
    raw[0] = 128;
    raw[3] = 128;  // b > a: clamped
    BitmapDef def;
    def.format = BitmapFormat::Lossless2;
    // At this point raw starts 128, 100, 50, 128 and must come out as 0x80643280. A second
    // multiplication by alpha would turn the 100 into 50.
    def.data = BitWriter().u8(5).u16(2).u16(1).raw(test::zlibCompress(raw)).bytes();
    auto bmp = decodeBitmap(def, {});
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixels[0], 0x80643280u);
    EXPECT_EQ(bmp->pixels[1], 0xFF010203u);
}

TEST(Bitmap, Lossless15BitAndShortStream) {
    // Pixels are big-endian, unlike the sizes in the header: 0x7C00 has the five red bits set and
    // 0x03E0 the five green ones. A full 31 expands to 255. The four bytes cover the first of two
    // rows.
    std::vector<uint8_t> raw = {0x7C, 0x00, 0x03, 0xE0};  // red, green
    BitmapDef def;
    def.format = BitmapFormat::Lossless;
    def.data = BitWriter().u8(4).u16(2).u16(2).raw(test::zlibCompress(raw)).bytes();
    auto bmp = decodeBitmap(def, {});
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(bmp->pixels[1], 0xFF00FF00u);
    EXPECT_EQ(bmp->pixels[2], 0xFF000000u);  // missing row: opaque black
}

TEST(Bitmap, RefusesSizesTheDataCannotJustify) {
    std::vector<uint8_t> raw(16, 0);
    BitmapDef def;
    def.format = BitmapFormat::Lossless2;
    // 60000 x 60000 pixels of 4 bytes would need 14.4 GB, while the stream inflates to 16 bytes.
    def.data = BitWriter().u8(5).u16(60000).u16(60000).raw(test::zlibCompress(raw)).bytes();
    EXPECT_EQ(decodeBitmap(def, {}), nullptr);
    // Here the size is a harmless 1 x 1, so the refusal has to come from the format number 9.
    def.data = BitWriter().u8(9).u16(1).u16(1).raw(test::zlibCompress(raw)).bytes();
    EXPECT_EQ(decodeBitmap(def, {}), nullptr);
    def.format = BitmapFormat::Jpeg2;
    def.data = {0xFF, 0xD8, 0xFF};
    EXPECT_EQ(decodeBitmap(def, {}), nullptr);
}

TEST(Bitmap, HuffmanTableWithTooManySymbolsIsRefusedBeforeDecoding) {
    auto jpeg = encodeJpeg(8, 8, 1, 2, 3);
    // A DHT segment right after SOI whose counts add up to 16 * 17 = 272 symbols.
    std::vector<uint8_t> dht = {0xFF, 0xC4, 0x01, 0x23, 0x00};
    // The segment length 0x0123 is 291: 2 length bytes, 1 table byte, 16 counts and 272 symbols.
    // It is consistent, and an intact JPEG follows, which leaves the symbol total as the reason to
    // refuse; JPEG allows at most 256.
    for (int i = 0; i < 16; ++i) dht.push_back(17);
    dht.resize(dht.size() + 272, 0);
    BitmapDef def;
    def.format = BitmapFormat::Jpeg2;
    def.data = {0xFF, 0xD8};
    def.data.insert(def.data.end(), dht.begin(), dht.end());
    def.data.insert(def.data.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_EQ(decodeBitmap(def, {}), nullptr);
}

}  // namespace
}  // namespace flash::swf
