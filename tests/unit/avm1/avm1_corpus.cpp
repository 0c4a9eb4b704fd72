// Runs the corpus movies that only script the root timeline with the stub host and compares
// their traces with the reference player's. Prints one line per movie and a summary.
//   avm1_corpus [--verbose] CORPUS_DIR_OR_TEST_DIR...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus_runner.h"

namespace fs = std::filesystem;

static std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string out;
    for (char c : s) if (c != '\r') out += c;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int main(int argc, char** argv) {
    bool verbose = false;
    std::vector<fs::path> tests;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--verbose") { verbose = true; continue; }
        fs::path p(a);
        if (fs::exists(p / "test.swf")) { tests.push_back(p); continue; }
        // Movies driven by scripted input are not run (the scorer skips them too).
        if (!fs::is_directory(p)) continue;
        for (auto& e : fs::recursive_directory_iterator(p))
            if (e.is_regular_file() && e.path().filename() == "test.swf" && !fs::exists(e.path().parent_path() / "input.json"))
                tests.push_back(e.path().parent_path());
    }
    std::sort(tests.begin(), tests.end());
    int runnable = 0, pass = 0;
    for (auto& t : tests) {
        int frames = avm1test::framesOfTestToml((t / "test.toml").string());
        auto r = avm1test::runRootTimelineMovie((t / "test.swf").string(), frames);
        if (!r.runnable) {
            if (verbose) std::printf("SKIP %s (%s)\n", t.string().c_str(), r.whyNot.c_str());
            continue;
        }
        ++runnable;
        std::string expected = readFile(t / "output.txt");
        std::string got = r.trace;
        while (!got.empty() && got.back() == '\n') got.pop_back();
        bool ok = expected == got;
        pass += ok;
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", t.string().c_str());
        if (!ok && verbose) {
            std::printf("--- expected\n%s\n--- got\n%s\n---\n", expected.c_str(), got.c_str());
        }
    }
    std::printf("root-timeline movies: %d, traces matching: %d\n", runnable, pass);
    return 0;
}
