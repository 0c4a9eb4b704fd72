/*
 * Turns the bytes of a SWF file into a Movie: checks the file header, inflates a compressed body,
 * reads the stage header, then walks the tag stream. On the main timeline, definitions go into the
 * movie's dictionary and the other tags collect in the current frame, which ShowFrame closes. A
 * sprite's own tag stream goes through the same walk, with definitions ignored. Scene labels are
 * held back until the frames exist. Only an unusable header fails the parse; damage further on
 * costs single tags, some of them noted in the warnings.
 */
#include "movie.h"

#include <algorithm>

#include "bit_reader.h"
#include "inflate.h"
#include "tags.h"

namespace flash::swf {
namespace {

constexpr uint16_t kMaxFrames = 16000;  // the authoring tool's limit
constexpr size_t kMinHeaderBytes = 32;  // enough for the stage rectangle, rate and count

// Working state of one parse. It writes straight into the movie it refers to, which must outlive
// it.
struct Parser {
    Movie& movie;

    // Capped, so a file full of broken tags cannot grow the list without end; later warnings are
    // dropped.
    void warn(std::string w) {
        if (movie.warnings.size() < 100) movie.warnings.push_back(std::move(w));
    }

    uint32_t rootFrame = 1;  // the root frame whose tags are being read

    // The dictionary and definedInFrame are filled together, so a rejected duplicate changes
    // neither.
    void addCharacter(uint16_t id, Character&& c) {
        if (movie.dictionary.count(id)) return;  // the first definition wins
        movie.dictionary.emplace(id, std::move(c));
        movie.definedInFrame.emplace(id, rootFrame);
    }

    void keepRawCharacter(uint16_t code, const uint8_t* p, size_t n) {
        if (n < 2) return;
        RawCharacter rc;
        rc.id = static_cast<uint16_t>(p[0] | (p[1] << 8));
        rc.tag.code = code;
        // The body keeps its two leading id bytes, so the id is stored twice; code that renumbers
        // the character has to change both, as setOwnId in the library import does.
        rc.tag.body.assign(p, p + n);
        addCharacter(rc.id, std::move(rc));
    }

    void defineShape(uint16_t code, const uint8_t* p, size_t n) {
        int version = code == tag::DefineShape ? 1 : code == tag::DefineShape2 ? 2 : code == tag::DefineShape3 ? 3 : 4;
        BitReader r(p, n);
        Shape s;
        if (parseShape(r, version, s)) addCharacter(s.id, std::move(s));
        else warn("unreadable DefineShape");
    }

    void defineMorph(uint16_t code, const uint8_t* p, size_t n) {
        BitReader r(p, n);
        MorphShape m;
        if (parseMorphShape(r, code == tag::DefineMorphShape2 ? 2 : 1, m)) addCharacter(m.id, std::move(m));
        else warn("unreadable DefineMorphShape");
    }

    void defineBitmap(uint16_t code, const uint8_t* p, size_t n) {
        if (n < 2) return;
        BitmapDef b;
        b.id = static_cast<uint16_t>(p[0] | (p[1] << 8));
        switch (code) {
        case tag::DefineBits: b.format = BitmapFormat::Jpeg; break;
        case tag::DefineBitsJPEG2: b.format = BitmapFormat::Jpeg2; break;
        case tag::DefineBitsJPEG3: b.format = BitmapFormat::Jpeg3; break;
        case tag::DefineBitsJPEG4: b.format = BitmapFormat::Jpeg4; break;
        case tag::DefineBitsLossless: b.format = BitmapFormat::Lossless; break;
        default: b.format = BitmapFormat::Lossless2; break;
        }
        // Everything after the id is kept. For DefineBitsJPEG4 that includes the six bytes ahead
        // of the image, the deblocking value among them, so readers of data have to step over
        // these.
        b.data.assign(p + 2, p + n);
        // Signed 8.8 fixed point, low byte first: bytes 80 00 give 128 / 256 = 0.5, and 00 FF give
        // -256 / 256 = -1.0. A shorter tag leaves the default.
        if (code == tag::DefineBitsJPEG4 && n >= 8) b.deblocking = int16_t(p[6] | (p[7] << 8)) / 256.0;
        addCharacter(b.id, std::move(b));
    }

