// What the ActionScript Sound object asks of the player's sound engine. The VM knows nothing of
// mixers or decoders: the player implements this interface and hands it out through
// Host::sound(). A target is the clip a Sound object was made for; nullptr stands for the whole
// movie (new Sound() without a target), whose levels are the global ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avm1 {

class DisplayNode;
class Vm;

class SoundControl {
public:
    using VoiceId = std::uint32_t;  // 0: nothing is playing

    // Volume and the four channel levels, integer percentages as the Sound object keeps them.
    struct Levels {
        std::int32_t volume = 100;
        std::int32_t ll = 100, lr = 0, rl = 0, rr = 100;
    };

    virtual ~SoundControl() = default;

    // The sound exported under a linkage name (ExportAssets of a DefineSound), or -1.
    virtual int exportedSound(const std::string& linkage) = 0;
    // A sound's length in milliseconds.
    virtual double durationMs(int sound) = 0;
    // Plays a sound for a target from offsetSeconds into it, `loops` times; 0 when nothing starts.
    virtual VoiceId start(int sound, DisplayNode* target, double offsetSeconds, int loops) = 0;
    // Stops every instance of one sound.
    virtual void stopSound(int sound) = 0;
    // Stops every sound of a target and of the clips inside it (every sound for nullptr).
    virtual void stopTarget(DisplayNode* target) = 0;
    // Milliseconds into the sound a voice is playing, or -1 once it has ended.
    virtual double positionMs(VoiceId voice) = 0;
    virtual Levels levels(DisplayNode* target) = 0;
    virtual void setLevels(DisplayNode* target, const Levels& levels) = 0;
    // Voices that played to their end since the last call, oldest first.
    virtual std::vector<VoiceId> takeCompleted() = 0;
};

// The Sound class (sound.cpp), installed with the other system objects.
void installSound(Vm& vm);
// Calls onSoundComplete of the Sound objects whose sounds have ended since the last call. The
// script runner calls it once per frame, after the frame's scripts.
void deliverSoundEvents(Vm& vm);

}  // namespace avm1
