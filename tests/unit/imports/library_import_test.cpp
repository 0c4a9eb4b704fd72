// Imported characters: parsing the tags, resolving libraries, and playing what they bring.
#include "swf/library_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "display/player.h"
#include "display/script_runner.h"
#include "import_movies.h"
#include "local_library.h"
#include "render/renderer.h"

namespace flash::import_test {
namespace {

using display::Player;
using display::ScriptRunner;

std::shared_ptr<swf::Movie> parsed(const Bytes& bytes) {
    std::string err;
    std::shared_ptr<swf::Movie> m = swf::parseMovie(bytes.data(), bytes.size(), err);
    if (!m) ADD_FAILURE() << err;
    return m;
}

struct MovieRun {
    std::shared_ptr<swf::Movie> movie;
    std::unique_ptr<Player> player;
    std::unique_ptr<ScriptRunner> scripts;
    std::vector<std::string> lines;

    explicit MovieRun(std::shared_ptr<swf::Movie> m) : movie(std::move(m)) {
        player = std::make_unique<Player>(movie);
        scripts = std::make_unique<ScriptRunner>(*player, movie);
        scripts->setTraceSink([this](std::string_view l) { lines.emplace_back(l); });
        player->start();
    }
    // The stage pixel (the stages here are 20 x 20 px) drawn aliased.
    render::Rgba pixel(int x, int y) {
        render::Renderer r;
        r.setQuality(render::Quality::Low);
        render::PixelBuffer buf(20, 20);
        player->render(r, buf.view());
        return render::unpremultiply(buf.pixels()[y * 20 + x]);
    }
};

// An SWF 8 movie with a blue square of its own under id 1 (the id the library's red square
// has there) that imports the library's "box" as id 7 and places it.
Bytes boxImporter(const std::string& url = "lib.swf") {
    return t::movie({t::rectShape(1, 400, 400, 0, 0, 255), importAssets(url, {{7, "box"}}), place(1, 7, "boxclip"),
                     doAction(traceUndefined()), t::showFrame(), t::endTag()},
                    8, 1, 20, 20);
}

swf::LibraryResolver inMemory(const std::map<std::string, Bytes>& files, std::vector<std::string>* asked = nullptr) {
    return [files, asked](const std::string& url) -> std::optional<Bytes> {
        if (asked) asked->push_back(url);
        auto it = files.find(url);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

TEST(ImportAssetsTags, ParseIntoRecords) {
    Bytes body57 = importAssets("a.swf", {{3, "one"}, {4, "two"}}, true);
    Bytes body71 = importAssets("b.swf", {{5, "three"}});
    // A count of 9 with one whole entry and a cut one.
    t::BitWriter cut;
    cut.str("c.swf").u16(9).u16(6).str("four").u16(8);
    auto m = parsed(t::movie({t::showFrame(), body57, body71, t::tag(57, cut.bytes()), exportAssets({{1, "x"}}),
                              t::showFrame(), t::endTag()},
                             8, 2));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->imports.size(), 3u);
    EXPECT_EQ(m->imports[0].url, "a.swf");
    EXPECT_EQ(m->imports[0].rootFrame, 2u);
    ASSERT_EQ(m->imports[0].assets.size(), 2u);
    EXPECT_EQ(m->imports[0].assets[1].id, 4);
    EXPECT_EQ(m->imports[0].assets[1].name, "two");
    EXPECT_EQ(m->imports[1].url, "b.swf");
    ASSERT_EQ(m->imports[1].assets.size(), 1u);
    EXPECT_EQ(m->imports[1].assets[0].name, "three");
    ASSERT_EQ(m->imports[2].assets.size(), 1u);
    EXPECT_EQ(m->imports[2].assets[0].name, "four");
    ASSERT_EQ(m->exports.size(), 1u);
    EXPECT_EQ(m->exports[0].name, "x");
}

// The library sprite keeps its own dictionary (its child id 1 is the library's red square,
// not the importer's blue one), its frame script runs as SWF 6 code (undefined + "" is an
// empty string there) while the importer's own runs as SWF 8.
TEST(ResolveImports, ImportedSpriteRunsAndDrawsFromTheLibrary) {
    TempFolder dir;
    dir.write("lib.swf", boxLibrary(6));
    auto movie = parsed(boxImporter());
    ASSERT_TRUE(movie);
    std::vector<std::string> reports;
    swfplay::LocalLibraries libs;
    libs.folder = dir.path();
    libs.report = [&](const std::string& l) { reports.push_back(l); };
    swf::ImportOutcome outcome = swf::resolveImports(*movie, libs, {}, "movie.swf");
    EXPECT_EQ(outcome.resolved, 1u);
    EXPECT_EQ(outcome.unresolved, 0u);
    EXPECT_TRUE(reports.empty());
    MovieRun run(movie);
    // The root's frame and the clip's (in whichever order the timeline runs them).
    std::vector<std::string> lines = run.lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"", "lib frame", "undefined"}));
    ASSERT_NE(run.player->root().childByName("boxclip"), nullptr);
    EXPECT_EQ(run.pixel(5, 5), (render::Rgba{255, 0, 0, 255}));
}

