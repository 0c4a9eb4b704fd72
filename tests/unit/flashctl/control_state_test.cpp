/*
 * Builds a control's saved property block byte by byte and checks that ReadControlState decodes
 * it, stops exactly at its end and refuses damaged copies. Block writes the little-endian fields,
 * PlayerBlock puts them in the order the reader expects, and Read hands the bytes over through a
 * callback that counts them. The other tests turn property texts into numbers and those into
 * drawing qualities.
 */
#include "flashctl/control_state.h"
#include "flashctl/movie_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace flashctl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The constructor writes a 16-byte header; each value after it is a 16-bit type followed by its
// data. The methods return the block, so chained calls read in byte order.
class Block {
 public:
  Block() { bytes_ = {'g', 'U', 'f', 'U'}; U32(768); U32(11113); U32(5371); }
  Block& U16(unsigned v) { bytes_.push_back(v & 0xFF); bytes_.push_back((v >> 8) & 0xFF); return *this; }
  Block& U32(unsigned long v) { U16(v & 0xFFFF); return U16(v >> 16); }
  // The count is in bytes and includes the closing zero: "Window" gives (6 + 1) * 2 = 14, or 20
  // bytes with type and count. An empty text still takes 8.
  Block& Str(const char* s) {
    U16(8);
    U32((std::strlen(s) + 1) * 2);
    for (const char* p = s; *p; ++p) U16(static_cast<unsigned char>(*p));
    return U16(0);
  }
  Block& Bool(bool b) { U16(11); return U16(b ? 0xFFFF : 0); }
  Bytes bytes_;
};

Block PlayerBlock(const char* scale = "ShowAll", bool loop = true) {
  Block b;
  b.Str("").Str("").Str("").Str("Window").Bool(true).Bool(loop).Str("High").Str("").Bool(true).Str("").Str("always")
      .Str(scale).Bool(false).Bool(false).Str("").Str("");
  return b;
}

// Reads from `bytes`, counting what was taken; never past the end.
bool Read(const Bytes& bytes, ControlState* state, std::size_t* taken) {
  std::size_t pos = 0;
  const bool ok = ReadControlState(
      [&](void* out, std::size_t n) {
        // pos never passes the size, so the subtraction cannot wrap, while pos + n could for a
        // huge n. A refused read takes nothing.
        if (n > bytes.size() - pos) return false;
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return true;
      },
      state);
  *taken = pos;
  return ok;
}

TEST(ControlState, ReadsThePlayersBlockExactly) {
  Bytes bytes = PlayerBlock().bytes_;
  ASSERT_EQ(bytes.size(), 170u);
  bytes.push_back(0x99);  // whatever follows the block is not taken
  ControlState s;
  std::size_t taken = 0;
  ASSERT_TRUE(Read(bytes, &s, &taken));
  EXPECT_EQ(taken, 170u);
  EXPECT_EQ(s.extent_cx, 11113);
  EXPECT_EQ(s.extent_cy, 5371);
  EXPECT_EQ(s.wmode, "Window");
  EXPECT_TRUE(s.play);
  EXPECT_TRUE(s.loop);
  EXPECT_EQ(s.quality, "High");
  EXPECT_TRUE(s.menu);
  EXPECT_EQ(s.allow_script_access, "always");
  EXPECT_EQ(s.scale, "ShowAll");
  EXPECT_FALSE(s.device_font);
  EXPECT_TRUE(s.movie.empty());
}

TEST(ControlState, RefusesMalformedBlocksWithoutReadingPastThem) {
  // The patches below rely on this layout: the first text has its type at 16, count at 18 and
  // closing zero at 22; "Window" has its characters at 46..57 and its zero at 58. Changing
  // PlayerBlock can move them.
  const Bytes good = PlayerBlock().bytes_;
  std::vector<Bytes> bad;
  Bytes b = good; b[0] = 'x'; bad.push_back(b);                     // signature
  for (std::size_t cut : {0, 3, 15, 20, 61, 169}) bad.push_back(Bytes(good.begin(), good.begin() + cut));  // truncated
  b = good; b[16] = 9; bad.push_back(b);                             // unknown type
  b = good; b[18] = 3; bad.push_back(b);                             // odd byte count
  b = good; b[18] = 0; bad.push_back(b);                             // count 0, no room for the zero
  b = good; b[18] = 0; b[20] = 0x10; bad.push_back(b);               // a count of 1 MiB
  b = good; b[46] = 0; bad.push_back(b);                             // zero inside "Window"
  b = good; b[58] = 'x'; bad.push_back(b);                           // no terminating zero
  for (const Bytes& block : bad) {
    ControlState s;
    // The cuts at 61 and 169 fail after "Window" is complete, so this also catches a reader that
    // fills the state as it goes.
    s.wmode = "untouched";
    std::size_t taken = 0;
    EXPECT_FALSE(Read(block, &s, &taken)) << block.size();
    EXPECT_LE(taken, block.size());
    EXPECT_EQ(s.wmode, "untouched");
  }
}

// Names match in either letter case, and -1 marks a text that cannot be read.
TEST(ControlState, TextsToNumbers) {
  EXPECT_EQ(ScaleModeFromText("ShowAll"), 0);
  EXPECT_EQ(ScaleModeFromText("noborder"), 1);
  EXPECT_EQ(ScaleModeFromText("EXACTFIT"), 2);
  EXPECT_EQ(ScaleModeFromText("NoScale"), 3);
  EXPECT_EQ(ScaleModeFromText("zoom"), -1);
  EXPECT_EQ(QualityFromText("High"), 1);
  EXPECT_EQ(QualityFromText("best"), 5);
  EXPECT_EQ(ColorFromText("#FF8000"), 0xFF8000);
  EXPECT_EQ(ColorFromText("00ff00"), 0x00FF00);
  EXPECT_EQ(ColorFromText(""), -1);
  EXPECT_EQ(ColorFromText("#12345"), -1);
  EXPECT_EQ(ColorFromText("#GG0000"), -1);
}

TEST(ControlState, QualityNumbersToDrawingQualities) {
  // The Quality property's numbers; the Auto ones start at their own level.
  const std::pair<int, DrawQuality> table[] = {
      {0, DrawQuality::kLow},    {1, DrawQuality::kHigh},   {2, DrawQuality::kLow}, {3, DrawQuality::kHigh},
      {4, DrawQuality::kMedium}, {5, DrawQuality::kBest},   {-1, DrawQuality::kHigh}, {6, DrawQuality::kHigh}};
  // Numbers outside 0..5, here -1 and 6, fall back to high.
  for (const auto& [number, quality] : table) EXPECT_EQ(DrawQualityOf(number), quality) << number;
  // Every name of the persisted block reaches the same level as its number.
  EXPECT_EQ(DrawQualityOf(QualityFromText("low")), DrawQuality::kLow);
  EXPECT_EQ(DrawQualityOf(QualityFromText("Medium")), DrawQuality::kMedium);
  EXPECT_EQ(DrawQualityOf(QualityFromText("AutoHigh")), DrawQuality::kHigh);
  EXPECT_EQ(DrawQualityOf(QualityFromText("BEST")), DrawQuality::kBest);
}

}  // namespace
}  // namespace flashctl
