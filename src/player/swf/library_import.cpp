#include "library_import.h"

#include <map>
#include <memory>
#include <set>

#include "tags.h"

namespace flash::swf {
namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

uint16_t leadingId(const std::vector<uint8_t>& body) {
    return body.size() >= 2 ? static_cast<uint16_t>(body[0] | (body[1] << 8)) : 0;
}
void setLeadingId(std::vector<uint8_t>& body, uint16_t id) {
    if (body.size() < 2) return;
    body[0] = static_cast<uint8_t>(id & 0xFF);
    body[1] = static_cast<uint8_t>(id >> 8);
}

// Frame tags whose body begins with the id of a character they use.
bool rawTagUsesCharacter(uint16_t code) { return code == tag::StartSound || code == tag::VideoFrame; }

void visitFill(FillStyle& f, const std::function<void(uint16_t&)>& visit) {
    if (isBitmap(f.type)) visit(f.bitmapId);
}

// Calls visit on every id of another character that c refers to (not its own id).
void forEachReference(Character& c, const std::function<void(uint16_t&)>& visit) {
    if (auto* s = std::get_if<Shape>(&c)) {
        for (StyleTable& t : s->styles) {
            for (FillStyle& f : t.fills) visitFill(f, visit);
            for (LineStyle& l : t.lines)
                if (l.hasFill) visitFill(l.fill, visit);
        }
    } else if (auto* m = std::get_if<MorphShape>(&c)) {
        for (MorphFillStyle& f : m->fills) {
            visitFill(f.start, visit);
            visitFill(f.end, visit);
        }
        for (MorphLineStyle& l : m->lines) {
            if (l.start.hasFill) visitFill(l.start.fill, visit);
            if (l.end.hasFill) visitFill(l.end.fill, visit);
        }
    } else if (auto* sp = std::get_if<Sprite>(&c)) {
        for (Frame& f : sp->timeline.frames) {
            for (FrameTag& t : f.tags) {
                if (auto* po = std::get_if<PlaceObject>(&t)) {
                    if (po->characterId) visit(*po->characterId);
                } else if (auto* ro = std::get_if<RemoveObject>(&t)) {
                    if (ro->characterId) visit(*ro->characterId);
                } else if (auto* raw = std::get_if<RawTag>(&t)) {
                    if (rawTagUsesCharacter(raw->code) && raw->body.size() >= 2) {
                        uint16_t id = leadingId(raw->body);
                        visit(id);
                        setLeadingId(raw->body, id);
                    }
                }
            }
        }
    } else if (auto* b = std::get_if<Button>(&c)) {
        for (ButtonRecord& r : b->records) visit(r.characterId);
    } else if (auto* st = std::get_if<StaticText>(&c)) {
        for (TextRecord& r : st->records)
            if (r.fontId) visit(*r.fontId);
    } else if (auto* et = std::get_if<EditText>(&c)) {
        if (et->fontId) visit(*et->fontId);
    }
}

void setOwnId(Character& c, uint16_t id) {
    std::visit([id](auto& def) { def.id = id; }, c);
    if (auto* raw = std::get_if<RawCharacter>(&c)) setLeadingId(raw->tag.body, id);
}

// CLIPACTIONS event flags are 16 bits wide before SWF 6 and 32 bits from it on (the first
// two bytes the same). The script engine reads them at the playing movie's width, so the
// records of a library of the other kind are rewritten; what does not fit is dropped.
std::vector<uint8_t> convertClipActions(const std::vector<uint8_t>& in, bool fromWide, bool toWide) {
    if (fromWide == toWide || in.size() < 2) return in;
    const size_t fromFlags = fromWide ? 4 : 2;
    constexpr uint8_t kKeyPress = 0x02;  // third flag byte: a key code byte leads the actions
    std::vector<uint8_t> out(in.begin(), in.begin() + 2);  // reserved
    size_t pos = 2;
    auto flagsAt = [&](size_t at, uint8_t f[4]) {
        for (size_t i = 0; i < 4; ++i) f[i] = i < fromFlags && at + i < in.size() ? in[at + i] : 0;
    };
    auto putFlags = [&](const uint8_t f[4]) { out.insert(out.end(), f, f + (toWide ? 4 : 2)); };
    uint8_t all[4];
    if (pos + fromFlags > in.size()) return {};
    flagsAt(pos, all);
    pos += fromFlags;
    putFlags(all);
    while (pos + fromFlags <= in.size()) {
        uint8_t f[4];
        flagsAt(pos, f);
        pos += fromFlags;
        if (!(f[0] | f[1] | f[2] | f[3]) || pos + 4 > in.size()) break;
        uint32_t size = uint32_t(in[pos]) | (uint32_t(in[pos + 1]) << 8) | (uint32_t(in[pos + 2]) << 16) |
                        (uint32_t(in[pos + 3]) << 24);
        pos += 4;
        if (size > in.size() - pos) break;
        size_t body = pos, len = size;
        pos += size;
        if (fromWide && (f[2] & kKeyPress) && len > 0) {  // the key code has no place in SWF 5
            ++body;
            --len;
        }
        if (!toWide && !(f[0] | f[1])) continue;  // only events SWF 5 has no flag for
        putFlags(f);
        uint32_t n = static_cast<uint32_t>(len);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(body),
                   in.begin() + static_cast<std::ptrdiff_t>(body + len));
    }
    out.insert(out.end(), toWide ? 4 : 2, 0);  // end of the records
    return out;
}

