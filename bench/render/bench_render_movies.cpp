// Prints the frame drawing times of every corpus movie at full screen (1920x1080 by default),
// on one core: each movie runs for the frames its test.toml asks for (at least --min-frames,
// at most --max-frames), and the movies whose 99th-percentile frame exceeds the limit are
// listed with their median, 99th percentile and slowest frame; the last lines count them and
// name the slowest. Wall-clock and processor time (std::clock) are both given: on a busy
// machine the processor time says more.
//
//   bench_render_movies [CORPUS_DIR] [--size WxH] [--limit MS] [--min-frames N] [--max-frames N]
//                       [--only SUBSTRING] [--all]
// --all prints every movie, not only the slow ones; --detail adds each printed movie's frame
// times in order (where the slow frames are).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "display/player.h"
#include "display/script_runner.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"
#include "swf/movie.h"
#include "percentile.h"

namespace fs = std::filesystem;

namespace {


// num_frames (or num_ticks) from a test.toml, 0 when absent.
int framesOf(const fs::path& toml) {
    std::ifstream in(toml);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* key : {"num_frames", "num_ticks"}) {
            if (line.rfind(key, 0) != 0) continue;
            size_t eq = line.find('=');
            if (eq != std::string::npos) return std::atoi(line.c_str() + eq + 1);
        }
    }
    return 0;
}

struct Result {
    std::string name;
    int frames;
    double p50, p99, max, cpu50, cpu99;
};

}  // namespace

int main(int argc, char** argv) {
    std::string corpus = FLASHSCR_CORPUS_DIR, only;
    int width = 1920, height = 1080, minFrames = 1, maxFrames = 300;
    double limit = 8;
    bool all = false, detail = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc) limit = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--min-frames") && i + 1 < argc) minFrames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--max-frames") && i + 1 < argc) maxFrames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else if (!std::strcmp(argv[i], "--all")) all = true;
        else if (!std::strcmp(argv[i], "--detail")) detail = true;
        else corpus = argv[i];
    }
    std::vector<fs::path> movies;
    if (fs::exists(corpus))
        for (const auto& e : fs::recursive_directory_iterator(corpus))
            if (e.path().filename() == "test.swf") movies.push_back(e.path());
    std::sort(movies.begin(), movies.end());
    if (movies.empty()) {
        std::fprintf(stderr, "no movies under %s\n", corpus.c_str());
        return 1;
    }
    std::printf("%dx%d, render ms per frame, movies above %.1f ms at p99%s\n", width, height, limit,
                all ? " (all listed)" : "");
    std::printf("%-56s %6s %8s %8s %8s %8s %8s\n", "movie", "frames", "p50", "p99", "max", "cpu p50", "cpu p99");
    flash::render::PixelBuffer buffer(width, height);
    std::vector<Result> slow;
    double total = 0;
    int count = 0;
    for (const fs::path& p : movies) {
        std::string name = fs::relative(p.parent_path(), corpus).generic_string();
        if (!only.empty() && name.find(only) == std::string::npos) continue;
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string err;
        std::shared_ptr<const flash::swf::Movie> movie = flash::swf::parseMovie(bytes.data(), bytes.size(), err);
        if (!movie) continue;
        const int frames = std::clamp(framesOf(p.parent_path() / "test.toml"), minFrames, maxFrames);
        flash::display::Player player(movie);
        flash::display::ScriptRunner scripts(player, movie);
        scripts.setClock(981152406000.0, 5 * 60 + 45);
        scripts.setViewport(width, height);
        flash::render::Renderer renderer;
        std::vector<double> ms, cpu;
        for (int f = 1; f <= frames; ++f) {
            if (f == 1) player.start();
            else player.advance();
            auto t0 = std::chrono::steady_clock::now();
            std::clock_t c0 = std::clock();
            player.render(renderer, buffer.view());
            cpu.push_back(1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            total += ms.back();
        }
        ++count;
        Result r{name, frames, flashscr::percentile(ms, 0.5), flashscr::percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                 flashscr::percentile(cpu, 0.5), flashscr::percentile(cpu, 0.99)};
        // Processor time decides: wall time on a shared machine includes other processes' turns.
        const bool over = std::min(r.p99, r.cpu99) > limit;
        if (over) slow.push_back(r);
        if (over || all) {
            std::printf("%-56s %6d %8.2f %8.2f %8.2f %8.2f %8.2f\n", name.c_str(), frames, r.p50, r.p99, r.max, r.cpu50,
                        r.cpu99);
            if (detail) {
                for (size_t f = 0; f < cpu.size(); ++f) std::printf("%s%.1f", f ? " " : "    cpu ms by frame: ", cpu[f]);
                std::printf("\n");
            }
        }
    }
    std::printf("%d movies, %.0f ms drawing in all; %zu above %.1f ms at p99\n", count, total, slow.size(), limit);
    // The slowest, by the processor-time 99th percentile.
    std::sort(slow.begin(), slow.end(), [](const Result& a, const Result& b) { return a.cpu99 > b.cpu99; });
    for (size_t i = 0; i < slow.size() && i < 5; ++i)
        std::printf("%s %s %.2f ms (p50 %.2f)", i ? "," : "slowest:", slow[i].name.c_str(), slow[i].cpu99, slow[i].cpu50);
    if (!slow.empty()) std::printf("\n");
    return 0;
}
