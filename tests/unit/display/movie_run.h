// A hand-built movie played by the player and the script runner, its trace lines collected.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/player.h"
#include "display/script_runner.h"
#include "swf_builder.h"

namespace flash::display {

struct MovieRun {
    using Bytes = std::vector<uint8_t>;
    using Lines = std::vector<std::string>;

    std::shared_ptr<swf::Movie> movie;
    std::unique_ptr<Player> player;
    std::unique_ptr<ScriptRunner> scripts;
    Lines lines;

    // The stage defaults to the builder's (100 x 80 pixels).
    MovieRun(std::vector<Bytes> tags, uint16_t frames, int version = 8, int widthPx = 100, int heightPx = 80) {
        tags.push_back(swf::test::endTag());
        Bytes bytes = swf::test::movie(tags, version, frames, widthPx, heightPx);
        std::string err;
        movie = swf::parseMovie(bytes.data(), bytes.size(), err);
        player = std::make_unique<Player>(movie);
        scripts = std::make_unique<ScriptRunner>(*player, movie);
        scripts->setTraceSink([this](std::string_view l) { lines.emplace_back(l); });
    }
    Lines play(int ticks) {
        player->start();
        for (int i = 0; i < ticks; ++i) player->advance();
        return lines;
    }
};

// The same as a SWF 6 movie.
struct Swf6Run : MovieRun {
    Swf6Run(std::vector<Bytes> tags, uint16_t frames) : MovieRun(std::move(tags), frames, 6) {}
};

}  // namespace flash::display