TEST(ResolveImports, UnresolvedImportsLeaveTheIdsUndefined) {
    for (bool withResolver : {false, true}) {
        SCOPED_TRACE(withResolver);
        auto movie = parsed(boxImporter());
        ASSERT_TRUE(movie);
        if (withResolver) {
            swf::ImportOutcome outcome = swf::resolveImports(*movie, inMemory({}));
            EXPECT_EQ(outcome.unresolved, 1u);
        }
        MovieRun run(movie);
        EXPECT_EQ(run.lines, (std::vector<std::string>{"undefined"}));
        EXPECT_EQ(run.player->root().childAt(1), nullptr);
        EXPECT_EQ(run.pixel(5, 5), (render::Rgba{255, 255, 255, 255}));
    }
}

TEST(ResolveImports, AttachMovieFindsTheImportedName) {
    // _root.attachMovie("box", "att", 10)
    Bytes attach = cat(cat(cat({0x96, 5, 0, 0x01, 0, 0, 0x20, 0x41}, pushString("att")), pushString("box")),
                       {0x96, 5, 0, 0x01, 0, 0, 0x40, 0x40});
    attach = cat(cat(attach, pushString("_root")), {0x1C});
    attach = cat(cat(attach, pushString("attachMovie")), {0x52, 0x17});
    auto movie = parsed(t::movie({importAssets("lib.swf", {{7, "box"}}), doAction(attach), t::showFrame(), t::endTag()},
                                 8, 1, 20, 20));
    ASSERT_TRUE(movie);
    swf::resolveImports(*movie, inMemory({{"lib.swf", boxLibrary(8, "attached")}}));
    MovieRun run(movie);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"attached", "undefined"}));
    EXPECT_NE(run.player->root().childByName("att"), nullptr);
}

// CLIPACTIONS of a placement inside a library sprite, at the width of the library's version
// (event flags of 16 bits before SWF 6, 32 from it on): onClipEvent(load) traces.
Bytes placeWithLoadHandler(uint16_t depth, uint16_t id, bool wide, const std::string& text) {
    Bytes actions = cat(trace(text), {0});
    t::BitWriter w;
    w.u8(0x80 | 0x02).u16(depth).u16(id);  // clip actions, character
    w.u16(0);                               // reserved
    auto flags = [&](uint32_t f) { wide ? w.u32(f) : w.u16(static_cast<uint16_t>(f)); };
    flags(0x01);  // all events: load
    flags(0x01);
    w.u32(static_cast<uint32_t>(actions.size())).raw(actions);
    flags(0);
    return t::tag(26, w.bytes());
}

TEST(ResolveImports, ClipActionsOfTheLibraryKeepTheirEvents) {
    for (int libVersion : {5, 6}) {
        for (int movieVersion : {5, 8}) {
            SCOPED_TRACE(std::to_string(libVersion) + " into " + std::to_string(movieVersion));
            Bytes lib = t::movie({t::defineSprite(3, 1, {t::showFrame(), t::endTag()}),
                                  t::defineSprite(2, 1, {placeWithLoadHandler(1, 3, libVersion >= 6, "child loaded"),
                                                         t::showFrame(), t::endTag()}),
                                  exportAssets({{2, "box"}}), t::showFrame(), t::endTag()},
                                 libVersion);
            auto movie = parsed(t::movie({importAssets("lib.swf", {{7, "box"}}, movieVersion < 8), place(1, 7),
                                          t::showFrame(), t::endTag()},
                                         movieVersion, 1, 20, 20));
            ASSERT_TRUE(movie);
            swf::resolveImports(*movie, inMemory({{"lib.swf", lib}}));
            MovieRun run(movie);
            run.player->advance();
            EXPECT_EQ(run.lines, (std::vector<std::string>{"child loaded"}));
        }
    }
}