// The code in a copied sprite's frames runs as the library's; the clip actions of its
// placements are rewritten for the importing movie's flag width.
void stampVersion(Character& c, uint8_t version, uint8_t importerVersion) {
    auto* sp = std::get_if<Sprite>(&c);
    if (!sp) return;
    for (Frame& f : sp->timeline.frames) {
        for (FrameTag& t : f.tags) {
            if (auto* raw = std::get_if<RawTag>(&t)) {
                if (raw->swfVersion == 0) raw->swfVersion = version;
            } else if (auto* po = std::get_if<PlaceObject>(&t)) {
                if (!po->clipActions.empty())
                    po->clipActions = convertClipActions(po->clipActions, version >= 6, importerVersion >= 6);
            }
        }
    }
}

// What one importing movie has handed out so far.
struct Target {
    Movie& movie;
    std::set<uint16_t> used;  // defined, named by an import, or given to a copy
    uint32_t cursor = 1;      // ids below it are all used (0 is never handed out)
    std::map<std::string, std::map<uint16_t, uint16_t>> copied;  // url -> library id -> local id
    std::optional<uint16_t> dead;  // an id never defined, for references to missing characters

    explicit Target(Movie& m) : movie(m) {
        for (const auto& [id, c] : m.dictionary) used.insert(id);
        for (const ImportAssets& imp : m.imports)
            for (const AssetLink& a : imp.assets) used.insert(a.id);
    }
    std::optional<uint16_t> freeId() {
        while (cursor <= 0xFFFF && used.count(static_cast<uint16_t>(cursor))) ++cursor;
        if (cursor > 0xFFFF) return std::nullopt;
        uint16_t id = static_cast<uint16_t>(cursor++);
        used.insert(id);
        return id;
    }
    uint16_t deadId() {
        if (!dead) dead = freeId();
        return dead.value_or(0xFFFF);
    }
};

struct Resolution {
    const LibraryResolver& resolver;
    const ImportLimits& limits;
    ImportOutcome& out;
    std::vector<std::string> chain;                       // urls being resolved, lower case
    std::map<std::string, std::shared_ptr<Movie>> libraries;  // null: not available
    size_t asked = 0;

    void note(std::string s) {
        if (out.notes.size() < 100) out.notes.push_back(std::move(s));
    }

    std::shared_ptr<Movie> library(const std::string& url, int level) {
        std::string key = lower(url);
        auto it = libraries.find(key);
        if (it != libraries.end()) return it->second;
        std::shared_ptr<Movie>& slot = libraries[key];
        if (asked >= limits.maxLibraries) {
            note("import of \"" + url + "\" not followed: too many libraries");
            return nullptr;
        }
        ++asked;
        std::optional<std::vector<uint8_t>> bytes = resolver ? resolver(url) : std::nullopt;
        if (!bytes) return nullptr;  // the host says why, if it wants to
        std::string error;
        std::shared_ptr<Movie> lib = parseMovie(bytes->data(), bytes->size(), error);
        bytes.reset();
        if (!lib) {
            note("library \"" + url + "\" unreadable: " + error);
            return nullptr;
        }
        chain.push_back(key);
        resolveInto(*lib, level);
        chain.pop_back();
        slot = lib;
        return lib;
    }

    // Resolves the imports of a movie at chain level `level` (0: the playing movie).
    void resolveInto(Movie& m, int level) {
        if (m.imports.empty()) return;
        Target target(m);
        for (size_t i = 0; i < m.imports.size(); ++i) {
            const ImportAssets imp = m.imports[i];  // a copy: merging adds to the movie
            std::shared_ptr<Movie> lib;
            std::string key = lower(imp.url);
            bool onChain = false;
            for (const std::string& c : chain) onChain = onChain || c == key;
            if (onChain) note("import of \"" + imp.url + "\" not followed: it imports itself");
            else if (level + 1 > limits.maxDepth) note("import of \"" + imp.url + "\" not followed: libraries nested too deep");
            else lib = library(imp.url, level + 1);
            if (!lib) {
                if (level == 0) out.unresolved += imp.assets.size();
                continue;
            }
            merge(target, *lib, imp, key, level == 0);
        }
    }

