// Loads a package whose movie is 512 MiB and prints the time and the peak memory of the load
// beside those of a plain file copy of the same package. The movie passes through memory once,
// so the load's peak should be the movie plus the info text plus a small constant.
//
//   package_bench.exe [MIB]     (default 512)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/exceptions.h"
#include "package_builder.h"
#include "screensaver/screensaver.h"

namespace {

// The peak working set in MiB: the most memory the process has held at once. (The peak of
// private bytes would do as well on Windows, but Wine does not keep that figure.)
double PeakNow() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.PeakWorkingSetSize / 1048576.0;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

// Writes image + movie + info + trailer without ever holding the movie: it goes out in chunks.
bool WritePackage(const std::string& path, std::int32_t movie_size) {
  fixtures::PackageParts parts;
  parts.image = std::string(64 * 1024, 'P');
  parts.movie = "";
  package::Trailer trailer = fixtures::TrailerFor(parts);
  trailer.movieSize = movie_size;
  const std::string whole = fixtures::Compose(parts, trailer);  // image + info + trailer
  const std::string head = whole.substr(0, parts.image.size());
  const std::string tail = whole.substr(parts.image.size());

  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(f, head.data(), static_cast<DWORD>(head.size()), &n, nullptr) != 0;
  std::vector<char> chunk(1 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
  for (std::int64_t left = movie_size; ok && left > 0;) {
    const DWORD m = static_cast<DWORD>(left < static_cast<std::int64_t>(chunk.size()) ? left : chunk.size());
    ok = WriteFile(f, chunk.data(), m, &n, nullptr) && n == m;
    left -= m;
  }
  ok = ok && WriteFile(f, tail.data(), static_cast<DWORD>(tail.size()), &n, nullptr);
  CloseHandle(f);
  return ok;
}

void PrintRow(const char* what, double seconds, double peak_before, double peak_after, double mib) {
  std::printf("%-18s %8.2f s %9.0f MiB/s %+14.1f MiB\n", what, seconds, mib / seconds, peak_after - peak_before);
}

}  // namespace

int main(int argc, char** argv) {
  const int mib = argc > 1 ? std::atoi(argv[1]) : 512;
  if (mib <= 0 || mib > 2000) {
    std::fprintf(stderr, "usage: package_bench [MIB]   (1 to 2000, default 512)\n");
    return 2;
  }
  const std::int32_t movie_size = mib * 1048576;
  screensaver::TScreensaver saver;
  const std::string temp = saver.GetTempDirectory();
  const std::string package = temp + "flashscr-bench-package.scr";
  const std::string copy = temp + "flashscr-bench-copy.scr";
  if (!WritePackage(package, movie_size)) {
    std::fprintf(stderr, "cannot write %s\n", package.c_str());
    return 1;
  }

  std::printf("package reader: a movie of %d MiB (%ld bytes)\n", mib, static_cast<long>(movie_size));
  std::printf("%-18s %10s %15s %18s\n", "", "time", "throughput", "peak memory");
  std::printf("%-18s %10s %15s %18s\n", "", "", "", "(over the step's start)");

  // The copy first: the peaks only grow, and the copy needs next to nothing.
  const double start = PeakNow();
  LARGE_INTEGER t0 = Now();
  const bool copied = CopyFileA(package.c_str(), copy.c_str(), FALSE) != 0;
  LARGE_INTEGER t1 = Now();
  const double after_copy = PeakNow();
  if (!copied) std::fprintf(stderr, "CopyFileA failed\n");
  PrintRow("plain file copy", Seconds(t0, t1), start, after_copy, mib);
  DeleteFileA(copy.c_str());

  int status = 0;
  t0 = Now();
  try {
    saver.LoadPackage(package);
  } catch (const forms::Exception& e) {
    std::fprintf(stderr, "LoadPackage failed: %s\n", e.Message().c_str());
    status = 1;
  }
  t1 = Now();
  const double after_load = PeakNow();
  PrintRow("LoadPackage", Seconds(t0, t1), after_copy, after_load, mib);
  saver.DeleteMovieFile();
  DeleteFileA(package.c_str());

  // Movie plus info text plus a small constant: a second copy of the movie would show as twice.
  const double grown = after_load - after_copy;
  const double bound = mib + 8.0;
  std::printf("load peak beyond the movie itself: %+.1f MiB (bound +8 MiB; a second copy would add %d MiB) -> %s\n",
              grown - mib, mib, grown <= bound ? "within the bound" : "OVER THE BOUND");
  return status;
}