    void sceneAndLabels(const uint8_t* p, size_t n) {
        BitReader r(p, n);
        uint32_t scenes = r.encodedU32();
        // The count comes from the file and may be huge; the r.ok() test ends the loop when the
        // data runs out, and a half-read scene is not stored.
        for (uint32_t i = 0; i < scenes && r.ok(); ++i) {
            Scene s;
            s.frameOffset = r.encodedU32();
            s.name = r.string();
            if (r.ok()) movie.scenes.push_back(std::move(s));
        }
        uint32_t labels = r.encodedU32();
        for (uint32_t i = 0; i < labels && r.ok(); ++i) {
            uint32_t frame = r.encodedU32();
            std::string name = r.string();
            if (!r.ok()) break;
            // Kept aside because the frame it names may not have been read yet; parseMovie
            // attaches the labels once the timeline is complete.
            pendingSceneLabels.emplace_back(frame, std::move(name));
        }
    }

    // Zero-based root frame and label name, in file order.
    std::vector<std::pair<uint32_t, std::string>> pendingSceneLabels;

    // The font info tags complete a font defined before them.
    void fontInfo(uint16_t code, const uint8_t* p, size_t n) {
        auto it = movie.dictionary.find(infoTagFontId(p, n));
        // The id may be unknown or belong to something other than a font; both give null and the
        // tag is ignored. Otherwise the font is changed in place in the dictionary.
        Font* font = it == movie.dictionary.end() ? nullptr : std::get_if<Font>(&it->second);
        if (!font) return;
        BitReader r(p, n);
        if (code == tag::DefineFontInfo || code == tag::DefineFontInfo2)
            applyFontInfo(r, code == tag::DefineFontInfo ? 1 : 2, *font);
        else if (code == tag::DefineFontName)
            applyFontName(r, *font);
        else
            applyAlignZones(r, *font);
    }

    void noteAssets(uint16_t code, const uint8_t* p, size_t n) {
        if (code == tag::ExportAssets) {
            for (AssetLink& link : parseExportAssets(p, n)) movie.exports.push_back(std::move(link));
        } else if (code == tag::ImportAssets || code == tag::ImportAssets2) {
            ImportAssets imp;
            // The import resolver files the copied characters under this frame and puts the
            // library's init actions there.
            imp.rootFrame = rootFrame;
            if (parseImportAssets(code, p, n, imp)) movie.imports.push_back(std::move(imp));
            else warn("unreadable ImportAssets");
        }
    }

