// Prints frame times of the corpus movies that use filters, blend modes and bitmap caching,
// rendered full screen (1920x1080 by default) on one core: for each movie, the median, the
// 99th percentile and the slowest frame drawing, over a run of frames; wall-clock time and the
// process's processor time (std::clock, which on a busy machine says more than the wall clock).
//
//   bench_filter_movies [CORPUS_DIR] [--frames N] [--size WxH] [--only TEXT] [--starts N]
//
// --only keeps the movies whose name holds TEXT (for profiling one movie).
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
    std::string only;
    int starts = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--starts") && i + 1 < argc) starts = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else corpus = argv[i];
    }
    std::vector<fs::path> movies;
    for (const char* group : {"visual/filters", "visual/blend_modes", "visual/cache_as_bitmap", "visual/opaque_background",
                              "from_shumway/avm1/filters"}) {
        fs::path dir = fs::path(corpus) / group;
        if (!fs::exists(dir)) continue;
        if (fs::exists(dir / "test.swf")) movies.push_back(dir / "test.swf");
        for (const auto& e : fs::directory_iterator(dir))
            if (fs::exists(e.path() / "test.swf")) movies.push_back(e.path() / "test.swf");
    }
    std::sort(movies.begin(), movies.end());
    if (!only.empty())
        movies.erase(std::remove_if(movies.begin(), movies.end(),
                                    [&](const fs::path& p) {
                                        return fs::relative(p.parent_path(), corpus).generic_string().find(only) ==
                                               std::string::npos;
                                    }),
                     movies.end());
    if (movies.empty()) {
        std::fprintf(stderr, "no movies under %s\n", corpus.c_str());
        return 1;
    }
    std::printf("%dx%d, %d frames each, render ms per frame; first: the first frame's processor time, best of %d fresh starts\n",
                width, height, frames, starts);
    std::printf("%-44s %8s %8s %8s %8s %8s %8s\n", "movie", "p50", "p99", "max", "cpu p50", "cpu p99", "first");
    double worst = 0, worstCpu = 0, worstFirst = 0;
    for (const fs::path& p : movies) {
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string err;
        std::shared_ptr<const flash::swf::Movie> movie = flash::swf::parseMovie(bytes.data(), bytes.size(), err);
        if (!movie) continue;
        flash::render::PixelBuffer buffer(width, height);
        std::vector<double> ms, cpu, first;
        // The first frame draws every layer and runs every filter; later frames of a still
        // movie reuse the layers, so it is timed on its own over several fresh players.
        for (int run = 0; run < starts; ++run) {
            flash::display::Player player(movie);
            flash::display::ScriptRunner scripts(player, movie);
            flash::render::Renderer renderer;
            const int n = run == 0 ? frames : 1;
            for (int f = 1; f <= n; ++f) {
                if (f == 1) player.start();
                else player.advance();
                auto t0 = std::chrono::steady_clock::now();
                std::clock_t c0 = std::clock();
                player.render(renderer, buffer.view());
                double c = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
                double w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                if (f == 1) first.push_back(c);
                if (run == 0) cpu.push_back(c), ms.push_back(w);
            }
        }
        std::string name = fs::relative(p.parent_path(), corpus).generic_string();
        double p99 = flashscr::percentile(ms, 0.99), cpu99 = flashscr::percentile(cpu, 0.99);
        double best = *std::min_element(first.begin(), first.end());
        worst = std::max(worst, p99);
        worstCpu = std::max(worstCpu, cpu99);
        worstFirst = std::max(worstFirst, best);
        std::printf("%-44s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", name.c_str(), flashscr::percentile(ms, 0.5), p99,
                    *std::max_element(ms.begin(), ms.end()), flashscr::percentile(cpu, 0.5), cpu99, best);
    }
    std::printf("worst p99: %.2f ms wall, %.2f ms processor; worst first frame %.2f ms processor (goal: 16 ms)\n",
                worst, worstCpu, worstFirst);
    return 0;
}
