// The corpus movies that script only the root timeline, run with the stub host: their traces
// must match the reference player's. The list holds the movies known to match; a movie that
// stops matching is a regression. (The corpus lives outside the repository, in ../shared.)
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "corpus_runner.h"

namespace fs = std::filesystem;

namespace {

const char* const kMatching[] = {
#include "corpus_matching.inc"
};

std::string readTrace(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string out;
    for (char c : s) if (c != '\r') out += c;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

TEST(Corpus, RootTimelineTracesMatchTheReferencePlayer) {
    fs::path corpus(AVM1_CORPUS_DIR);
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int checked = 0;
    for (const char* name : kMatching) {
        fs::path dir = corpus / name;
        if (!fs::exists(dir / "test.swf")) continue;
        int frames = avm1test::framesOfTestToml((dir / "test.toml").string());
        auto r = avm1test::runRootTimelineMovie((dir / "test.swf").string(), frames);
        ASSERT_TRUE(r.runnable) << name << ": " << r.whyNot;
        std::string got = r.trace;
        while (!got.empty() && got.back() == '\n') got.pop_back();
        EXPECT_EQ(got, readTrace(dir / "output.txt")) << name;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
