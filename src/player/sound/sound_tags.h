// Sound tags to the audio engine's plain records: DefineSound, StartSound / StartSound2 (with
// their SOUNDINFO), SoundStreamHead / SoundStreamHead2 and the linkage names of ExportAssets.
// Every read is bounds-checked; a tag too short for its fixed fields is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_records.h"

namespace flash::sound {

// DefineSound body (starting with the character id).
bool parseDefineSound(const uint8_t* body, size_t size, uint16_t& id, audio::SoundDefinition& out);

// StartSound: the sound's id and how to play it.
bool parseStartSound(const uint8_t* body, size_t size, uint16_t& id, audio::SoundInfo& out);
// StartSound2: the sound's class name instead of its id.
bool parseStartSound2(const uint8_t* body, size_t size, std::string& className, audio::SoundInfo& out);

// SoundStreamHead and SoundStreamHead2 share their layout.
bool parseStreamHead(const uint8_t* body, size_t size, audio::StreamHead& out);

// DefineButtonSound: the sound (0 for none) and SOUNDINFO of each of a button's four state
// changes, in the tag's order: over-to-up (leaving), up-to-over (entering), over-to-down
// (press), down-to-over (release).
struct ButtonSounds {
    uint16_t buttonId = 0;
    uint16_t sound[4] = {0, 0, 0, 0};
    audio::SoundInfo info[4];
};
bool parseButtonSound(const uint8_t* body, size_t size, ButtonSounds& out);

// ExportAssets: (character id, linkage name) pairs.
std::vector<std::pair<uint16_t, std::string>> parseExports(const uint8_t* body, size_t size);

// Envelope points a SOUNDINFO may hold at most; a byte count limits them anyway.
constexpr size_t kMaxEnvelopePoints = 255;

}  // namespace flash::sound