// a.swf imports "outer" from b.swf, whose sprite places "inner", which b.swf imports from
// c.swf: each level's ids stay its own.
TEST(ResolveImports, LibrariesOfLibrariesKeepTheirIds) {
    Bytes c = t::movie({t::rectShape(1, 400, 400, 0, 255, 0), exportAssets({{1, "inner"}}), t::showFrame(), t::endTag()}, 6);
    Bytes b = t::movie({t::rectShape(1, 400, 400, 255, 0, 0), importAssets("c.swf", {{3, "inner"}}),
                        t::defineSprite(4, 1, {place(1, 3), t::showFrame(), t::endTag()}), exportAssets({{4, "outer"}}),
                        t::showFrame(), t::endTag()},
                       6);
    auto a = parsed(t::movie({t::rectShape(3, 400, 400, 0, 0, 255), importAssets("b.swf", {{1, "outer"}}), place(1, 1),
                              t::showFrame(), t::endTag()},
                             8, 1, 20, 20));
    ASSERT_TRUE(a);
    swf::ImportOutcome outcome = swf::resolveImports(*a, inMemory({{"b.swf", b}, {"c.swf", c}}), {}, "a.swf");
    EXPECT_EQ(outcome.resolved, 1u);
    MovieRun run(a);
    EXPECT_EQ(run.pixel(5, 5), (render::Rgba{0, 255, 0, 255}));
}

// Chains that loop or run deep end: a url on the chain is never asked for again, and no
// more than maxDepth levels are followed.
TEST(ResolveImports, CyclesAndDeepChainsEnd) {
    auto importer = [](const std::string& url, int version = 6) {
        return t::movie({importAssets(url, {{9, "box"}}), t::showFrame(), t::endTag()}, version);
    };
    // b.swf exports a box and imports a.swf back.
    Bytes bBack = t::movie({t::rectShape(1, 400, 400, 255, 0, 0),
                            t::defineSprite(2, 1, {place(1, 1), t::showFrame(), t::endTag()}),
                            exportAssets({{2, "box"}}), importAssets("a.swf", {{5, "box"}}), t::showFrame(), t::endTag()});
    std::map<std::string, Bytes> deep;
    for (int i = 1; i <= 9; ++i) deep["l" + std::to_string(i) + ".swf"] = importer("l" + std::to_string(i + 1) + ".swf");
    struct Case {
        const char* name;
        std::map<std::string, Bytes> files;
        std::string root;  // the url a.swf imports
        size_t wantAsked, wantResolved;
    } cases[] = {
        {"self import", {{"a.swf", importer("a.swf")}}, "a.swf", 0, 0},
        {"self import, other case", {{"a.swf", importer("A.SWF")}}, "A.SWF", 0, 0},
        {"a imports b imports a", {{"b.swf", bBack}, {"a.swf", importer("b.swf")}}, "b.swf", 1, 1},
        {"b imports itself", {{"b.swf", importer("b.swf")}}, "b.swf", 1, 0},
        {"a long chain", deep, "l1.swf", 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto a = parsed(importer(k.root, 8));
        ASSERT_TRUE(a);
        std::vector<std::string> asked;
        swf::ImportLimits limits;
        limits.maxDepth = 3;
        swf::ImportOutcome outcome = swf::resolveImports(*a, inMemory(k.files, &asked), limits, "a.swf");
        EXPECT_EQ(asked.size(), k.wantAsked);
        EXPECT_EQ(outcome.resolved, k.wantResolved);
        EXPECT_EQ(outcome.resolved + outcome.unresolved, 1u);
        MovieRun run(a);  // and the movie still plays
    }
}

}  // namespace
}  // namespace flash::import_test
