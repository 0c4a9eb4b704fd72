// Runs a corpus movie whose scripts live on the root timeline (DoAction tags only) with the
// stub host, and gives its trace log.
#pragma once

#include <string>

namespace avm1test {

struct CorpusResult {
    bool runnable = false;     // false when the movie needs the display layer
    std::string whyNot;        // the first tag that made it not runnable
    std::string trace;         // lines joined with '\n'
};

CorpusResult runRootTimelineMovie(const std::string& swfPath, int frames);
// num_frames / num_ticks of a test.toml (1 when absent).
int framesOfTestToml(const std::string& tomlPath);

}  // namespace avm1test
