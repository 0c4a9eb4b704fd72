/*
 * Queues the frames that carry a script as clips enter them, then runs those scripts together once
 * the frames are done. frameEntered appends a clip serial and frame number to queue_; framesDone
 * takes entries from the front, looks the clip up again and has parseTimelineActions turn each
 * script into a list of actions. Those are applied to the clip in order, so a script is fully
 * decoded before its first action runs.
 */
#include "display/basic_actions.h"

#include "display/movie_clip.h"
#include "display/player.h"
#include "swf/bit_reader.h"
#include "swf/tags.h"

namespace flash::display {

bool parseTimelineActions(const std::vector<uint8_t>& body, std::vector<TimelineAction>& out) {
    out.clear();
    swf::BitReader r(body.data(), body.size());
    while (!r.atEnd()) {
        uint8_t code = r.u8();
        // A zero code ends the script; a body that simply runs out is accepted too.
        if (code == 0x00) break;
        // Codes from 0x80 up carry a 16-bit length and a payload. Bytes 81 02 00 04 00 give len 2
        // and GotoFrame with frame 4.
        uint16_t len = code >= 0x80 ? r.u16() : 0;
        const uint8_t* payload = r.bytes(len);
        if (!r.ok()) return false;
        swf::BitReader p(payload, len);
        TimelineAction a{};
        switch (code) {
        case 0x04: a.op = TimelineAction::Op::NextFrame; break;
        case 0x05: a.op = TimelineAction::Op::PrevFrame; break;
        case 0x06: a.op = TimelineAction::Op::Play; break;
        case 0x07: a.op = TimelineAction::Op::Stop; break;
        case 0x81:
            a.op = TimelineAction::Op::GotoFrame;
            a.frame = p.u16();
            break;
        case 0x8C:
            a.op = TimelineAction::Op::GotoLabel;
            a.label = p.string();
            break;
        default:
            // Actions decoded so far stay in out, so callers must ignore it on false.
            return false;
        }
        out.push_back(std::move(a));
    }
    return true;
}

void BasicFrameActions::frameEntered(MovieClip& clip, int frame) {
    const swf::Frame* f = clip.frameTags(frame);
    if (!f) return;
    for (const swf::FrameTag& t : f->tags) {
        const auto* raw = std::get_if<swf::RawTag>(&t);
        if (raw && raw->code == swf::tag::DoAction) {
            // One entry per frame is enough, since framesDone walks all its DoAction tags.
            queue_.push_back({clip.serial(), frame});
            return;
        }
    }
}

void BasicFrameActions::framesDone(Player& player) {
    int budget = kMaxScriptsPerTick;
    std::vector<TimelineAction> actions;
    // Every entry taken uses up budget, even when its clip is gone.
    while (!queue_.empty() && budget-- > 0) {
        Pending p = queue_.front();
        queue_.pop_front();
        DisplayObject* o = player.find(p.clip);
        MovieClip* clip = o ? o->asClip() : nullptr;
        const swf::Frame* f = clip ? clip->frameTags(p.frame) : nullptr;
        if (!f) continue;
        for (const swf::FrameTag& t : f->tags) {
            const auto* raw = std::get_if<swf::RawTag>(&t);
            if (!raw || raw->code != swf::tag::DoAction || !parseTimelineActions(raw->body, actions)) continue;
            for (const TimelineAction& a : actions) {
                if (!player.find(p.clip)) break;  // the clip went away during its own script
                switch (a.op) {
                case TimelineAction::Op::Stop: clip->stop(); break;
                case TimelineAction::Op::Play: clip->play(); break;
                case TimelineAction::Op::NextFrame:
                    clip->stop();
                    clip->gotoFrame(clip->currentFrame() + 1);
                    break;
                case TimelineAction::Op::PrevFrame:
                    clip->stop();
                    clip->gotoFrame(clip->currentFrame() - 1);
                    break;
                case TimelineAction::Op::GotoFrame:
                    clip->stop();
                    // Stored frame 4 becomes gotoFrame(5).
                    clip->gotoFrame(a.frame + 1);
                    break;
                case TimelineAction::Op::GotoLabel:
                    clip->stop();
                    clip->gotoLabel(a.label);
                    break;
                }
            }
        }
    }
    // Drops whatever the budget left over, so nothing carries into the next call.
    queue_.clear();
}

}  // namespace flash::display