    // Parses a tag stream into frames. Definitions are accepted on the main timeline only.
    void timeline(const uint8_t* data, size_t size, Timeline& tl, bool isRoot, uint16_t declaredFrames) {
        // Runs once for the root and once for each sprite on it. DefineSprite is honoured only for
        // the root, so the recursion goes one level deep.
        std::vector<TagSpan> spans = splitTags(data, size);
        Frame current;
        bool currentHasContent = false;
        bool endSeen = false;
        for (const TagSpan& t : spans) {
            const uint8_t* p = data + t.offset;
            size_t n = t.length;
            if (t.truncated) warn("truncated tag " + std::to_string(t.code));
            if (t.code == tag::End) {
                endSeen = true;
                break;
            }
            // Tested after End, so a stream of exactly kMaxFrames frames that ends properly still
            // counts as ended.
            if (tl.frames.size() >= kMaxFrames) break;
            // One-based: with four frames closed, the next tag belongs to frame 5. A sprite's walk
            // leaves it alone, so it keeps naming the root frame that holds the sprite.
            if (isRoot) rootFrame = static_cast<uint32_t>(tl.frames.size()) + 1;
            switch (t.code) {
            case tag::ShowFrame:
                if (tl.streamFrames < 0xFFFF) ++tl.streamFrames;
                tl.frames.push_back(std::move(current));
                // A moved-from frame has no guaranteed contents, so it is replaced before the next
                // tag adds to it.
                current = Frame{};
                currentHasContent = false;
                // Skips the currentHasContent = true below the switch; with a break, each
                // ShowFrame would mark the new, still empty frame as having content.
                continue;
            case tag::PlaceObject:
            case tag::PlaceObject2:
            case tag::PlaceObject3: {
                BitReader r(p, n);
                PlaceObject po;
                // The later two forms can hold clip actions, whose event flags are 2 bytes wide
                // before SWF 6 and 4 from it on, hence the version.
                bool ok = t.code == tag::PlaceObject    ? parsePlaceObject(r, po)
                          : t.code == tag::PlaceObject2 ? parsePlaceObject2(r, movie.header.version, po)
                                                        : parsePlaceObject3(r, movie.header.version, po);
                if (ok) current.tags.emplace_back(std::move(po));
                break;
            }
            case tag::RemoveObject:
            case tag::RemoveObject2: {
                BitReader r(p, n);
                RemoveObject ro;
                // Only the older tag names the character ahead of the depth; for RemoveObject2
                // characterId stays unset.
                if (t.code == tag::RemoveObject) ro.characterId = r.u16();
                ro.depth = r.u16();
                if (r.ok()) current.tags.emplace_back(ro);
                break;
            }
            case tag::FrameLabel: {
                BitReader r(p, n);
                current.labels.push_back(r.string());
                break;
            }
            case tag::SetBackgroundColor:
                // The first background colour wins, and one inside a sprite is ignored.
                if (isRoot && !movie.hasBackground && n >= 3) {
                    BitReader r(p, n);
                    movie.background = readRgb(r);
                    movie.hasBackground = true;
                }
                break;
            case tag::JPEGTables:
                if (isRoot && movie.jpegTables.empty()) movie.jpegTables.assign(p, p + n);
                break;
            case tag::FileAttributes:
                if (isRoot && n >= 1) {
                    BitReader r(p, n);
                    // Short tags of one to three bytes still give their first byte, the low byte
                    // of the full value.
                    movie.fileAttributes = n >= 4 ? r.u32() : r.u8();
                }
                break;
            case tag::DefineScalingGrid:
                if (isRoot) {
                    BitReader r(p, n);
                    uint16_t id = r.u16();
                    Rect grid = readRect(r);
                    if (r.ok()) movie.scalingGrids.emplace(id, grid);
                }
                break;
            case tag::DefineSceneAndFrameLabelData:
                if (isRoot) sceneAndLabels(p, n);
                break;
            case tag::DefineShape:
            case tag::DefineShape2:
            case tag::DefineShape3:
            case tag::DefineShape4:
                if (isRoot) defineShape(t.code, p, n);
                break;
            case tag::DefineMorphShape:
            case tag::DefineMorphShape2:
                if (isRoot) defineMorph(t.code, p, n);
                break;
            case tag::DefineBits:
            case tag::DefineBitsJPEG2:
            case tag::DefineBitsJPEG3:
            case tag::DefineBitsJPEG4:
            case tag::DefineBitsLossless:
            case tag::DefineBitsLossless2:
                if (isRoot) defineBitmap(t.code, p, n);
                break;
            case tag::DefineFont:
            case tag::DefineFont2:
            case tag::DefineFont3:
                if (isRoot) {
                    BitReader r(p, n);
                    Font f;
                    int version = t.code == tag::DefineFont ? 1 : t.code == tag::DefineFont2 ? 2 : 3;
                    if (parseFont(r, version, f)) addCharacter(f.id, std::move(f));
                }
                break;
            case tag::DefineEditText:
                if (isRoot) {
                    BitReader r(p, n);
                    EditText et;
                    if (parseEditText(r, et)) addCharacter(et.id, std::move(et));
                    else keepRawCharacter(t.code, p, n);
                }
                break;
            case tag::DefineFontInfo:
            case tag::DefineFontInfo2:
            case tag::DefineFontName:
            case tag::DefineFontAlignZones:
                if (isRoot) fontInfo(t.code, p, n);
                break;
            case tag::DefineText:
            case tag::DefineText2:
                if (isRoot) {
                    BitReader r(p, n);
                    StaticText st;
                    if (parseStaticText(r, t.code == tag::DefineText ? 1 : 2, st)) addCharacter(st.id, std::move(st));
                }
                break;
            case tag::DefineButton:
            case tag::DefineButton2:
                if (isRoot) {
                    BitReader r(p, n);
                    Button b;
                    if (parseButton(r, t.code == tag::DefineButton ? 1 : 2, b)) addCharacter(b.id, std::move(b));
                }
                break;
            case tag::DefineSprite:
                if (isRoot && n >= 4) {
                    Sprite s;
                    s.id = static_cast<uint16_t>(p[0] | (p[1] << 8));
                    s.declaredFrameCount = static_cast<uint16_t>(p[2] | (p[3] << 8));
                    // The nested stream starts after the id and frame count. The sprite enters the
                    // dictionary once its frames are complete, under the root frame that holds
                    // this tag.
                    timeline(p + 4, n - 4, s.timeline, false, s.declaredFrameCount);
                    addCharacter(s.id, std::move(s));
                }
                break;
            default:
                // Character tags with no case above are kept as raw bytes on the root and dropped
                // inside a sprite. All other tags, such as DoAction, join the frame in stream
                // order, so their order relative to placements is kept.
                if (definesCharacter(t.code)) {
                    if (isRoot) keepRawCharacter(t.code, p, n);
                } else {
                    if (isRoot) noteAssets(t.code, p, n);
                    RawTag raw;
                    raw.code = t.code;
                    raw.body.assign(p, p + n);
                    current.tags.emplace_back(std::move(raw));
                }
                break;
            }
            // Set even by tags that add nothing to the frame, such as SetBackgroundColor; the
            // trimming after the walk removes a last frame left empty that way.
            currentHasContent = true;
        }
        // Tags after the last ShowFrame still belong to a frame of their own; one with actions
        // or placements is played as a frame of the stream.
        bool playable = false;
        for (const FrameTag& ft : current.tags) {
            const auto* raw = std::get_if<RawTag>(&ft);
            // Placements and removals count, and of the raw tags only DoAction; a lone sound tag
            // does not make the frame playable.
            if (!raw || raw->code == tag::DoAction) playable = true;
        }
        if (playable && tl.streamFrames < 0xFFFF) ++tl.streamFrames;
        // Only a stream that ends with its End tag after a shown frame loops: the reference
        // player waits for the rest of one that does not.
        tl.loops = endSeen && !playable;
        // Pushed even when not playable. With 2 frames declared and 2 shown, such a third frame is
        // cut again by the resize below; with no declared count it stays.
        if (currentHasContent || !current.labels.empty()) tl.frames.push_back(std::move(current));
        // The declared count decides the length of the timeline: frames missing from the
        // stream are empty, and frames past it are never reached.
        size_t count = declaredFrames > 0 ? std::min<size_t>(declaredFrames, kMaxFrames) : tl.frames.size();
        // The root plays the frames of its stream even past the declared count.
        const size_t declaredCount = count;
        // With 10 declared and 12 shown, all 12 are kept while frameCount stays 10. With 10
        // declared and 3 shown, only 3 are stored and frameCount is still 10.
        count = std::max<size_t>(count, tl.streamFrames);
        if (tl.frames.size() > count) tl.frames.resize(count);
        while (!tl.frames.empty() && tl.frames.back().tags.empty() && tl.frames.back().labels.empty()) tl.frames.pop_back();
        // At least 1, even for an empty stream. It can exceed frames.size(), because missing and
        // trailing empty frames are not stored, so check the size before indexing frames.
        tl.frameCount = static_cast<uint16_t>(std::max<size_t>(std::min<size_t>(declaredCount, 0xFFFF), 1));
    }
};

}  // namespace

// Returns null and sets error when the header cannot be used; on success error is left untouched.
std::unique_ptr<Movie> parseMovie(const uint8_t* data, size_t size, std::string& error) {
    if (!data || size < 8) {
        error = "not a SWF file: too short";
        return nullptr;
    }
    char sig0 = static_cast<char>(data[0]);
    if (data[1] != 'W' || data[2] != 'S' || (sig0 != 'F' && sig0 != 'C' && sig0 != 'Z')) {
        error = "not a SWF file: bad signature";
        return nullptr;
    }
    if (sig0 == 'Z') {
        error = "LZMA-compressed SWF (ZWS) is not supported";
        return nullptr;
    }
    auto movie = std::make_unique<Movie>();
    Header& h = movie->header;
    h.signature[0] = sig0;
    h.version = data[3];
    // Little-endian, and counts the uncompressed file including these 8 bytes, which is why 8 is
    // taken off below.
    h.fileLength = uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) | (uint32_t(data[7]) << 24);

