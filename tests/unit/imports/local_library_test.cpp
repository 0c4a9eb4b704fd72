// swfplay's local library access: which names it accepts and which files it reads.
#include "local_library.h"

#include <gtest/gtest.h>

#include "import_movies.h"

namespace flash::import_test {
namespace {

// Checks how a requested library name becomes either file bytes or a refusal. The name rule is
// tested through refuseLibraryName, where an empty result means accepted, and through
// LocalLibraries itself. The second test then asks for well-formed names against real entries in a
// temporary folder. A request that fails returns no value and sends one report to the callback.
TEST(LocalLibraries, NamesOtherThanBareSwfFileNamesAreRefused) {
    // The literal for the control character is split in two because a hex escape takes in every
    // hex digit after it, so the b would become part of \x01.
    const char* refused[] = {
        "", "../lib.swf", "sub/lib.swf", "sub\\lib.swf", "C:lib.swf", "/etc/lib.swf", ".lib.swf", "..swf", "a..b.swf",
        "lib.txt", "lib.swf.exe", "swf", ".swf", "lib.swf\n", "li\x01" "b.swf", "lib\x7F.swf", "http:x.swf",
    };
    TempFolder dir;
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(swfplay::refuseLibraryName(name).empty());
        std::vector<std::string> reports;
        swfplay::LocalLibraries libs{dir.path(), 64u << 20, [&](const std::string& l) { reports.push_back(l); }};
        EXPECT_FALSE(libs(name).has_value());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("refused"), std::string::npos);
        EXPECT_EQ(reports[0].find('\n'), std::string::npos);  // one line, whatever the name holds
    }
    for (const char* name : {"lib.swf", "LIB.SWF", "Dejagnu.swf", "a b.swf", "x.Swf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(swfplay::refuseLibraryName(name), "");
    }
}

TEST(LocalLibraries, ReadsOnlyRegularFilesWithinTheLimit) {
    TempFolder dir;
    dir.write("ten.swf", Bytes(10, 'x'));
    dir.write("eleven.swf", Bytes(11, 'x'));
    std::filesystem::create_directory(dir.path() / "folder.swf");
    // The link points at ten.swf, which is read under its own name, so the link itself is what
    // gets refused.
    std::filesystem::create_symlink(dir.path() / "ten.swf", dir.path() / "link.swf");
    struct Case {
        const char* name;
        bool read;
    } cases[] = {
        {"ten.swf", true}, {"TEN.swf", false} /* names are looked up as spelled */, {"eleven.swf", false},
        {"missing.swf", false}, {"folder.swf", false}, {"link.swf", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> reports;
        // The limit is inclusive: at 10, ten.swf is read and eleven.swf, one byte longer, is not.
        swfplay::LocalLibraries libs{dir.path(), 10, [&](const std::string& l) { reports.push_back(l); }};
        std::optional<Bytes> got = libs(k.name);
        EXPECT_EQ(got.has_value(), k.read);
        if (got) EXPECT_EQ(got->size(), 10u);
        EXPECT_EQ(reports.size(), k.read ? 0u : 1u);
    }
}

}  // namespace
}  // namespace flash::import_test
