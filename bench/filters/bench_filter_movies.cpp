// Prints frame times of the corpus movies that use filters, blend modes and bitmap caching,
// rendered full screen (1920x1080 by default) on one core: for each movie, the median, the
// 99th percentile and the slowest frame drawing, over a run of frames; wall-clock time and the
// process's processor time (std::clock, which on a busy machine says more than the wall clock).
//
//   bench_filter_movies [CORPUS_DIR] [--frames N] [--size WxH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/player.h"
#include "display/script_runner.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"
#include "swf/movie.h"
#include "percentile.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::string corpus = FLASHSCR_CORPUS_DIR;
    int frames = 120, width = 1920, height = 1080;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else corpus = argv[i];
    }
    std::vector<fs::path> movies;
    for (const char* group : {"visual/filters", "visual/blend_modes", "visual/cache_as_bitmap", "visual/opaque_background"}) {
        fs::path dir = fs::path(corpus) / group;
        if (!fs::exists(dir)) continue;
        if (fs::exists(dir / "test.swf")) movies.push_back(dir / "test.swf");
        for (const auto& e : fs::directory_iterator(dir))
            if (fs::exists(e.path() / "test.swf")) movies.push_back(e.path() / "test.swf");
    }
    std::sort(movies.begin(), movies.end());
    if (movies.empty()) {
        std::fprintf(stderr, "no movies under %s\n", corpus.c_str());
        return 1;
    }
    std::printf("%dx%d, %d frames each, render ms per frame\n", width, height, frames);
    std::printf("%-44s %8s %8s %8s %8s %8s\n", "movie", "p50", "p99", "max", "cpu p50", "cpu p99");
    double worst = 0, worstCpu = 0;
    for (const fs::path& p : movies) {
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string err;
        std::shared_ptr<const flash::swf::Movie> movie = flash::swf::parseMovie(bytes.data(), bytes.size(), err);
        if (!movie) continue;
        flash::display::Player player(movie);
        flash::display::ScriptRunner scripts(player, movie);
        flash::render::Renderer renderer;
        flash::render::PixelBuffer buffer(width, height);
        std::vector<double> ms, cpu;
        for (int f = 1; f <= frames; ++f) {
            if (f == 1) player.start();
            else player.advance();
            auto t0 = std::chrono::steady_clock::now();
            std::clock_t c0 = std::clock();
            player.render(renderer, buffer.view());
            cpu.push_back(1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::string name = fs::relative(p.parent_path(), corpus).generic_string();
        double p99 = flashscr::percentile(ms, 0.99), cpu99 = flashscr::percentile(cpu, 0.99);
        worst = std::max(worst, p99);
        worstCpu = std::max(worstCpu, cpu99);
        std::printf("%-44s %8.2f %8.2f %8.2f %8.2f %8.2f\n", name.c_str(), flashscr::percentile(ms, 0.5), p99,
                    *std::max_element(ms.begin(), ms.end()), flashscr::percentile(cpu, 0.5), cpu99);
    }
    std::printf("worst p99: %.2f ms wall, %.2f ms processor (goal: 16 ms)\n", worst, worstCpu);
    return 0;
}
