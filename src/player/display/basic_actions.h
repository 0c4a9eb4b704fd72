// Runs the frame scripts that only steer timelines (stop, play, goto frame or label, next and
// previous frame), until the script engine takes over. A script with any other action is left
// alone as a whole, since running only part of it could do what the author never wrote.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "display/display_object.h"

namespace flash::display {

// One timeline action of a frame script.
struct TimelineAction {
    enum class Op : uint8_t { Stop, Play, NextFrame, PrevFrame, GotoFrame, GotoLabel };
    Op op;
    int frame = 0;      // GotoFrame: 0-based as stored
    std::string label;  // GotoLabel
};

// The actions of a DoAction body, or false when it holds anything but timeline actions.
bool parseTimelineActions(const std::vector<uint8_t>& body, std::vector<TimelineAction>& out);

class BasicFrameActions : public TimelineListener {
public:
    void frameEntered(MovieClip& clip, int frame) override;
    void framesDone(Player& player) override;

    // Frame scripts run per tick at most; a script that keeps jumping is cut off there.
    static constexpr int kMaxScriptsPerTick = 10000;

private:
    struct Pending {
        uint64_t clip;
        int frame;
    };
    std::deque<Pending> queue_;
};

}  // namespace flash::display
