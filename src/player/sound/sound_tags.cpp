/*
 * Turns the raw bodies of sound tags into the audio engine's records. Each parser runs its own
 * BitReader over one body, reads the fixed fields in tag order and then asks ok() once, since a
 * read past the end gives zero. The start-sound and button parsers read their key first and hand
 * the same reader to readSoundInfo for the rest.
 */
#include "sound/sound_tags.h"

#include "swf/bit_reader.h"

namespace flash::sound {
namespace {

// The optional fields follow the flags byte in a fixed order: in point, out point, loops,
// envelope. Resetting the record first leaves absent fields at their defaults.
bool readSoundInfo(swf::BitReader& r, audio::SoundInfo& out) {
    uint8_t flags = r.u8();
    out = audio::SoundInfo{};
    out.syncStop = flags & 0x20;
    out.syncNoMultiple = flags & 0x10;
    const bool hasEnvelope = flags & 0x08, hasLoops = flags & 0x04, hasOut = flags & 0x02, hasIn = flags & 0x01;
    if (hasIn) {
        out.hasInPoint = true;
        out.inPoint44 = r.u32();
    }
    if (hasOut) {
        out.hasOutPoint = true;
        out.outPoint44 = r.u32();
    }
    if (hasLoops) out.loopCount = r.u16();
    if (hasEnvelope) {
        size_t n = r.u8();
        // A point takes 8 bytes, so a cut envelope keeps its whole points without marking an
        // overrun: a count of 3 with 20 bytes left gives 2 points and still succeeds.
        for (size_t i = 0; i < n && r.ok() && r.remaining() >= 8; ++i) {
            audio::EnvelopePoint p;
            p.position44 = r.u32();
            p.leftLevel = r.u16();
            p.rightLevel = r.u16();
            out.envelope.push_back(p);
        }
    }
    return r.ok();
}

}  // namespace

bool parseDefineSound(const uint8_t* body, size_t size, uint16_t& id, audio::SoundDefinition& out) {
    swf::BitReader r(body, size);
    id = r.u16();
    uint8_t flags = r.u8();
    out = audio::SoundDefinition{};
    // A flags byte of 0x2F gives format 2, rate code 3, 16-bit and stereo.
    out.format = flags >> 4;
    out.rateCode = (flags >> 2) & 3;
    out.is16Bit = flags & 2;
    out.stereo = flags & 1;
    out.sampleCount = r.u32();
    if (!r.ok()) return false;
    out.data.assign(r.cursor(), body + size);
    return true;
}

bool parseStartSound(const uint8_t* body, size_t size, uint16_t& id, audio::SoundInfo& out) {
    swf::BitReader r(body, size);
    id = r.u16();
    return r.ok() && readSoundInfo(r, out);
}

bool parseStartSound2(const uint8_t* body, size_t size, std::string& className, audio::SoundInfo& out) {
    swf::BitReader r(body, size);
    // An unterminated name swallows the rest of the body, so the flags read in readSoundInfo then
    // fails and the tag is refused.
    className = r.string();
    return r.ok() && readSoundInfo(r, out);
}

bool parseStreamHead(const uint8_t* body, size_t size, audio::StreamHead& out) {
    swf::BitReader r(body, size);
    r.u8();  // the playback fields: only a hint
    uint8_t flags = r.u8();
    out = audio::StreamHead{};
    out.format = flags >> 4;
    out.rateCode = (flags >> 2) & 3;
    out.is16Bit = flags & 2;
    out.stereo = flags & 1;
    out.samplesPerBlock = r.u16();
    if (!r.ok()) return false;
    // The seek value is optional even for MP3: a head that ends before it is accepted with the
    // default.
    if (out.format == uint8_t(audio::SoundFormat::kMp3) && r.remaining() >= 2) out.latencySeek = r.s16();
    return true;
}

bool parseButtonSound(const uint8_t* body, size_t size, ButtonSounds& out) {
    swf::BitReader r(body, size);
    out = ButtonSounds{};
    out.buttonId = r.u16();
    for (int i = 0; i < 4 && r.ok() && !r.atEnd(); ++i) {
        out.sound[i] = r.u16();
        // A zero id has no SOUNDINFO behind it, so the next id follows at once. A body that ends
        // between entries leaves the later sounds at 0 and still succeeds.
        if (out.sound[i] && !readSoundInfo(r, out.info[i])) out.sound[i] = 0;
    }
    return r.ok();
}

std::vector<std::pair<uint16_t, std::string>> parseExports(const uint8_t* body, size_t size) {
    std::vector<std::pair<uint16_t, std::string>> out;
    swf::BitReader r(body, size);
    size_t n = r.u16();
    for (size_t i = 0; i < n && r.ok() && !r.atEnd(); ++i) {
        uint16_t id = r.u16();
        std::string name = r.string();
        if (r.ok()) out.emplace_back(id, std::move(name));
    }
    return out;
}

}  // namespace flash::sound
