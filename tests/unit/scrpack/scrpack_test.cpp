/*
 * Exercises packing a player image and a movie into one output file, then listing and extracting
 * what was packed. Before a test runs, the fixture fills a private folder with a valid player, a
 * valid movie and a request that would succeed. A test then damages one input or changes one
 * request field, so a failure can be traced to that change. The result is judged by the output
 * bytes, the error text and the names left in the folder.
 */
#include "scrpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace scrpack {
namespace {
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Stores v little-endian, low byte first. The four bytes must already exist, because indexing
// neither grows the vector nor checks the range.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A minimal program image: DOS stub, PE header, one section of `section_size` bytes.
Bytes FakeImage(std::uint32_t section_size = 0x200) {
  Bytes b(0x200 + section_size, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // The field at 0x3C holds the offset of the PE header, which is why the signature goes to 0x80.
  Put32(b, 0x3C, 0x80);
  b[0x80] = 'P';
  b[0x81] = 'E';
  b[0x86] = 1;      // one section
  b[0x94] = 0xE0;   // optional header size
  // The optional header starts at 0x98: 0x80 plus the 4-byte signature and the 20-byte file
  // header.
  Put32(b, 0x98 + 60, 0x200);  // size of headers
  // The section table follows the optional header, here at 0x178.
  const std::size_t section = 0x98 + 0xE0;
  Put32(b, section + 16, section_size);
  // Raw data starts at 0x200 and is section_size long, so the image ends exactly at the end of the
  // file, with nothing appended.
  Put32(b, section + 20, 0x200);
  for (std::size_t i = 0x200; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

// The header's length field says 30, which matches the 8 header bytes plus the 22 added by the
// loop.
Bytes Movie() {
  Bytes m = {'F', 'W', 'S', 6, 30, 0, 0, 0};
  for (int i = 0; i < 22; ++i) m.push_back(static_cast<std::uint8_t>(i));
  return m;
}

class ScrpackTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps tests apart; clearing the folder first drops leftovers from an
    // interrupted run that had the same name.
    dir_ = fs::temp_directory_path() / ("scrpack-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("flashscr.scr", FakeImage());
    Write("movie.swf", Movie());
    request_.player_path = Path("flashscr.scr");
    request_.movie_path = Path("movie.swf");
    request_.output_path = Path("out.scr");
    request_.info = {"My Title", "Me", "http://example.org/", "me@example.org"};
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that cannot be opened reads as empty instead of failing here, so the caller's
  // comparison has to catch it.
  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so names are sorted to make listings comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A failed make leaves the folder as it was: no output and no temporary file.
  void ExpectFailsLeavingNothing(const std::string& message_part) {
    // Only names are compared. A test that cares about the contents of an existing file must check
    // them itself.
    const auto before = Files();
    try {
      Make(request_);
      // This failure is not fatal, so the folder is still compared afterwards.
      ADD_FAILURE() << "make succeeded";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(message_part), std::string::npos) << e.what();
    }
    EXPECT_EQ(Files(), before);
  }

  fs::path dir_;
  MakeRequest request_;
};

TEST_F(ScrpackTest, ComposesTheLayoutAndReadsItBack) {
  package::Guid guid;
  ASSERT_TRUE(package::ParseGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}", &guid));
  request_.guid = guid;
  EXPECT_EQ(Make(request_), guid);

  const Bytes player = FakeImage(), movie = Movie(), out = Read("out.scr");
  const std::string info = package::ComposeInfoText(request_.info);
  // The four parts lie back to back: 1024 bytes of player, 30 of movie, the info text, then the
  // trailer.
  ASSERT_EQ(out.size(), player.size() + movie.size() + info.size() + package::kTrailerSize);
  EXPECT_TRUE(std::equal(player.begin(), player.end(), out.begin()));
  EXPECT_TRUE(std::equal(movie.begin(), movie.end(), out.begin() + static_cast<long>(player.size())));
  // The trailer is located from the end of the file, so it must come last.
  const auto t = package::DecodeTrailer(&out[out.size() - package::kTrailerSize]);
  EXPECT_EQ(t.movieOffset, static_cast<std::int32_t>(player.size()));
  EXPECT_EQ(t.movieSize, static_cast<std::int32_t>(movie.size()));
  EXPECT_EQ(t.infoSize, static_cast<std::int32_t>(info.size()));
  EXPECT_EQ(t.guid, guid);

  std::ostringstream text;
  Info(Path("out.scr"), text);
  EXPECT_NE(text.str().find("guid:         {01234567-89AB-CDEF-0123-456789ABCDEF}\n"), std::string::npos);
  EXPECT_NE(text.str().find("title:        My Title\n"), std::string::npos);
  EXPECT_NE(text.str().find("email:        me@example.org\n"), std::string::npos);
  EXPECT_NE(text.str().find("reserved:     00000000 00000000 0000000000000000\n"), std::string::npos) << text.str();

  Extract(Path("out.scr"), Path("back.swf"));
  EXPECT_EQ(Read("back.swf"), movie);
  // The exact listing also shows that a successful make leaves no temporary file behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"back.swf", "flashscr.scr", "movie.swf", "out.scr"}));
}

TEST_F(ScrpackTest, NewGuidsAreRandomVersion4) {
  const package::Guid a = Make(request_);
  // The second call writes over the first output, so an existing file must not make it fail.
  const package::Guid b = Make(request_);
  EXPECT_FALSE(a == b);
  // The version sits in the high nibble of byte 7, not 6, because the third GUID field is stored
  // little-endian.
  EXPECT_EQ(a.bytes[7] & 0xF0, 0x40);
  EXPECT_EQ(a.bytes[8] & 0xC0, 0x80);
}

TEST_F(ScrpackTest, RefusesAMovieThatIsNotAnSwf) {
  Write("movie.swf", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
  ExpectFailsLeavingNothing("not an SWF movie");
  // The signature is right here, but three bytes are too short for the 8-byte header.
  Write("movie.swf", {'F', 'W', 'S'});
  ExpectFailsLeavingNothing("not an SWF movie");
}

TEST_F(ScrpackTest, AcceptsEachSwfSignature) {
  for (char first : {'F', 'C', 'Z'}) {
    Bytes m = Movie();
    // Only the first letter changes and the body stays uncompressed, so Make has to accept the
    // movie without unpacking it.
    m[0] = static_cast<std::uint8_t>(first);
    Write("movie.swf", m);
    EXPECT_NO_THROW(Make(request_)) << first;
  }
}

TEST_F(ScrpackTest, RefusesMissingFiles) {
  request_.movie_path = Path("nope.swf");
  ExpectFailsLeavingNothing("nope.swf");
  // The movie path is made valid again so that the second failure can only come from the player.
  request_.movie_path = Path("movie.swf");
  request_.player_path = Path("nope.scr");
  ExpectFailsLeavingNothing("nope.scr");
}

TEST_F(ScrpackTest, RefusesInfoFieldsThatBreakTheLines) {
  for (std::string* field : {&request_.info.title, &request_.info.author, &request_.info.homepage, &request_.info.email}) {
    // The explicit length keeps the NUL; built from the literal alone, the string would end after
    // "a".
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
      const std::string keep = *field;
      *field = bad;
      ExpectFailsLeavingNothing("CR, LF or NUL");
      *field = keep;
    }
  }
}

TEST_F(ScrpackTest, RefusesAPlayerThatAlreadyCarriesAPackage) {
  Make(request_);
  request_.player_path = Path("out.scr");
  request_.output_path = Path("again.scr");
  ExpectFailsLeavingNothing("already carries");
}

TEST_F(ScrpackTest, RefusesAPlayerThatIsNoProgramImage) {
  Write("flashscr.scr", Bytes(4096, 0x41));
  ExpectFailsLeavingNothing("not a Windows program image");
}

TEST_F(ScrpackTest, RefusesSizesPastTheLayoutsLimit) {
  // A sparse movie file just big enough that the info text's position passes 2^31 - 1.
  const auto player_size = FakeImage().size();
  // With a 1024-byte player the info text would start at 2147483648, one past the limit. Growing
  // the file keeps its valid header, so the signature check still passes.
  fs::resize_file(Path("movie.swf"), 2147483648ull - player_size);
  ExpectFailsLeavingNothing("2147483647");
}

TEST_F(ScrpackTest, AFailureLeavesAnEarlierOutputUntouched) {
  Write("out.scr", {1, 2, 3});
  Write("movie.swf", {'X', 'Y', 'Z', 0, 0, 0, 0, 0});
  ExpectFailsLeavingNothing("not an SWF");
  // The helper compares names only, so the old bytes are checked here.
  EXPECT_EQ(Read("out.scr"), (Bytes{1, 2, 3}));
}

TEST_F(ScrpackTest, InfoAndExtractReportDamagedPackages) {
  Make(request_);
  Bytes out = Read("out.scr");
  // The movie size field lies 32 bytes before the end. The value still fits a positive signed
  // 32-bit integer, so it is wrong only against the file's real size.
  Put32(out, out.size() - 32, 0x7FFFFFF0);  // movie size far past the end
  Write("bad.scr", out);
  std::ostringstream text;
  EXPECT_THROW(Info(Path("bad.scr"), text), Error);
  // Info prints the fields before it throws, so the damaged value can still be seen.
  EXPECT_NE(text.str().find("movie size:   2147483632"), std::string::npos);
  EXPECT_THROW(Extract(Path("bad.scr"), Path("m.swf")), Error);
  EXPECT_FALSE(fs::exists(Path("m.swf")));

  // Ten bytes cannot hold even the trailer's 16-byte GUID.
  Write("tiny.scr", Bytes(10, 0));
  EXPECT_THROW(Info(Path("tiny.scr"), text), Error);
  EXPECT_THROW(Extract(Path("tiny.scr"), Path("m.swf")), Error);
  EXPECT_FALSE(fs::exists(Path("m.swf")));
}

}  // namespace
}  // namespace scrpack
