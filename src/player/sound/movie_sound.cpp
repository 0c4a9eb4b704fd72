/*
 * Turns a movie's sound tags, button transitions and script calls into mixer voices. Event sounds
 * go through play, which decodes a definition on first use; streamed blocks go through
 * streamBlock, which keeps one voice per clip. Voices are grouped by the serial of the display
 * object they belong to, and updateGains folds the levels scripts set on that object and its
 * ancestors into one gain for the group. frameDone then drops the state of objects the player no
 * longer finds.
 */
#include "sound/movie_sound.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <variant>

#include "audio/sound_decoder.h"
#include "display/movie_clip.h"
#include "display/player.h"
#include "display/script_runner.h"
#include "sound/sound_tags.h"
#include "swf/tags.h"

namespace flash::sound {
namespace {

std::string folded(std::string s) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 must go through
    // unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

audio::SoundTransform transformOf(const avm1::SoundControl::Levels& l) {
    audio::SoundTransform t;
    t.volume = l.volume;
    t.leftToLeft = l.ll;
    t.leftToRight = l.lr;
    t.rightToLeft = l.rl;
    t.rightToRight = l.rr;
    return t;
}

}  // namespace

// The frame rate in 8.8 fixed point, rounded to nearest: 12 fps gives 3072. The lower clamp keeps
// the result from being zero.
uint16_t frameRate88(const display::Player& player) {
    double r = std::floor(player.frameRate() * 256.0 + 0.5);
    return static_cast<uint16_t>(std::clamp(r, 1.0, 65535.0));
}

// Decides how many frames to run from how much audio is buffered against the wanted lead. With
// lead 1000 and perFrame 100, 1101 or more runs none, 1000 to 1100 runs one, and 750 runs 1 + 250
// / 100 = 3, if maxCatchUp allows two extra.
int streamFramesToRun(uint64_t buffered, uint64_t perFrame, uint64_t lead, int maxCatchUp) {
    if (perFrame == 0) return 1;
    if (buffered > lead + perFrame) return 0;
    if (buffered >= lead) return 1;
    // The checks above leave buffered below lead, so the unsigned subtraction cannot wrap.
    const uint64_t behind = (lead - buffered) / perFrame;
    return 1 + static_cast<int>(std::min<uint64_t>(behind, uint64_t(std::max(0, maxCatchUp))));
}

// A parsed DefineSound. Decoding empties the record's data, but its sample count and rate code
// stay for durationMs.
struct MovieSound::Definition {
    audio::SoundDefinition record;
    audio::SoundHandle pcm;  // decoded on first use
};

MovieSound::MovieSound(display::Player& player, audio::Mixer& mixer) : player_(player), mixer_(mixer) {
    player_.setSoundListener(this);
    // Linkage names, for attachSound and StartSound2.
    for (const swf::Frame& f : player_.movie().timeline.frames)
        for (const swf::FrameTag& t : f.tags) {
            const auto* raw = std::get_if<swf::RawTag>(&t);
            if (raw && raw->code == swf::tag::DefineButtonSound) {
                auto b = std::make_unique<ButtonSounds>();
                // The first record that parses for a button id is kept; later ones are ignored.
                if (parseButtonSound(raw->body.data(), raw->body.size(), *b) && !buttonSounds_.count(b->buttonId))
                    buttonSounds_[b->buttonId] = std::move(b);
                continue;
            }
            if (!raw || raw->code != swf::tag::ExportAssets) continue;
            for (auto& [id, name] : parseExports(raw->body.data(), raw->body.size())) {
                // emplace leaves an existing entry alone, so the first export of a name wins in
                // both maps, including names that differ only in case in the folded one.
                exports_.emplace(name, id);
                exportsFolded_.emplace(folded(name), id);
            }
        }
}

MovieSound::~MovieSound() {
    connect(nullptr);
    // Another listener may have been installed since, and it must not be removed.
    if (player_.soundListener() == this) player_.setSoundListener(nullptr);
    for (auto& [serial, cs] : streams_) mixer_.stopVoice(cs.voice);
}

// The old runner is released before the new one is set, so passing the same runner again still
// ends with it connected.
void MovieSound::connect(display::ScriptRunner* scripts) {
    if (scripts_) scripts_->setSoundControl(nullptr);
    scripts_ = scripts;
    if (scripts_) scripts_->setSoundControl(this);
}

// Parses a sound on first request and keeps it in definitions_, which owns the returned object. An
// id that is missing, is not a DefineSound or does not parse gives null and is not cached.
MovieSound::Definition* MovieSound::definition(uint16_t id) {
    auto it = definitions_.find(id);
    if (it != definitions_.end()) return it->second.get();
    const swf::Character* c = player_.movie().character(id);
    const auto* raw = c ? std::get_if<swf::RawCharacter>(c) : nullptr;
    if (!raw || raw->tag.code != swf::tag::DefineSound) return nullptr;
    auto d = std::make_unique<Definition>();
    uint16_t parsedId = 0;
    if (!parseDefineSound(raw->tag.body.data(), raw->tag.body.size(), parsedId, d->record)) return nullptr;
    Definition* out = d.get();
    definitions_[id] = std::move(d);
    return out;
}

// A sound's handle is kept in its definition, so play and stopSound hand the mixer the same
// pointer for the same id.
audio::SoundHandle MovieSound::decoded(uint16_t id) {
    Definition* d = definition(id);
    if (!d) return nullptr;
    if (!d->pcm) {
        d->pcm = audio::decodeSound(d->record);
        d->record.data.clear();  // the samples are all that is needed from now on
        d->record.data.shrink_to_fit();
    }
    return d->pcm;
}

void MovieSound::noteSound() {
    if (madeSound_) return;
    // Set before the callback runs, so a sound started from inside it does not call it again.
    madeSound_ = true;
    if (firstSound_) firstSound_();
}

// Starts an event sound, or stops the running ones when info.syncStop is set. Returns 0 if no
// voice was started; group 0 means the sound belongs to no object.
audio::VoiceId MovieSound::play(uint16_t id, const audio::SoundInfo& info, audio::GroupId group) {
    audio::SoundHandle pcm = decoded(id);
    if (!pcm) return 0;
    if (info.syncStop) {
        mixer_.stopSound(pcm.get());
        return 0;
    }
    // setLevels only refreshes groups listed in soundGroups_, so levels set before a group's first
    // sound have to reach the mixer here, before the voice starts.
    if (group && soundGroups_.insert(group).second) updateGains(group);
    audio::VoiceId v = mixer_.startSound(pcm, info, group);
    if (v) noteSound();
    return v;
}

std::optional<audio::StreamHead> MovieSound::timelineHead(display::MovieClip& clip) {
    // Clips of the same character share a timeline and so a cache entry. The + 1 keeps character 0
    // apart from key 0, which stands for a clip without a parent.
    const uint64_t key = clip.parent() ? uint64_t(clip.characterId()) + 1 : 0;
    auto it = heads_.find(key);
    if (it != heads_.end()) return it->second;
    std::optional<audio::StreamHead> head;
    for (int f = 1; f <= clip.totalFrames() && !head; ++f) {
        const swf::Frame* fr = clip.frameTags(f);
        if (!fr) break;
        for (const swf::FrameTag& t : fr->tags) {
            const auto* raw = std::get_if<swf::RawTag>(&t);
            if (!raw || (raw->code != swf::tag::SoundStreamHead && raw->code != swf::tag::SoundStreamHead2)) continue;
            audio::StreamHead h;
            if (parseStreamHead(raw->body.data(), raw->body.size(), h)) {
                head = h;
                break;
            }
        }
    }
    // A failed search is cached too, so a timeline without a head is scanned once.
    heads_[key] = head;
    return head;
}

// Runs the sound tags of a frame just entered. Event sounds start as their tags are met, but the
// stream block is only remembered and fed after the loop, so a head in the same frame takes effect
// first wherever it stands. If a frame has several blocks, the last one is used.
void MovieSound::frameEntered(display::MovieClip& clip, int frame) {
    const swf::Frame* fr = clip.frameTags(frame);
    if (!fr) return;
    const std::vector<uint8_t>* block = nullptr;
    ClipStream* cs = nullptr;
    auto it = streams_.find(clip.serial());
    if (it != streams_.end()) cs = &it->second;
    for (const swf::FrameTag& t : fr->tags) {
        const auto* raw = std::get_if<swf::RawTag>(&t);
        if (!raw) continue;
        const uint8_t* p = raw->body.data();
        const size_t n = raw->body.size();
        switch (raw->code) {
            case swf::tag::StartSound: {
                uint16_t id = 0;
                audio::SoundInfo info;
                if (parseStartSound(p, n, id, info)) play(id, info, clip.serial());
                break;
            }
            case swf::tag::StartSound2: {
                std::string name;
                audio::SoundInfo info;
                int id = -1;
                if (parseStartSound2(p, n, name, info) && (id = exportedSound(name)) >= 0)
                    play(static_cast<uint16_t>(id), info, clip.serial());
                break;
            }
            case swf::tag::SoundStreamHead:
            case swf::tag::SoundStreamHead2: {
                audio::StreamHead head;
                if (!parseStreamHead(p, n, head)) break;
                if (!cs) cs = &streams_[clip.serial()];
                // A new head starts a new stream.
                mixer_.stopVoice(cs->voice);
                // A zero voice makes streamBlock open a new stream with this head.
                cs->voice = 0;
                cs->head = head;
                cs->hasHead = true;
                break;
            }
            case swf::tag::SoundStreamBlock:
                block = &raw->body;
                break;
            default:
                break;
        }
    }
    if (block) {
        if (!cs) cs = &streams_[clip.serial()];
        streamBlock(clip, frame, *cs, *block);
    } else if (cs) {
        // The voice keeps playing what it has, but syncStream passes over this stream until a
        // block is fed again.
        cs->fed = false;
    }
    // Must follow streamBlock, which compares the frame with the previous value. Frames without a
    // block count as well: with blocks in 5 and 7 only, entering 6 lets 7 continue the stream.
    if (cs) cs->lastFrame = frame;
}

void MovieSound::streamBlock(display::MovieClip& clip, int frame, ClipStream& cs, const std::vector<uint8_t>& block) {
    if (!cs.hasHead) {
        std::optional<audio::StreamHead> head = timelineHead(clip);
        if (!head) return;  // blocks without a head cannot be decoded
        cs.head = *head;
        cs.hasHead = true;
    }
    // The next frame continues the stream; anything else (a goto, a loop back) starts it anew
    // from this frame's block.
    const bool continues = cs.voice && frame == cs.lastFrame + 1 && mixer_.streamStatus(cs.voice).active;
    // After frame 5, frame 6 feeds the running voice, while a jump to 2 stops it and opens a new
    // one. A voice the mixer reports as inactive is replaced in the same way.
    if (!continues) {
        mixer_.stopVoice(cs.voice);
        if (soundGroups_.insert(clip.serial()).second) updateGains(clip.serial());
        cs.voice = mixer_.startStream(cs.head, clip.serial());
        if (cs.voice) noteSound();
    }
    if (cs.voice) mixer_.feedStream(cs.voice, block.data(), block.size(), frame);
    cs.fed = cs.voice != 0;
}

void MovieSound::buttonTransition(const display::DisplayObject& button, int transition) {
    if (transition < 0 || transition > 3) return;
    auto it = buttonSounds_.find(button.characterId());
    // A sound id of 0 means this transition has no sound.
    if (it == buttonSounds_.end() || !it->second->sound[transition]) return;
    play(it->second->sound[transition], it->second->info[transition], button.serial());
}

// Cleans up after a frame. Groups of vanished objects move from soundGroups_ to retiredGroups_,
// where later level changes no longer touch them, while streams of vanished clips are stopped at
// once.
void MovieSound::frameDone() {
    // A removed clip's sounds play on at the levels they had; its group is forgotten once
    // they have ended.
    for (auto it = soundGroups_.begin(); it != soundGroups_.end();) {
        if (player_.find(*it)) {
            ++it;
            continue;
        }
        retiredGroups_.push_back(*it);
        it = soundGroups_.erase(it);
    }
    for (size_t i = 0; i < retiredGroups_.size();) {
        if (mixer_.groupActive(retiredGroups_[i])) {
            ++i;
            continue;
        }
        mixer_.clearGroupTransform(retiredGroups_[i]);
        // The last entry fills the gap, and i stays put so that the moved entry is checked next.
        retiredGroups_[i] = retiredGroups_.back();
        retiredGroups_.pop_back();
    }
    for (auto it = levels_.begin(); it != levels_.end();)
        it = player_.find(it->first) ? std::next(it) : levels_.erase(it);
    for (auto it = streams_.begin(); it != streams_.end();) {
        display::DisplayObject* o = player_.find(it->first);
        display::MovieClip* clip = o ? o->asClip() : nullptr;
        if (!clip) {
            mixer_.stopVoice(it->second.voice);
            it = streams_.erase(it);
            continue;
        }
        // A stopped timeline silences its stream at once; its next block starts it again.
        if (!clip->isPlaying() && it->second.voice) {
            mixer_.stopVoice(it->second.voice);
            // Clearing the voice makes the next block open a new stream; the head is kept for it.
            it->second.voice = 0;
            it->second.fed = false;
        }
        ++it;
    }
}

// Picks the stream to synchronise with: the root's if it was fed on its latest frame, otherwise
// the first fed one in map order. If the chosen voice is no longer active the result is empty, and
// no other stream is tried.
std::optional<audio::StreamStatus> MovieSound::syncStream() const {
    const uint64_t root = player_.root().serial();
    const ClipStream* pick = nullptr;
    for (const auto& [serial, cs] : streams_) {
        if (!cs.fed || !cs.voice) continue;
        if (!pick || serial == root) pick = &cs;
        if (serial == root) break;
    }
    if (!pick) return std::nullopt;
    audio::StreamStatus s = mixer_.streamStatus(pick->voice);
    if (!s.active) return std::nullopt;
    return s;
}

// ---- the Sound object ---------------------------------------------------------------------

audio::GroupId MovieSound::groupOf(avm1::DisplayNode* target) const {
    // 0 also results while no script runner is connected, since the serial comes from it.
    return target && scripts_ ? scripts_->serialOf(target) : 0;
}

int MovieSound::exportedSound(const std::string& linkage) {
    auto it = exports_.find(linkage);
    // The exact spelling is tried first, and only a miss falls back to the lower-cased names.
    if (it == exports_.end()) it = exportsFolded_.find(folded(linkage));
    if (it == exportsFolded_.end() || !definition(it->second)) return -1;
    return it->second;
}

// Works before and after decoding, as it reads only the record's header fields: 44100 samples at
// 22050 Hz give 2000 ms. Unknown sounds give 0.
double MovieSound::durationMs(int sound) {
    if (sound < 0 || sound > 0xFFFF) return 0;
    Definition* d = definition(static_cast<uint16_t>(sound));
    if (!d) return 0;
    // The declared sample count, as the reference player reports it.
    return std::round(double(d->record.sampleCount) * 1000.0 / audio::sampleRateForCode(d->record.rateCode));
}

avm1::SoundControl::VoiceId MovieSound::start(int sound, avm1::DisplayNode* target, double offsetSeconds, int loops) {
    if (sound < 0 || sound > 0xFFFF) return 0;
    audio::SoundInfo info;
    if (offsetSeconds > 0) {
        info.hasInPoint = true;
        // The in point counts 44.1 kHz samples whatever the sound's own rate: 0.5 s becomes 22050.
        // The min keeps huge offsets within 32 bits.
        info.inPoint44 = static_cast<uint32_t>(std::min(offsetSeconds * 44100.0, 4294967295.0));
    }
    // Zero or negative loop counts play the sound once.
    info.loopCount = static_cast<uint16_t>(std::clamp(loops, 1, 32767));
    return play(static_cast<uint16_t>(sound), info, groupOf(target));
}

void MovieSound::stopSound(int sound) {
    if (sound < 0 || sound > 0xFFFF) return;
    // Stops the sound by its handle, whichever object started it.
    if (audio::SoundHandle pcm = decoded(static_cast<uint16_t>(sound))) mixer_.stopSound(pcm.get());
}

void MovieSound::stopTarget(avm1::DisplayNode* target) {
    if (!target) {
        mixer_.stopAll();
        return;
    }
    const audio::GroupId g = groupOf(target);
    if (!g) return;
    // The target's sounds and those of the clips inside it.
    for (uint64_t group : soundGroups_)
        for (display::DisplayObject* o = player_.find(group); o; o = o->parent())
            if (o->serial() == g) {
                mixer_.stopGroup(group);
                break;
            }
    // Covers a target whose group is not in soundGroups_, which the loop would miss.
    mixer_.stopGroup(g);
}

double MovieSound::positionMs(VoiceId voice) {
    if (!mixer_.isActive(voice)) return -1;
    return mixer_.positionMs(voice);
}

avm1::SoundControl::Levels MovieSound::levels(avm1::DisplayNode* target) {
    if (!target) return globalLevels_;
    auto it = levels_.find(groupOf(target));
    // Group 0 is never stored, so a target without a serial also reads as default levels.
    return it == levels_.end() ? Levels{} : it->second;
}

void MovieSound::setLevels(avm1::DisplayNode* target, const Levels& l) {
    if (!target) {
        globalLevels_ = l;
        mixer_.setGlobalTransform(transformOf(l));
        return;
    }
    audio::GroupId g = groupOf(target);
    if (!g) return;
    levels_[g] = l;
    // Clips nested in the target inherit its levels, so each known group is recomputed rather than
    // just g.
    for (uint64_t group : soundGroups_) updateGains(group);
}

// Climbs from the group's object to the top, laying each ancestor's levels over the gains gathered
// so far. The order matters because left and right can be cross-mixed.
void MovieSound::updateGains(audio::GroupId group) {
    audio::StereoGains gains;
    bool any = false;
    for (display::DisplayObject* o = player_.find(group); o; o = o->parent()) {
        auto it = levels_.find(o->serial());
        if (it == levels_.end()) continue;
        gains = audio::StereoGains::compose(audio::StereoGains::from(transformOf(it->second)), gains);
        any = true;
    }
    // With no levels set anywhere on the path, the group's entry is cleared instead of storing
    // default gains.
    if (any) mixer_.setGroupGains(group, gains);
    else mixer_.clearGroupTransform(group);
}

std::vector<avm1::SoundControl::VoiceId> MovieSound::takeCompleted() { return mixer_.takeCompleted(); }

}  // namespace flash::sound
