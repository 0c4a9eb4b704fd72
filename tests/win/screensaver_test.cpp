// The package reader on the real file system of the Wine prefix: damaged packages, the movie
// file in the temporary folder, and the removal of that file.
#include "screensaver/screensaver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "forms/exceptions.h"
#include "package_builder.h"
#include "win_test_files.h"

namespace {

using fixtures::Compose;
using fixtures::PackageParts;
using fixtures::TrailerFor;
using screensaver::TScreensaver;
using wintest::FileExists;
using wintest::ReadWholeFile;

// Fields a load must leave alone keep these values, so each case shows exactly what changed.
const char kOld[] = "<before>";
// The sixteen bytes are all different and none is zero, so a cleared, partly written or reordered
// identifier cannot pass for this one.
const GUID kOldGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

TScreensaver FilledObject() {
  TScreensaver s;
  s.MovieFile = s.Title = s.Author = s.Homepage = s.Email = kOld;
  s.PackageGuid = kOldGuid;
  return s;
}

// The package form is compared in the memory layout of GUID, where the first three fields have
// their low byte first: kOldGuid starts with the bytes 04 03 02 01.
bool SameGuid(const GUID& a, const package::Guid& b) { return std::memcmp(&a, b.bytes.data(), 16) == 0; }
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, 16) == 0; }

// No separator is added because the folder's path already ends in a backslash.
std::string MoviePath() { return wintest::RealTempFolder() + "flash.swf"; }

// Loads `path` into `s`; the error's message, or "" when the load succeeded.
std::string LoadAndCatch(TScreensaver& s, const std::string& path) {
  // Only errors of the forms layer become text. An exception of another kind escapes and fails the
  // test.
  try {
    s.LoadPackage(path);
    return "";
  } catch (const forms::Exception& e) {
    return e.Message();
  }
}

class PackageFileTest : public testing::Test {
 protected:
  // The movie always goes to the same name in the temporary folder, so a file left by an earlier
  // run could be mistaken for the result of this test. For the same reason, tests using this
  // fixture disturb one another when run at the same time.
  void SetUp() override { wintest::RemoveFile(MoviePath()); }
  void TearDown() override { wintest::RemoveFile(MoviePath()); }
  std::string Write(const std::string& bytes, const char* name = "package.scr") {
    const std::string path = folder_.File(name);
    // An EXPECT, because the fatal ASSERT form returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(wintest::WriteWholeFile(path, bytes));
    return path;
  }
  wintest::ScratchFolder folder_{"flashscr-reader"};
};

// ---- damaged and unusual packages ------------------------------------------------------------

struct PackageCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters and
  // digits.
  const char* name;
  // A function, so that the package is composed when its case runs and not while the table is
  // being set up.
  std::function<std::string()> file;
  const char* error;  // "" when the load succeeds
  // Expected fields afterwards; kOld means unchanged.
  const char* title;
  const char* author;
  const char* homepage;
  const char* email;
  // False only in the cases where the file is too short to hold a trailer, from which the
  // identifier is read.
  bool guid_set;
  // When set, "flash.swf" exists with these bytes and MovieFile names it; otherwise no movie
  // file exists and MovieFile is unchanged.
  const char* movie;
};

// The text is a std::string and may contain a zero byte. The case "TextEndsAtNul" uses this: its
// text stops after "H", leaving three lines, so the missing index is 3.
std::string WithInfo(const std::string& info) {
  PackageParts p;
  p.info = info;
  return Compose(p);
}

// The trailer first describes the parts correctly, then `damage` alters it, and Compose writes the
// undamaged parts with that trailer. The outcome is thus due to the altered field alone.
std::string WithTrailer(std::function<void(package::Trailer&)> damage) {
  PackageParts p;
  package::Trailer t = TrailerFor(p);
  damage(t);
  return Compose(p, t);
}

