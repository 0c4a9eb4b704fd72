// The sounds of a running movie: the timelines' sound tags and the Sound object, played through
// an audio::Mixer. It hears every frame a timeline enters (Player::setSoundListener) and
//   - StartSound / StartSound2 start, stop or skip event sounds as their SOUNDINFO says;
//   - SoundStreamBlock feeds the clip's stream voice, started at the clip's SoundStreamHead
//     format; a jump (a goto, or a loop back to frame 1) restarts the stream from the block of
//     the frame the timeline lands on, as the reference player does;
//   - the Sound object's calls (avm1::SoundControl) start exported sounds and set the levels
//     of a clip's sounds (the clip is the mixer group) or of the whole movie (global levels).
// Whoever consumes the mix calls Mixer::render; this class never waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/mixer.h"
#include "avm1/sound_control.h"
#include "display/display_object.h"

namespace flash::display {
class Player;
class ScriptRunner;
}  // namespace flash::display

namespace flash::sound {

struct ButtonSounds;

// The player's frame rate in 8.8 fixed point, for audio::FrameClock (the rate the timeline
// really runs at: a movie that declares none plays at 12 frames per second).
uint16_t frameRate88(const display::Player& player);

// Frames a real-time player runs in one tick to follow a stream sound, from what the stream has
// buffered (in output samples): one when on time; more, up to 1 + maxCatchUp, when the device is
// short of the stream's samples (the picture is behind: frames are dropped, the sound never
// waits); none when it holds more than a frame beyond `lead` (the device queue plus a frame).
int streamFramesToRun(uint64_t bufferedFrames44, uint64_t samplesPerFrame, uint64_t lead, int maxCatchUp);

class MovieSound : public display::TimelineListener, public avm1::SoundControl {
public:
    // Hears player's timelines from now on; call before Player::start.
    MovieSound(display::Player& player, audio::Mixer& mixer);
    ~MovieSound() override;
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    // Serves the scripts' Sound object and stopAllSounds. The runner must outlive this object
    // or be disconnected first (connect(nullptr)).
    void connect(display::ScriptRunner* scripts);

    // Called once, on the timeline's thread, when the movie first starts a sound or a stream:
    // the Windows control opens its wave device there, so a silent movie opens none.
    void setFirstSoundHandler(std::function<void()> handler) { firstSound_ = std::move(handler); }
    bool madeSound() const { return madeSound_; }

    // After each Player::start or Player::advance: stops the streams of clips that are gone or
    // stopped.
    void frameDone();

    // The stream the timeline follows: the root's when its last frame fed one, else another
    // clip's that did; nothing when no stream is being fed.
    std::optional<audio::StreamStatus> syncStream() const;

    // A button's state changed (input is the caller's): plays the sound DefineButtonSound gave
    // that change, in the button's group. Transitions are numbered as in the tag: 0 over-to-up,
    // 1 up-to-over, 2 over-to-down, 3 down-to-over.
    void buttonTransition(const display::DisplayObject& button, int transition);

    // TimelineListener
    void frameEntered(display::MovieClip& clip, int frame) override;

    // avm1::SoundControl
    int exportedSound(const std::string& linkage) override;
    double durationMs(int sound) override;
    VoiceId start(int sound, avm1::DisplayNode* target, double offsetSeconds, int loops) override;
    void stopSound(int sound) override;
    void stopTarget(avm1::DisplayNode* target) override;
    double positionMs(VoiceId voice) override;
    Levels levels(avm1::DisplayNode* target) override;
    void setLevels(avm1::DisplayNode* target, const Levels& levels) override;
    std::vector<VoiceId> takeCompleted() override;

private:
    struct Definition;
    struct ClipStream {
        audio::VoiceId voice = 0;
        int lastFrame = 0;     // the frame the clip entered last
        bool fed = false;      // that frame held a block
        bool hasHead = false;  // a head seen in a frame this clip entered
        audio::StreamHead head;
    };

    Definition* definition(uint16_t id);
    audio::SoundHandle decoded(uint16_t id);
    audio::VoiceId play(uint16_t id, const audio::SoundInfo& info, audio::GroupId group);
    void noteSound();
    std::optional<audio::StreamHead> timelineHead(display::MovieClip& clip);
    void streamBlock(display::MovieClip& clip, int frame, ClipStream& cs, const std::vector<uint8_t>& block);
    // The mixer group of a target (its clip's serial); 0 for none.
    audio::GroupId groupOf(avm1::DisplayNode* target) const;
    // A clip's levels reach the sounds of its child clips: a group's gains are the levels of
    // the clip and of every parent, composed.
    void updateGains(audio::GroupId group);

    display::Player& player_;
    audio::Mixer& mixer_;
    display::ScriptRunner* scripts_ = nullptr;
    std::unordered_map<uint16_t, std::unique_ptr<Definition>> definitions_;
    std::unordered_map<std::string, uint16_t> exports_, exportsFolded_;
    std::unordered_map<uint16_t, std::unique_ptr<ButtonSounds>> buttonSounds_;
    std::unordered_map<uint64_t, ClipStream> streams_;             // clip serial -> its stream
    std::unordered_map<uint64_t, std::optional<audio::StreamHead>> heads_;  // timeline -> first head
    std::unordered_map<uint64_t, Levels> levels_;                  // group -> Sound levels
    std::unordered_set<uint64_t> soundGroups_;                     // groups that started sounds
    std::vector<uint64_t> retiredGroups_;                          // of removed clips, still heard
    Levels globalLevels_;
    std::function<void()> firstSound_;
    bool madeSound_ = false;
};

}  // namespace flash::sound
