// swfplay: the headless player. Runs a movie for N frames on a virtual clock and writes what
// it produced: stage snapshots (PNG), the trace log, the mixed audio (WAV) and timing figures.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/frame_clock.h"
#include "audio/mixer.h"
#include "audio/wav_writer.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "platform/fonts/device_fonts.h"
#include "render/frame_buffer.h"
#include "render/renderer.h"
#include "sound/movie_sound.h"
#include "swf/library_import.h"
#include "swf/movie.h"
#include "local_library.h"
#include "percentile.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

namespace {

// parseArgs fills this once and main only reads it. An empty string or a zero size means the
// option was not given, so main skips that output or works out the size itself.
struct Options {
    std::string movie;
    int frames = 1;
    std::string trace;
    // A multimap, so one frame may be written to several files. Its ordering by frame also lets
    // main find the last frame asked for.
    std::multimap<int, std::string> snapshots;  // frame -> PNG path
    int width = 0, height = 0;
    std::string audio;
    bool stats = false;
    // The drawing quality the movie starts with, as the control's Quality property gives it;
    // its scripts may change it.
    flash::display::Player::Quality quality = flash::display::Player::Quality::High;
    // ImportAssets may read a library named by a bare .swf file name from the movie's folder.
    bool allowLocalImports = false;
    std::string deviceFont;  // a font file that stands for every device font
};

const char kUsage[] =
    "usage: swfplay MOVIE.swf [--frames N] [--trace FILE] [--snapshot F=FILE.png]... [--size WxH]"
    " [--audio FILE.wav] [--stats] [--quality low|medium|high|best] [--allow-local-imports]"
    " [--device-font FILE.ttf]\n"
    "  --allow-local-imports  let the movie's ImportAssets tags load libraries named by a bare\n"
    "                         file name ending in .swf from the folder of MOVIE.swf (read-only,\n"
    "                         regular files of at most 64 MiB); without it imports stay unresolved\n"
    "  --device-font FILE     draw all device text with the font in FILE (Linux), in place of\n"
    "                         the DejaVu fonts\n";

// Bad command lines end here with status 2, while failures during the run return 1 from main.
// Callers rely on it not returning: they go straight on to use the value they have just checked.
[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "swfplay: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    std::exit(2);
}

// Takes plain decimal digits only, so signs, spaces and empty text fail and out keeps its old
// value. The limit of nine digits keeps the largest input, 999999999, within a 32-bit int, so atoi
// cannot overflow.
bool parseInt(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

// Walks the arguments once, and a repeated option overwrites its earlier value, except that
// snapshots add up. It returns only when a movie was named; errors and --help end the process.
Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own i forward, so the value is not looked at again as an option. The
        // next argument is taken whatever it looks like: "--trace --stats" writes the trace to a
        // file named --stats.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--frames") {
            if (!parseInt(value(), o.frames)) usage("--frames needs a number");
        } else if (a == "--trace") {
            o.trace = value();
        } else if (a == "--snapshot") {
            std::string v = value();
            // Splits at the first '=', so a path may contain more of them: "3=a=b.png" is frame 3
            // and path "a=b.png". Frames count from 1, as in main's loop.
            size_t eq = v.find('=');
            int f = 0;
            if (eq == std::string::npos || !parseInt(v.substr(0, eq), f) || f < 1 || eq + 1 >= v.size())
                usage("--snapshot needs F=FILE.png");
            o.snapshots.emplace(f, v.substr(eq + 1));
        } else if (a == "--size") {
            std::string v = value();
            size_t x = v.find_first_of("xX");
            // For "640x480" x is 3, which gives "640" and "480". The npos test has to come first,
            // as npos + 1 would wrap to 0. A second 'x' fails in parseInt. Width and height are
            // set together or the program ends, which main depends on.
            if (x == std::string::npos || !parseInt(v.substr(0, x), o.width) || !parseInt(v.substr(x + 1), o.height) ||
                o.width < 1 || o.height < 1 || o.width > 8192 || o.height > 8192)
                usage("--size needs WxH");
        } else if (a == "--audio") {
            o.audio = value();
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--quality") {
            using Q = flash::display::Player::Quality;
            std::string v = value();
            // tolower is undefined for negative values, and a plain char may be negative, hence
            // the cast to unsigned char.
            for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (v == "low") o.quality = Q::Low;
            else if (v == "medium") o.quality = Q::Medium;
            else if (v == "high") o.quality = Q::High;
            else if (v == "best") o.quality = Q::Best;
            else usage("--quality needs low, medium, high or best");
        } else if (a == "--allow-local-imports") {
            o.allowLocalImports = true;
        } else if (a == "--device-font") {
            o.deviceFont = value();
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!a.empty() && a[0] == '-') {
            usage("unknown option " + a);
        } else if (o.movie.empty()) {
            o.movie = a;
        } else {
            usage("more than one movie given");
        }
    }
    if (o.movie.empty()) usage("no movie given");
    return o;
}

