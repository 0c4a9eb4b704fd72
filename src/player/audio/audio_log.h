// Where the audio engine reports what it skips (formats it cannot decode, damaged data).
// By default lines go to standard error; a host may send them elsewhere or drop them.
#pragma once

#include <functional>
#include <string>

namespace audio {

using LogSink = std::function<void(const std::string& line)>;

// Replaces the sink (an empty function drops the lines). Not thread-safe: set it at start-up.
void setLogSink(LogSink sink);
// Back to standard error.
void resetLogSink();
void logLine(const std::string& line);

}  // namespace audio
