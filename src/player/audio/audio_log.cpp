/*
 * Sends log lines to one replaceable sink, which is standard error until setLogSink changes it;
 * with an empty sink the lines are dropped.
 */
#include "audio/audio_log.h"

#include <cstdio>

namespace audio {
namespace {

void toStandardError(const std::string& line) { std::fprintf(stderr, "audio: %s\n", line.c_str()); }

LogSink& sink() {
  static LogSink s = toStandardError;
  return s;
}

}  // namespace

void setLogSink(LogSink s) { sink() = std::move(s); }

void resetLogSink() { sink() = toStandardError; }

void logLine(const std::string& line) {
  if (sink()) sink()(line);
}

}  // namespace audio