// Reads the whole file into out, or returns false with a message in error. An empty file counts as
// success and leaves out empty, so judging the content is left to parseMovie.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, and cast to size_t that would become a huge length. Both bounds
    // are therefore checked before anything is allocated.
    if (size < 0 || size > static_cast<std::streamoff>(flash::swf::kMaxMovieBytes)) {
        error = path + " is too large";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !f.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// The peak memory of this process in KiB, or 0 when the system does not tell. Windows reports
// bytes, hence the division; Linux already gives kB in a line such as "VmHWM:   12345 kB", where
// atol starts after the six characters of the label and stops at the unit.
long peakRssKb() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return static_cast<long>(pmc.PeakWorkingSetSize / 1024);
    return 0;
#else
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
#endif
}


// Uses the steady clock, so a change of the system time during a run cannot distort the figures.
double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parseArgs(argc, argv);
    if (!opt.deviceFont.empty() && !flash::platform::useDeviceFontFile(opt.deviceFont)) {
        std::fprintf(stderr, "swfplay: %s is no font this system can use\n", opt.deviceFont.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFile(opt.movie, bytes, error)) {
        std::fprintf(stderr, "swfplay: %s\n", error.c_str());
        return 1;
    }
    std::shared_ptr<flash::swf::Movie> movie = flash::swf::parseMovie(bytes.data(), bytes.size(), error);
    if (!movie) {
        std::fprintf(stderr, "swfplay: %s: %s\n", opt.movie.c_str(), error.c_str());
        return 1;
    }
    // clear alone keeps the capacity, so shrink_to_fit asks for the memory back before the run.
    // From here on nothing may refer into this buffer.
    bytes.clear();
    bytes.shrink_to_fit();
    if (opt.allowLocalImports && !movie->imports.empty()) {
        std::filesystem::path moviePath = std::filesystem::u8path(opt.movie);
        swfplay::LocalLibraries libraries;
        // A bare "movie.swf" has an empty parent path, which becomes "."; "films/movie.swf" gives
        // "films".
        libraries.folder = moviePath.parent_path().empty() ? std::filesystem::path(".") : moviePath.parent_path();
        libraries.report = [](const std::string& line) { std::fprintf(stderr, "swfplay: %s\n", line.c_str()); };
        flash::swf::ImportOutcome outcome =
            flash::swf::resolveImports(*movie, std::ref(libraries), {}, moviePath.filename().u8string());
        for (const std::string& note : outcome.notes) std::fprintf(stderr, "swfplay: %s\n", note.c_str());
    }

    std::ofstream traceFile;
    if (!opt.trace.empty()) {
        // Binary mode keeps each '\n' a single byte on Windows too, so traces compare equal across
        // systems.
        traceFile.open(opt.trace, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            std::fprintf(stderr, "swfplay: cannot write %s\n", opt.trace.c_str());
            return 1;
        }
    }

    int width = opt.width, height = opt.height;
    // Testing width alone is enough, since --size sets both or neither.
    if (width == 0) {
        const flash::swf::Rect& fs = movie->header.frameSize;
        // The frame size is in twips, 20 to a pixel, and adding 10 rounds to the nearest: 11000
        // gives 550 and 11015 gives 551. The clamp keeps an empty or huge rectangle within the
        // limits of --size.
        width = std::clamp((fs.xMax - fs.xMin + 10) / 20, 1, 8192);
        height = std::clamp((fs.yMax - fs.yMin + 10) / 20, 1, 8192);
    }

    flash::display::Player player(movie);
    player.setQuality(opt.quality);
    flash::display::ScriptRunner scripts(player, movie);
    // The clock the reference traces were recorded with: 2001-02-03 04:05:06 at UTC+05:45.
    scripts.setClock(981152406000.0, 5 * 60 + 45);
    scripts.setViewport(width, height);
    if (traceFile.is_open())
        scripts.setTraceSink([&traceFile](std::string_view line) {
            // A string_view need not end in a null, so the length is passed along. The sink holds
            // traceFile by reference, which is why the stream is declared before scripts and so
            // outlives it.
            traceFile.write(line.data(), static_cast<std::streamsize>(line.size()));
            traceFile.put('\n');
        });
    // Sound runs on the virtual clock too: after each frame the mixer renders exactly that
    // frame's share of samples, whether or not they are written anywhere, so that streams
    // advance and sounds end as they would in real time.
    audio::Mixer mixer;
    flash::sound::MovieSound sound(player, mixer);
    sound.connect(&scripts);
    audio::FrameClock soundClock(flash::sound::frameRate88(player));
    audio::WavWriter wav;
    if (!opt.audio.empty() && !wav.open(opt.audio)) {
        std::fprintf(stderr, "swfplay: cannot write %s\n", opt.audio.c_str());
        return 1;
    }
    std::vector<int16_t> samples;
    flash::render::Renderer renderer;
    flash::render::PixelBuffer buffer(width, height);
    std::vector<double> advanceMs, renderMs;

    bool snapshotFailed = false;
    // Snapshots past --frames still get taken: the run goes on to the last one asked for.
    int lastFrame = std::max(1, opt.frames);
    // The map is sorted, so its last key is the highest frame: --frames 10 with a snapshot at 25
    // runs 25 frames.
    if (!opt.snapshots.empty()) lastFrame = std::max(lastFrame, opt.snapshots.rbegin()->first);
    for (int frame = 1; frame <= lastFrame; ++frame) {
        auto t0 = std::chrono::steady_clock::now();
        // After fscommand("quit") the stage stays as it was: no more frames run.
        if (frame == 1) player.start();
        else if (!scripts.quitRequested()) player.advance();
        // Called on every pass, even after a quit, and inside the timed span. Mixing and drawing
        // fall outside advanceMs.
        sound.frameDone();
        advanceMs.push_back(msSince(t0));
        // The WAV holds the frames asked for with --frames, not the extra ones run for snapshots.
        size_t n = soundClock.next();
        // Two 16-bit values for each of the n sample frames. n may differ from frame to frame, so
        // the buffer is resized each time.
        samples.resize(2 * n);
        mixer.render(samples.data(), n);
        if (wav.isOpen() && frame <= opt.frames) wav.write(samples.data(), n);

        auto snaps = opt.snapshots.equal_range(frame);
        // With --stats every frame is drawn, so the render percentiles cover the whole run;
        // otherwise only frames with a snapshot are. One drawing serves all files of the same
        // frame.
        if (opt.stats || snaps.first != snaps.second) {
            auto t1 = std::chrono::steady_clock::now();
            player.render(renderer, buffer.view());
            renderMs.push_back(msSince(t1));
        }
        for (auto it = snaps.first; it != snaps.second; ++it) {
            if (!flash::render::writePng(buffer.view(), it->second)) {
                std::fprintf(stderr, "swfplay: cannot write %s\n", it->second.c_str());
                // A failed snapshot does not stop the run; the remaining output is still produced
                // and the exit status tells of it at the end.
                snapshotFailed = true;
            }
        }
    }
    if (wav.isOpen() && !wav.close()) {
        std::fprintf(stderr, "swfplay: cannot write %s\n", opt.audio.c_str());
        return 1;
    }
    if (opt.stats) {
        // One line of JSON on stdout, with messages kept on stderr so that the two do not mix.
        // "frames" is the number of loop passes, including those added for snapshots.
        std::printf("{\"frames\": %d, \"advance_ms_p50\": %.3f, \"render_ms_p50\": %.3f, \"render_ms_p99\": %.3f, "
                    "\"peak_rss_kb\": %ld}\n",
                    lastFrame, flashscr::percentile(advanceMs, 0.5), flashscr::percentile(renderMs, 0.5),
                    flashscr::percentile(renderMs, 0.99), peakRssKb());
    }
    return snapshotFailed ? 1 : 0;
}
