/*
 * Checks the primitive reads that SWF parsing rests on, then the records built from them: matrix,
 * colour transform and rectangle. Input comes from literal byte arrays or from BitWriter, which
 * packs bits in the order the reader takes them. A BitReader carries its position and overrun
 * state from call to call, so the reads have to follow the layout of the bytes.
 */
#include "swf/bit_reader.h"

#include <gtest/gtest.h>

#include "swf/records.h"
#include "swf_builder.h"

namespace flash::swf {
namespace {

using test::BitWriter;

TEST(BitReader, ReadsMixedBitFieldsAndRealignsForBytes) {
    // The 3, 4 and 1 bit fields are 101, 1101 and 1, which fill the single byte 0xBB, so the u16
    // follows as EF BE without padding.
    auto b = BitWriter().ub(5, 3).sb(-3, 4).ub(1, 1).u16(0xBEEF).sb(-1, 32).bytes();
    BitReader r(b.data(), b.size());
    EXPECT_EQ(r.ub(3), 5u);
    EXPECT_EQ(r.sb(4), -3);
    EXPECT_TRUE(r.flag());
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.sb(32), -1);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(BitReader, ReadsPastTheEndYieldZeroAndMarkOverrun) {
    const uint8_t b[] = {0xFF, 0x01};
    BitReader r(b, sizeof b);
    // Two bytes cannot supply four: the result is 0 rather than a partial value, and later reads
    // stay at 0 or nullptr.
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0u);
    EXPECT_EQ(r.ub(12), 0u);
    EXPECT_EQ(r.bytes(1), nullptr);

    BitReader s(b, sizeof b);
    EXPECT_EQ(s.ub(12), 0xFF0u);
    EXPECT_TRUE(s.ok());
    s.ub(5);  // only 4 bits remain
    EXPECT_FALSE(s.ok());
}

TEST(BitReader, UnterminatedStringRunsToTheEndWithoutOverrun) {
    const uint8_t b[] = {'a', 'b', 0, 'c', 'd'};
    BitReader r(b, sizeof b);
    EXPECT_EQ(r.string(), "ab");
    EXPECT_EQ(r.string(), "cd");
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.string(), "");
}

TEST(BitReader, EncodedU32StopsAfterFiveBytes) {
    // Four bytes give 7 bits each and the fifth adds 0x0F << 28, which makes 32 set bits. The 0x7F
    // must be left for the next read.
    const uint8_t b[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x7F};
    BitReader r(b, sizeof b);
    EXPECT_EQ(r.encodedU32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.u8(), 0x7F);
}

TEST(Records, MatrixWithScaleRotateAndTranslate) {
    auto b = BitWriter().matrix(2.5, -0.5, 0.25, -1, 1234, -20).bytes();
    BitReader r(b.data(), b.size());
    Matrix m = readMatrix(r);
    EXPECT_TRUE(r.ok());
    EXPECT_DOUBLE_EQ(m.a, 2.5);
    EXPECT_DOUBLE_EQ(m.d, -0.5);
    EXPECT_DOUBLE_EQ(m.b, 0.25);
    EXPECT_DOUBLE_EQ(m.c, -1);
    EXPECT_EQ(m.tx, 1234);
    EXPECT_EQ(m.ty, -20);
}

TEST(Records, CxformWithAlphaAndWithout) {
    // add+mult, 9 bits: mult (128, 256, 0, 64) add (-10, 20, 255, -255)
    auto b = BitWriter().ub(1, 1).ub(1, 1).ub(10, 4)
                 .sb(128, 10).sb(256, 10).sb(0, 10).sb(64, 10)
                 .sb(-10, 10).sb(20, 10).sb(255, 10).sb(-255, 10).bytes();
    BitReader r(b.data(), b.size());
    ColorTransform cx = readCxformWithAlpha(r);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(cx.rMult, 128);
    EXPECT_EQ(cx.aMult, 64);
    EXPECT_EQ(cx.rAdd, -10);
    EXPECT_EQ(cx.aAdd, -255);

    // Without alpha the record holds three multipliers, so aMult is expected at its neutral 256.
    auto c = BitWriter().ub(0, 1).ub(1, 1).ub(10, 4).sb(128, 10).sb(256, 10).sb(0, 10).bytes();
    BitReader r2(c.data(), c.size());
    ColorTransform cx2 = readCxform(r2);
    EXPECT_TRUE(r2.ok());
    EXPECT_EQ(cx2.rMult, 128);
    EXPECT_EQ(cx2.bMult, 0);
    EXPECT_EQ(cx2.aMult, 256);
    EXPECT_EQ(cx2.rAdd, 0);
}

TEST(Records, RectWithNegativeCoordinates) {
    auto b = BitWriter().rect(-100, 2000, -1, 7).bytes();
    BitReader r(b.data(), b.size());
    Rect rc = readRect(r);
    EXPECT_EQ(rc, (Rect{-100, 2000, -1, 7}));
}

}  // namespace
}  // namespace flash::swf