// Has to equal the default movie of PackageParts, since the case "Composed" expects it. It
// contains no zero byte, so it can be compared and measured as a C string.
const char kMovie[] = "FWS\x06movie-bytes";

class DamagedPackage : public PackageFileTest, public testing::WithParamInterface<PackageCase> {};

TEST_P(DamagedPackage, GivesTheMessageAndTheStateOfItsCase) {
  const PackageCase& c = GetParam();
  const std::string path = Write(c.file());
  // Starting from marked fields shows both what the load set and what it left alone, even when it
  // fails halfway.
  TScreensaver s = FilledObject();
  EXPECT_EQ(LoadAndCatch(s, path), c.error);
  EXPECT_EQ(s.Title, c.title);
  EXPECT_EQ(s.Author, c.author);
  EXPECT_EQ(s.Homepage, c.homepage);
  EXPECT_EQ(s.Email, c.email);
  if (c.guid_set)
    EXPECT_TRUE(SameGuid(s.PackageGuid, PackageParts::DefaultGuid()));
  else
    EXPECT_TRUE(SameGuid(s.PackageGuid, kOldGuid));
  // A null pointer means no file, while an empty string means a file of zero bytes; the case
  // "MovieSizeZero" depends on the difference.
  if (c.movie) {
    EXPECT_EQ(s.MovieFile, MoviePath());
    ASSERT_TRUE(FileExists(MoviePath()));
    EXPECT_EQ(ReadWholeFile(MoviePath()), c.movie);
  } else {
    // A failed load must not leave the object naming a movie.
    EXPECT_EQ(s.MovieFile, kOld);
    EXPECT_FALSE(FileExists(MoviePath()));
  }
}

const std::string kLines7 = "T\r\nA\r\nH\r\nE\r\n\r\n\r\n\r\n";