    // body holds the bytes after the 8-byte file header.
    std::vector<uint8_t> inflated;
    const uint8_t* body = data + 8;
    size_t bodySize = size - 8;
    if (sig0 == 'C') {
        // The stated length bounds the output; one too small to hold even the header is a
        // broken writer's, and then only the general limits apply.
        size_t want = h.fileLength >= 8 + kMinHeaderBytes ? h.fileLength - 8 : kMaxMovieBytes;
        // The smallest bound wins: a 100-byte body may give at most 100 * 1032 + 1024 = 104224
        // bytes, whatever length the header states.
        want = std::min({want, kMaxMovieBytes, maxInflatedSize(bodySize)});
        // The result is ignored on purpose of keeping partial output: a truncated stream still
        // plays as far as it decoded, and only empty output is an error.
        inflateCapped(data + 8, size - 8, want, inflated);
        if (inflated.empty()) {
            error = "compressed SWF could not be decompressed";
            return nullptr;
        }
        // body now points into inflated, which must not be resized or destroyed until the timeline
        // has been read.
        body = inflated.data();
        bodySize = inflated.size();
    } else if (h.fileLength >= 8 + kMinHeaderBytes && h.fileLength - 8 < bodySize) {
        bodySize = h.fileLength - 8;  // trailing bytes past the stated length are not part of the movie
    }

