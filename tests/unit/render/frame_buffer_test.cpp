/*
 * Checks pixel storage from clearing to PNG export: colours go in straight, are held premultiplied
 * in packed pixels, and come out straight again. The PNG test decodes the encoder's output with
 * stb_image, so the encoder is not judged by its own code.
 */
#include <gtest/gtest.h>

#include <stb_image.h>

#include "render/frame_buffer.h"

namespace flash::render {
namespace {

TEST(FrameBuffer, ClearWritesThePremultipliedColourRespectingStride) {
    std::vector<Pixel> mem(10 * 4, 0xDEADBEEF);
    // Rows are 8 pixels wide but 10 apart, leaving two padding pixels after each; mem[8] and
    // mem[39] are the first and last of them.
    FrameBuffer fb{mem.data(), 8, 4, 10};
    clear(fb, {255, 0, 0, 128});
    EXPECT_EQ(fb.at(7, 3), packPixel(128, 128, 0, 0));
    EXPECT_EQ(mem[8], 0xDEADBEEFu);  // padding beyond the width is untouched
    EXPECT_EQ(mem[10 * 3 + 9], 0xDEADBEEFu);
}

TEST(FrameBuffer, PixelLayoutIsBgraInMemory) {
    PixelBuffer pb(1, 1);
    // Three different channel values expose any swap, and full alpha keeps premultiplying from
    // changing them.
    clear(pb.view(), {0x11, 0x22, 0x33, 0xFF});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pb.pixels().data());
    uint32_t probe = 1;
    if (*reinterpret_cast<uint8_t*>(&probe) == 1) {  // little-endian: B, G, R, A
        EXPECT_EQ(bytes[0], 0x33);
        EXPECT_EQ(bytes[1], 0x22);
        EXPECT_EQ(bytes[2], 0x11);
        EXPECT_EQ(bytes[3], 0xFF);
    }
}

TEST(FrameBuffer, PngHoldsStraightRgba) {
    PixelBuffer pb(3, 2);
    FrameBuffer fb = pb.view();
    fb.row(0)[0] = premultiply({255, 0, 0, 255});
    fb.row(0)[1] = premultiply({0, 255, 0, 128});
    fb.row(0)[2] = 0;
    fb.row(1)[0] = premultiply({10, 20, 30, 255});
    fb.row(1)[1] = premultiply({200, 100, 50, 64});
    fb.row(1)[2] = premultiply({255, 255, 255, 1});
    std::vector<uint8_t> png = encodePng(fb);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Compared with the stored pixel, not the original colour, because 8-bit
            // premultiplying loses precision: 200 at alpha 64 is stored as 50 and returns as 199.
            Rgba want = unpremultiply(fb.at(x, y));
            const unsigned char* p = px + (y * 3 + x) * 4;
            EXPECT_EQ(p[0], want.r);
            EXPECT_EQ(p[1], want.g);
            EXPECT_EQ(p[2], want.b);
            EXPECT_EQ(p[3], want.a);
        }
    EXPECT_EQ(px[4 + 1], 255);  // straight green at half alpha
    EXPECT_EQ(px[4 + 3], 128);
    stbi_image_free(px);
    EXPECT_EQ(encodePng(fb), png);  // deterministic
}

}  // namespace
}  // namespace flash::render