    void merge(Target& target, const Movie& lib, const ImportAssets& imp, const std::string& key, bool count) {
        Movie& m = target.movie;
        std::map<std::string, uint16_t> exports;
        for (const AssetLink& e : lib.exports) exports[lower(e.name)] = e.id;  // a later export wins
        std::map<uint16_t, uint16_t>& copied = target.copied[key];
        std::set<uint16_t> takenLibIds;  // library ids imported under a local id by this tag
        for (const AssetLink& asset : imp.assets) {
            auto e = exports.find(lower(asset.name));
            bool ok = e != exports.end() && lib.character(e->second) && !m.dictionary.count(asset.id) &&
                      takenLibIds.insert(e->second).second;
            if (!ok) {
                if (count) ++out.unresolved;
                if (e == exports.end() || !lib.character(e->second))
                    note("\"" + asset.name + "\" is not exported by \"" + imp.url + "\"");
                continue;
            }
            uint16_t top = e->second;
            std::vector<std::pair<uint16_t, uint16_t>> toCopy{{top, asset.id}};
            if (!copied.count(top)) copied[top] = asset.id;
            // Everything the character uses, transitively, gets a local id once per library.
            std::vector<uint16_t> stack{top};
            while (!stack.empty()) {
                uint16_t lid = stack.back();
                stack.pop_back();
                Character probe = *lib.character(lid);
                std::vector<uint16_t> refs;
                forEachReference(probe, [&](uint16_t& ref) { refs.push_back(ref); });
                for (uint16_t ref : refs) {
                    if (copied.count(ref) || !lib.character(ref)) continue;
                    std::optional<uint16_t> nid = target.freeId();
                    if (!nid) continue;  // no ids left: the reference stays dangling
                    copied[ref] = *nid;
                    toCopy.emplace_back(ref, *nid);
                    stack.push_back(ref);
                }
            }
            for (auto [lid, nid] : toCopy) copyCharacter(target, lib, imp, lid, nid, copied);
            if (count) ++out.resolved;
        }
        if (m.jpegTables.empty()) m.jpegTables = lib.jpegTables;
    }

    void copyCharacter(Target& target, const Movie& lib, const ImportAssets& imp, uint16_t lid, uint16_t nid,
                       const std::map<uint16_t, uint16_t>& copied) {
        Movie& m = target.movie;
        if (m.dictionary.count(nid)) return;
        Character c = *lib.character(lid);
        forEachReference(c, [&](uint16_t& ref) {
            auto it = copied.find(ref);
            ref = it != copied.end() ? it->second : target.deadId();
        });
        setOwnId(c, nid);
        stampVersion(c, lib.header.version, m.header.version);
        m.dictionary.emplace(nid, std::move(c));
        m.definedInFrame[nid] = imp.rootFrame;
        auto grid = lib.scalingGrids.find(lid);
        if (grid != lib.scalingGrids.end()) m.scalingGrids.emplace(nid, grid->second);
        // The library's init actions for the sprite run as if the importing frame held them.
        if (!std::holds_alternative<Sprite>(*lib.character(lid))) return;
        size_t frameIndex = imp.rootFrame >= 1 ? imp.rootFrame - 1 : 0;
        for (const Frame& f : lib.timeline.frames) {
            for (const FrameTag& t : f.tags) {
                const auto* raw = std::get_if<RawTag>(&t);
                if (!raw || raw->code != tag::DoInitAction || leadingId(raw->body) != lid) continue;
                RawTag init = *raw;
                setLeadingId(init.body, nid);
                if (init.swfVersion == 0) init.swfVersion = lib.header.version;
                if (m.timeline.frames.size() <= frameIndex) m.timeline.frames.resize(frameIndex + 1);
                m.timeline.frames[frameIndex].tags.emplace_back(std::move(init));
            }
        }
    }
};

}  // namespace

ImportOutcome resolveImports(Movie& movie, const LibraryResolver& resolver, const ImportLimits& limits,
                             const std::string& selfUrl) {
    ImportOutcome out;
    Resolution r{resolver, limits, out, {}, {}, 0};
    if (!selfUrl.empty()) r.chain.push_back(lower(selfUrl));
    r.resolveInto(movie, 0);
    return out;
}

}  // namespace flash::swf