    BitReader r(body, bodySize);
    h.frameSize = readRect(r);
    uint16_t rate = r.u16();
    // 8.8 fixed point: 0x0C00 is 12 frames a second, 0x1E80 is 30.5.
    h.frameRate = (rate >> 8) + (rate & 0xFF) / 256.0;
    h.frameCount = r.u16();
    if (!r.ok()) {
        error = "SWF header is truncated";
        return nullptr;
    }
    // The starting rootFrame does not matter, as timeline sets it before it handles each root tag.
    Parser p{*movie, {}};
    p.timeline(body + r.pos(), bodySize - r.pos(), movie->timeline, true, h.frameCount);
    // Labels from DefineSceneAndFrameLabelData join the FrameLabel names of their frames.
    for (auto& [frame, name] : p.pendingSceneLabels) {
        // Frame numbers here are zero-based, so frameCount itself is already out of range and its
        // label is dropped.
        if (frame >= movie->timeline.frameCount) continue;
        // Brings back frames that were missing or trimmed: with 10 frames counted and 3 stored, a
        // label on frame 7 grows the list to 8.
        if (frame >= movie->timeline.frames.size()) movie->timeline.frames.resize(frame + 1);
        auto& labels = movie->timeline.frames[frame].labels;
        // A frame may carry the same name from its own FrameLabel tag, and it is listed once.
        if (std::find(labels.begin(), labels.end(), name) == labels.end()) labels.push_back(name);
    }
    return movie;
}

}  // namespace flash::swf