// The expected states follow the order of a load: the identifier from the trailer, the movie and
// info bytes, the lines one by one, and last the movie file. A bad range therefore leaves the text
// fields alone, though the identifier is set. With two lines, title and author are set and index 2
// fails. With five, all four fields are set but index 5 fails, so no movie is written: six lines
// are required although only four reach a field.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPackage,
    testing::Values(
        PackageCase{"Composed", [] { return Compose(PackageParts{}); }, "", "Title", "Author",
                    "http://example.org/", "me@example.org", true, kMovie},
        PackageCase{"ExactlySixLines", [] { return WithInfo("T\r\nA\r\nH\r\nE\r\nr4\r\nr5\r\n"); }, "", "T", "A",
                    "H", "E", true, kMovie},
        PackageCase{"LaterLinesChangeNothing", [] { return WithInfo("T\r\nA\r\nH\r\nE\r\n\r\n\r\nx\r\ny\r\nz"); },
                    "", "T", "A", "H", "E", true, kMovie},
        PackageCase{"FiveLines", [] { return WithInfo("T\r\nA\r\nH\r\nE\r\nr4\r\n"); },
                    "List index out of bounds (5)", "T", "A", "H", "E", true, nullptr},
        PackageCase{"TwoLines", [] { return WithInfo("T\r\nA\r\n"); }, "List index out of bounds (2)", "T", "A",
                    kOld, kOld, true, nullptr},
        PackageCase{"InfoSizeZero", [] { return WithInfo(""); }, "List index out of bounds (0)", kOld, kOld, kOld,
                    kOld, true, nullptr},
        PackageCase{"EmptyHomepageAndEmail", [] { return WithInfo("T\r\nA\r\n\r\n\r\n\r\n\r\n"); }, "", "T", "A",
                    "", "", true, kMovie},
        PackageCase{"LfOnly", [] { return WithInfo("T\nA\nH\nE\n\n\n\n"); }, "", "T", "A", "H", "E", true, kMovie},
        PackageCase{"CrOnly", [] { return WithInfo("T\rA\rH\rE\r\r\r\r"); }, "", "T", "A", "H", "E", true, kMovie},
        PackageCase{"LastLineWithoutLineEnd", [] { return WithInfo("T\r\nA\r\nH\r\nE\r\n\r\nr5"); }, "", "T", "A",
                    "H", "E", true, kMovie},
        PackageCase{"TextEndsAtNul", [] { return WithInfo(std::string("T\r\nA\r\nH\0E\r\n\r\n\r\n\r\n", 17)); },
                    "List index out of bounds (3)", "T", "A", "H", kOld, true, nullptr},
        PackageCase{"SpacesAndByteOrderMarkKept", [] { return WithInfo("\xEF\xBB\xBF T \r\n A\r\nH \r\nE\r\n\r\n\r\n"); },
                    "", "\xEF\xBB\xBF T ", " A", "H ", "E", true, kMovie},
        PackageCase{"MovieSizeZero",
                    [] {
                      PackageParts p;
                      // A movie of no bytes is still a movie: the file is created empty and
                      // MovieFile names it.
                      p.movie = "";
                      return Compose(p);
                    },
                    "", "Title", "Author", "http://example.org/", "me@example.org", true, ""},
        PackageCase{"BytesBeforeTheTrailerIgnored",
                    [] {
                      PackageParts p;
                      // These bytes lie between the info text and the trailer. They do no harm
                      // because the trailer is found from the end of the file and the info text by
                      // its position and size.
                      p.between = "ignored bytes";
                      return Compose(p);
                    },
                    "", "Title", "Author", "http://example.org/", "me@example.org", true, kMovie},
        PackageCase{"MovieAwayFromTheImageEnd",
                    [] {
                      // The movie need not begin where the image ends: it lies at MovieOffset.
                      PackageParts p;
                      // The movie is placed inside the image part, and the movie part is emptied
                      // so that it is not written twice. The info text then follows the movie
                      // directly, as the reader expects.
                      p.image = std::string(100, 'P') + "GAP-GAP-" + kMovie;
                      p.movie = "";
                      package::Trailer t = TrailerFor(p);
                      // 100 filler bytes plus the 8 of "GAP-GAP-". With a movie of 15 bytes, the
                      // info text begins at 108 + 15 = 123.
                      t.movieOffset = 108;
                      t.movieSize = static_cast<std::int32_t>(std::strlen(kMovie));
                      t.infoSize = static_cast<std::int32_t>(p.info.size());
                      return Compose(p, t);
                    },
                    "", "Title", "Author", "http://example.org/", "me@example.org", true, kMovie},
        PackageCase{"MovieRangePastTheEnd", [] { return WithTrailer([](package::Trailer& t) { t.movieSize += 10000; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"MovieOffsetPastTheEnd", [] { return WithTrailer([](package::Trailer& t) { t.movieOffset = 1 << 30; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"InfoRangePastTheEnd", [] { return WithTrailer([](package::Trailer& t) { t.infoSize += 45; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"HugeInfoSize", [] { return WithTrailer([](package::Trailer& t) { t.infoSize = 0x7FFFFFFF; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"NegativeOffset", [] { return WithTrailer([](package::Trailer& t) { t.movieOffset = -1; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"NegativeMovieSize", [] { return WithTrailer([](package::Trailer& t) { t.movieSize = -5; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"NegativeInfoSize", [] { return WithTrailer([](package::Trailer& t) { t.infoSize = -1; }); },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"InfoPositionBeyondSigned32Bits",
                    [] {
                      return WithTrailer([](package::Trailer& t) {
                        // Each value alone is positive, but the info text would begin at their
                        // sum, 0xFFFFFFE0, which is -32 when kept in a signed 32-bit number. The
                        // load must still end in the ordinary read error.
                        t.movieOffset = 0x7FFFFFF0;
                        t.movieSize = 0x7FFFFFF0;
                      });
                    },
                    "Stream read error", kOld, kOld, kOld, kOld, true, nullptr},
        PackageCase{"FileOfTenBytes", [] { return std::string("0123456789"); }, "Stream read error", kOld, kOld, kOld,
                    kOld, false, nullptr},
        PackageCase{"EmptyFile", [] { return std::string(); }, "Stream read error", kOld, kOld, kOld, kOld, false,
                    nullptr},
        PackageCase{"NothingButATrailer",
                    [] {
                      PackageParts p;
                      // The trailer is whole, so the identifier is set and both empty ranges can
                      // be read. The load fails only on asking for the first line.
                      p.image = p.movie = p.info = "";
                      return Compose(p);
                    },
                    "List index out of bounds (0)", kOld, kOld, kOld, kOld, true, nullptr}),
    [](const testing::TestParamInfo<PackageCase>& info) { return std::string(info.param.name); });

TEST_F(PackageFileTest, MissingFileCannotBeOpenedAndChangesNothing) {
  const std::string path = folder_.File("no-such-package.scr");
  TScreensaver s = FilledObject();
  // The message repeats the path just as it was passed in.
  EXPECT_EQ(LoadAndCatch(s, path), "Cannot open file " + path);
  EXPECT_EQ(s.Title, kOld);
  EXPECT_EQ(s.MovieFile, kOld);
  EXPECT_TRUE(SameGuid(s.PackageGuid, kOldGuid));
}

TEST_F(PackageFileTest, AFolderCannotBeOpened) {
  TScreensaver s;
  const std::string path = folder_.Path() + "sub";
  // A folder exists under the name, yet opening it as a file fails, so it gives the same message
  // as a missing file.
  CreateDirectoryA(path.c_str(), nullptr);
  EXPECT_EQ(LoadAndCatch(s, path), "Cannot open file " + path);
}

TEST_F(PackageFileTest, PackageOpenElsewhereForWritingIsStillRead) {
  // Others may read and write the package file while the reader has it open.
  const std::string path = Write(Compose(PackageParts{}));
  // Sharing has to agree both ways. This handle lets others read and write, and the reader in turn
  // must allow writing, because this handle already has write access.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  TScreensaver s;
  EXPECT_EQ(LoadAndCatch(s, path), "");
  EXPECT_EQ(s.Title, "Title");
  CloseHandle(other);
}

TEST_F(PackageFileTest, ASecondLoadReplacesEveryFieldAndTheMovie) {
  PackageParts first;
  PackageParts second;
  // Shorter than the first movie, so a file that was overwritten without being truncated would
  // show the old tail.
  second.movie = "second";
  // The empty homepage and e-mail address check that an empty line overwrites the earlier value
  // instead of leaving it.
  second.info = package::ComposeInfoText({"T2", "A2", "", ""});
  package::ParseGuid("{00000000-0000-0000-0000-000000000001}", &second.guid);
  TScreensaver s;
  ASSERT_EQ(LoadAndCatch(s, Write(Compose(first), "one.scr")), "");
  ASSERT_EQ(LoadAndCatch(s, Write(Compose(second), "two.scr")), "");
  EXPECT_EQ(s.Title, "T2");
  EXPECT_EQ(s.Homepage, "");
  EXPECT_TRUE(SameGuid(s.PackageGuid, second.guid));
  EXPECT_EQ(ReadWholeFile(s.MovieFile), "second");
}

TEST(NewObject, IsEmptyWithAZeroGuid) {
  TScreensaver s;
  EXPECT_EQ(s.MovieFile, "");
  // The joined text is empty only if each of the four is.
  EXPECT_EQ(s.Title + s.Author + s.Homepage + s.Email, "");
  EXPECT_TRUE(SameGuid(s.PackageGuid, GUID{}));
}

// ---- the movie file ---------------------------------------------------------------------------

TEST_F(PackageFileTest, MovieFileIsTheTempFolderFollowedDirectlyByTheName) {
  TScreensaver s;
  ASSERT_EQ(LoadAndCatch(s, Write(Compose(PackageParts{}))), "");
  const std::string temp = wintest::RealTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_EQ(s.MovieFile, temp + "flash.swf");
  // Looks for two backslashes in a row, which a separator added after the folder's own would
  // produce.
  EXPECT_EQ(s.MovieFile.find("\\\\"), std::string::npos);
  EXPECT_EQ(s.GetTempDirectory(), temp);
}

TEST_F(PackageFileTest, AnExistingMovieFileIsReplacedWhateverItHeld) {
  // Much longer than the new movie, so bytes that survived the replacement would be seen.
  ASSERT_TRUE(wintest::WriteWholeFile(MoviePath(), std::string(5000, 'x')));
  TScreensaver s;
  ASSERT_EQ(LoadAndCatch(s, Write(Compose(PackageParts{}))), "");
  EXPECT_EQ(ReadWholeFile(MoviePath()), kMovie);
}

// The info fields are set, MovieFile is not, when the movie file cannot be created.
void ExpectCannotCreate(TScreensaver& s, const std::string& package, const std::string& movie_path) {
  EXPECT_EQ(LoadAndCatch(s, package), "Cannot create file " + movie_path);
  EXPECT_EQ(s.Title, "Title");
  EXPECT_EQ(s.Author, "Author");
  EXPECT_EQ(s.Homepage, "http://example.org/");
  EXPECT_EQ(s.Email, "me@example.org");
  EXPECT_TRUE(SameGuid(s.PackageGuid, PackageParts::DefaultGuid()));
  // MovieFile is what DeleteMovieFile goes by, so it must not name a file this load failed to
  // create.
  EXPECT_EQ(s.MovieFile, kOld);
}

TEST_F(PackageFileTest, MissingTempFolderCannotBeCreatedIn) {
  const std::string package = Write(Compose(PackageParts{}));
  const std::string missing = folder_.Path() + "missing\\";
  // Redirects the temporary folder until the end of the test body. TearDown runs after that and so
  // sees the real folder again.
  wintest::ScopedTempVariables temp(missing);
  TScreensaver s = FilledObject();
  // The path is returned although the folder does not exist. Only creating the movie file brings
  // that to light.
  ASSERT_EQ(s.GetTempDirectory(), missing);
  ExpectCannotCreate(s, package, missing + "flash.swf");
}

// Whether a file can be opened for writing, its read-only mark notwithstanding.
bool WritableDespiteTheMark(const std::string& path) {
  // OPEN_EXISTING neither creates nor truncates the file, so probing leaves its contents as they
  // were.
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

TEST_F(PackageFileTest, ReadOnlyMovieFileCannotBeReplaced) {
  const std::string package = Write(Compose(PackageParts{}));
  ASSERT_TRUE(wintest::WriteWholeFile(MoviePath(), "old"));
  ASSERT_TRUE(SetFileAttributesA(MoviePath().c_str(), FILE_ATTRIBUTE_READONLY));
  std::string movie = MoviePath();
  // A pointer, because the redirection is needed in one branch only but has to last until the load
  // further down.
  std::unique_ptr<wintest::ScopedTempVariables> temp;
  if (WritableDespiteTheMark(movie)) {
    // Wine keeps the mark as missing write permission, which a process running as root passes.
    // ctest then names a folder whose "flash.swf", holding "old", the system itself keeps from
    // being written (an immutable file), in FLASHSCR_READ_ONLY_MOVIE.
    char folder[MAX_PATH] = {};
    // Returns zero when the variable is not set, and then there is no file left to test with.
    if (!GetEnvironmentVariableA("FLASHSCR_READ_ONLY_MOVIE", folder, MAX_PATH))
      GTEST_SKIP() << "this file system lets a read-only file be written (running as root?)";
    movie = std::string(folder) + "flash.swf";
    if (WritableDespiteTheMark(movie)) GTEST_SKIP() << movie << " can be written";
    temp = std::make_unique<wintest::ScopedTempVariables>(folder);
  }
  TScreensaver s = FilledObject();
  ExpectCannotCreate(s, package, movie);
  // The refused attempt must not have emptied the file either.
  EXPECT_EQ(ReadWholeFile(movie), "old");
}

TEST_F(PackageFileTest, MovieFileOpenElsewhereWithoutSharingCannotBeReplaced) {
  const std::string package = Write(Compose(PackageParts{}));
  // A share mode of zero makes any other attempt to open the file fail while this handle exists.
  // It therefore stays open across the load and is closed before TearDown removes the file.
  HANDLE other = CreateFileA(MoviePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  TScreensaver s = FilledObject();
  ExpectCannotCreate(s, package, MoviePath());
  CloseHandle(other);
}

TEST_F(PackageFileTest, MovieFileIsHeldExclusivelyWhileWritten) {
  // Nobody may open the movie file while the reader writes it: a reader that opened it with
  // full sharing would block a writer that shares nothing, and the reverse holds too.
  const std::string package = Write(Compose(PackageParts{}));
  // This handle shares everything, so unlike in the previous test it is not the one that forbids
  // the second open. The load can fail only because the reader asks for no sharing while someone
  // already has read access.
  HANDLE reader = CreateFileA(MoviePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  TScreensaver s = FilledObject();
  ExpectCannotCreate(s, package, MoviePath());
  CloseHandle(reader);
}

TEST_F(PackageFileTest, AMovieFileThatFillsTheDiskIsAWriteErrorAndStaysPartlyWritten) {
  // ctest mounts a 64 KiB file system for this test and names it in FLASHSCR_TINY_DISK.
  char tiny[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("FLASHSCR_TINY_DISK", tiny, MAX_PATH)) GTEST_SKIP() << "no small disk named";
  ULARGE_INTEGER free_bytes{};
  // Guards against a variable that names an ordinary disk: more than 1 MiB free means it is not
  // the small file system the test needs.
  if (!GetDiskFreeSpaceExA(tiny, &free_bytes, nullptr, nullptr) || free_bytes.QuadPart > (1u << 20))
    GTEST_SKIP() << tiny << " is not a small file system (mounting not allowed?)";
  PackageParts p;
  // Four times the size of the 64 KiB disk, so the movie file can be created but not completed.
  p.movie = std::string(256 * 1024, 'm');
  const std::string package = Write(Compose(p));
  const std::string movie = std::string(tiny) + "flash.swf";
  // A file left by an earlier run would take up the space and could be mistaken for this load's
  // partial output.
  wintest::RemoveFile(movie);
  TScreensaver s = FilledObject();
  {
    wintest::ScopedTempVariables temp(tiny);
    EXPECT_EQ(LoadAndCatch(s, package), "Stream write error");
  }
  EXPECT_EQ(s.Title, "Title");
  EXPECT_EQ(s.Email, "me@example.org");
  EXPECT_TRUE(SameGuid(s.PackageGuid, PackageParts::DefaultGuid()));
  // The file exists by now, but the object names it only after it has been written completely.
  EXPECT_EQ(s.MovieFile, kOld);
  ASSERT_TRUE(FileExists(movie));
  const std::size_t written = ReadWholeFile(movie).size();
  EXPECT_GT(written, 0u);
  // Some bytes arrived, but not all of them: the reader leaves the partial file in place after the
  // error.
  EXPECT_LT(written, p.movie.size());
  // TearDown clears only the real temporary folder, so this file has to be removed here.
  wintest::RemoveFile(movie);
}

TEST_F(PackageFileTest, AMovieFileOnAFullDeviceIsAWriteError) {
  // ctest names a folder whose "flash.swf" leads to a device on which every write fails for
  // want of space, in FLASHSCR_FULL_DEVICE.
  char full[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("FLASHSCR_FULL_DEVICE", full, MAX_PATH)) GTEST_SKIP() << "no full device named";
  PackageParts p;
  p.movie = std::string(64 * 1024, 'm');
  const std::string package = Write(Compose(p));
  TScreensaver s = FilledObject();
  {
    wintest::ScopedTempVariables temp(full);
    // Opening the device succeeds and the first failure comes from writing, hence this message and
    // not "Cannot create file".
    EXPECT_EQ(LoadAndCatch(s, package), "Stream write error");
  }
  EXPECT_EQ(s.Title, "Title");
  EXPECT_EQ(s.Author, "Author");
  EXPECT_EQ(s.Homepage, "http://example.org/");
  EXPECT_EQ(s.Email, "me@example.org");
  EXPECT_TRUE(SameGuid(s.PackageGuid, PackageParts::DefaultGuid()));
  EXPECT_EQ(s.MovieFile, kOld);
}

// ---- the temporary folder's path --------------------------------------------------------------

TEST(TempDirectory, APathThatFillsTheBufferIsGivenWhole) {
  // 254 characters and the terminating zero fill the 255-character buffer exactly.
  const std::string path = "C:\\" + std::string(250, 'd') + "\\";
  // Three characters for the drive, 250 for the name and one for the closing backslash.
  ASSERT_EQ(path.size(), 254u);
  wintest::ScopedTempVariables temp(path);
  EXPECT_EQ(TScreensaver().GetTempDirectory(), path);
}

TEST_F(PackageFileTest, APathTooLongForTheBufferFailsTheLoadWithoutWritingAnything) {
  const std::string package = Write(Compose(PackageParts{}));
  const std::string path = "C:\\" + std::string(251, 'd') + "\\";
  // One character more than in the test above: with the terminating zero it needs 256 places, one
  // too many.
  ASSERT_EQ(path.size(), 255u);
  wintest::ScopedTempVariables temp(path);
  TScreensaver s = FilledObject();
  // The result is empty, not a shortened path, which could name some other folder.
  EXPECT_EQ(s.GetTempDirectory(), "");
  // The bare name must never land in the current folder.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  const std::string stray = std::string(current) + "\\flash.swf";
  // Checked beforehand, because a file that was already there would make the last check
  // meaningless.
  ASSERT_FALSE(FileExists(stray));
  // With an empty folder the name is just "flash.swf", which would be relative to the current
  // folder. The load has to refuse it, though the info fields have been set by then.
  EXPECT_EQ(LoadAndCatch(s, package), "Cannot create file flash.swf");
  EXPECT_EQ(s.Title, "Title");
  EXPECT_EQ(s.MovieFile, kOld);
  EXPECT_FALSE(FileExists(stray));
}

// ---- DeleteMovieFile --------------------------------------------------------------------------

TEST_F(PackageFileTest, DeleteMovieFileRemovesTheExtractedMovie) {
  TScreensaver s;
  ASSERT_EQ(LoadAndCatch(s, Write(Compose(PackageParts{}))), "");
  ASSERT_TRUE(FileExists(s.MovieFile));
  s.DeleteMovieFile();
  EXPECT_FALSE(FileExists(MoviePath()));
  s.DeleteMovieFile();  // the file is gone: nothing happens, nothing is reported
  // Deleting does not clear the field, so a second call tries the same path again.
  EXPECT_EQ(s.MovieFile, MoviePath());
}

TEST_F(PackageFileTest, DeleteMovieFileOnANewObjectTouchesNothing) {
  // Stands exactly where a load would put its movie. A new object has an empty MovieFile, so
  // deletion has to go by that field and not by the usual path.
  ASSERT_TRUE(wintest::WriteWholeFile(MoviePath(), "someone else's"));
  TScreensaver s;
  s.DeleteMovieFile();
  EXPECT_TRUE(FileExists(MoviePath()));
}

TEST_F(PackageFileTest, DeleteMovieFileLeavesAFolderOfThatName) {
  TScreensaver s;
  // The field is public and set directly here, so no load is needed to point it at a folder.
  s.MovieFile = folder_.Path() + "flash.swf";
  ASSERT_TRUE(CreateDirectoryA(s.MovieFile.c_str(), nullptr));
  s.DeleteMovieFile();
  EXPECT_TRUE(wintest::FolderExists(s.MovieFile));
}

TEST_F(PackageFileTest, DeleteMovieFileLeavesAFileThatCannotBeDeletedSilently) {
  TScreensaver s;
  ASSERT_EQ(LoadAndCatch(s, Write(Compose(PackageParts{}))), "");
  // Sharing for reading but not for deletion makes the removal fail while this handle is open.
  HANDLE holder = CreateFileA(MoviePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // An exception here would fail the test, so getting past this line is the check for silence.
  s.DeleteMovieFile();
  EXPECT_TRUE(FileExists(MoviePath()));
  CloseHandle(holder);
}

TEST_F(PackageFileTest, DestroyingTheObjectLeavesTheMovieFile) {
  {
    // The inner block ends the object's life before the file is looked for. Removing the movie
    // takes an explicit call to DeleteMovieFile.
    TScreensaver s;
    ASSERT_EQ(LoadAndCatch(s, Write(Compose(PackageParts{}))), "");
  }
  EXPECT_TRUE(FileExists(MoviePath()));
}

// ---- memory -----------------------------------------------------------------------------------

TEST_F(PackageFileTest, AMovieInTheFileTooBigToHoldRunsOutOfMemory) {
  // A sparse file of almost 2 GiB whose movie range is genuinely inside it. Only a process
  // that cannot hold that much at once shows the failure; elsewhere there is nothing to test.
  const std::int32_t movie_size = 0x7FFFFFF0;
  // Tries an allocation of the movie's size, 2,147,483,632 bytes, and frees it at once. If it
  // succeeds, the load would have the memory too and the expected error would not come.
  if (void* probe = std::malloc(static_cast<std::size_t>(movie_size))) {
    std::free(probe);
    GTEST_SKIP() << "this process can hold the whole movie";
  }
  const std::string path = folder_.File("huge.scr");
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  PackageParts p;
  p.image = "";
  p.movie = "";
  // Six empty lines are as many as a load needs, so the text gives no other reason to fail.
  p.info = "\r\n\r\n\r\n\r\n\r\n\r\n";
  package::Trailer t = TrailerFor(p);
  // The movie range covers the file from its start, which puts the info text at 0x7FFFFFF0, where
  // the tail is written below.
  t.movieOffset = 0;
  t.movieSize = movie_size;
  // With image and movie empty, this is only the info text and the trailer.
  const std::string tail = Compose(p, t);
  LONG high = 0;
  // Moving beyond the end and then writing extends the file without the test having to write the
  // bytes before that position.
  SetFilePointer(f, movie_size, &high, FILE_BEGIN);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(f, tail.data(), static_cast<DWORD>(tail.size()), &n, nullptr));
  CloseHandle(f);
  TScreensaver s = FilledObject();
  EXPECT_EQ(LoadAndCatch(s, path), "Out of memory while expanding memory stream");
  EXPECT_TRUE(SameGuid(s.PackageGuid, PackageParts::DefaultGuid()));
  // The identifier is already set but the title is not: memory runs out while the movie is being
  // read, before any line is used.
  EXPECT_EQ(s.Title, kOld);
  EXPECT_EQ(s.MovieFile, kOld);
  EXPECT_FALSE(FileExists(MoviePath()));
}

TEST(ReaderErrors, AreTheFormsLayersStreamAndListErrors) {
  // The application's default error report shows them with the full-stop rule.
  TScreensaver s;
  try {
    s.LoadPackage("C:\\no\\such\\file.scr");
    // Reached only if the load threw nothing, which would otherwise pass unnoticed.
    FAIL();
  } catch (const forms::EFOpenError& e) {
    // The message itself has no full stop; WithFullStop adds the one at the end.
    EXPECT_EQ(forms::WithFullStop(e.Message()), "Cannot open file C:\\no\\such\\file.scr.");
  }
}

}  // namespace
