// Runs a movie's ActionScript 1/2 on the display list: frame scripts (DoAction), DoInitAction,
// clip events of PlaceObject2/3 and the handlers scripts set (onEnterFrame, onLoad, ...).
//
// Frame scripts are queued as the timelines enter frames and run at the end of the tick, after
// the display list has been updated, in the order the frames were entered: each clip's
// enterFrame event before its own frame, and a frame's action tags in tag order with the first
// frames of the clips it places. The movie clips reach the VM through
// ClipNode, one per live clip or button.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <set>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <vector>

#include "avm1/host.h"
#include "avm1/vm.h"
#include "display/display_object.h"

namespace flash::display {

class ClipNode;
class TextFieldNode;

class ScriptRunner : public TimelineListener, public avm1::Host {
public:
    // The runner listens to player's timelines from now on; call before Player::start.
    // limits bound the VM's work (the fuzz targets lower them to stay fast).
    ScriptRunner(Player& player, std::shared_ptr<const swf::Movie> movie, avm1::VmLimits limits = {});
    ~ScriptRunner() override;

    // Where trace() lines go (one call per line, without the newline); none by default.
    void setTraceSink(std::function<void(std::string_view)> sink) { traceSink_ = std::move(sink); }
    // The wall clock Date sees when the movie starts, and the local zone's offset from UTC.
    void setClock(double startEpochMs, int utcOffsetMinutes) {
        startEpochMs_ = startEpochMs;
        utcOffsetMinutes_ = utcOffsetMinutes;
    }

    // The size of the window the stage is shown in (Stage.width with scaleMode "noScale").
    void setViewport(int width, int height) {
        viewportWidth_ = width;
        viewportHeight_ = height;
    }

    // TimelineListener
    void clipStepping(MovieClip& clip) override;
    void frameEntered(MovieClip& clip, int frame) override;
    void frameActions(MovieClip& clip, int frame, size_t fromTag, size_t toTag) override;
    void objectPlaced(DisplayObject& o) override;
    void objectRemoved(DisplayObject& o) override;
    bool unloadsFirst(DisplayObject& o) override;
    void unloadStarted(DisplayObject& o) override;
    void placeFailed(MovieClip& clip, int depth) override;
    void framesDone(Player& player) override;

    // avm1::Host
    void trace(std::string_view line) override;
    avm1::DisplayNode* level(int n) override;
    double timerMs() override;
    double epochMs() override { return startEpochMs_ + timerMs(); }
    int localOffsetMinutes(double) override { return utcOffsetMinutes_; }
    double stageWidth() override;
    double stageHeight() override;
    int rootSwfVersion() override;
    std::string quality() override;
    void setQuality(const std::string& q) override;
    void toggleQuality() override;
    // fscommand("quit"): the movie asks the player to close; headless runs stop there.
    void getURL(const std::string& url, const std::string& window, int method) override;
    double viewportWidth() override { return viewportWidth_ > 0 ? viewportWidth_ : stageWidth(); }
    double viewportHeight() override { return viewportHeight_ > 0 ? viewportHeight_ : stageHeight(); }
    std::uint32_t movieFileAttributes() override { return movie_->fileAttributes; }
    avm1::SoundControl* sound() override { return sound_; }
    void stopAllSounds() override;

    // True once a script asked the player to quit (fscommand "quit"); from then on trace()
    // lines are dropped, as the reference player's log ends there.
    bool quitRequested() const { return quitRequested_; }

    // The sound engine behind the Sound object and stopAllSounds; none by default.
    void setSoundControl(avm1::SoundControl* s) { sound_ = s; }
    // The serial of the display object behind a node of this runner, or 0.
    uint64_t serialOf(const avm1::DisplayNode* node) const;
    bool measureText(avm1::Object* format, const std::string& text, double wrapWidth, TextExtent& out) override;
    std::string staticTextOf(avm1::DisplayNode* clip) override;
    bool drawNode(avm1::DisplayNode* node, const double matrix[6], const double cx[8], const int clip[4], bool smoothing,
                  int width, int height, std::uint32_t* pixels) override;  // in bitmap_draw.cpp
    void queueHandler(avm1::DisplayNode* node, const char* handler) override;

    // For the nodes.
    Player& player() { return player_; }
    avm1::Vm& vm() { return *vm_; }
    ClipNode* nodeOf(const DisplayObject* o);
    // The script node of any scriptable object: clips, buttons and text fields.
    avm1::DisplayNode* scriptNodeOf(const DisplayObject* o);
    avm1::ActionCode code(const std::vector<uint8_t>& bytes, size_t offset = 0) const;
    // The code of a tag, run as the SWF version of the movie it came from.
    avm1::ActionCode code(const swf::RawTag& tag, size_t offset = 0) const;
    // The sprite exported under a linkage name, or 0.
    uint16_t exportedSprite(const std::string& linkage) const;
    // The linkage name the next placed clip is bound with (attachMovie).
    void setPendingLinkage(const std::string& l) { pendingLinkage_ = l; }
    // Runs the initialize and construct events queued so far (a script placed a clip).
    void runConstructionNow();

    // Scripts run per tick at most; a movie that keeps queueing is cut off there.
    static constexpr int kMaxQueuedPerTick = 20000;
    static constexpr int kMaxTimerRunsPerTick = 100;

private:
    struct Pending {
        enum class Kind : uint8_t { Frame, ClipEvent, Handler, Initialize, Construct, Unload, InitAction } kind;
        uint64_t serial;
        int frame = 0;         // Frame: its action tags in [fromTag, toTag)
        uint32_t event = 0;    // ClipEvent: the event bit
        const char* handler = nullptr;
        size_t fromTag = 0, toTag = kAllTags;
        uint16_t sprite = 0;  // InitAction: the sprite whose DoInitAction tags run
    };
    void bind(DisplayObject& o);
    void unbindTree(DisplayObject& o);
    bool hasUnloadHandler(DisplayObject& o, int depthLeft);
    void runUnloadHandlers(DisplayObject& o);
    void finishUnloads();
    void releaseRemoved();
    void drain();
    void runPending(const Pending& p);
    void runClipEvent(MovieClip& clip, uint32_t eventBit);
    // Runs a sprite's init actions (once), or queues them (deferred).
    void queueInitActions(uint16_t spriteId, bool deferred = false);
    void scanDefinitionTags(const swf::Frame& f);
    void bindTextField(DisplayObject& o);
    void unbindTextField(DisplayObject& o);
    void syncTextVariables();

    Player& player_;
    std::shared_ptr<const swf::Movie> movie_;
    std::unique_ptr<avm1::Vm> vm_;
    std::unordered_map<uint64_t, std::unique_ptr<ClipNode>> nodes_;
    std::unordered_map<uint64_t, std::unique_ptr<TextFieldNode>> textNodes_;
    std::vector<std::unique_ptr<TextFieldNode>> removedText_;
    std::deque<Pending> queue_;
    // Initialize and construct events of newly placed clips run before anything else queued:
    // every initialize event first, then the constructors.
    std::deque<Pending> initQueue_, constructQueue_;
    std::function<void(std::string_view)> traceSink_;
    int viewportWidth_ = 0, viewportHeight_ = 0;
    double startEpochMs_ = 0;
    int utcOffsetMinutes_ = 0;
    std::unordered_map<uint16_t, std::vector<const swf::RawTag*>> initActions_;  // sprite id -> DoInitAction
    std::unordered_set<uint16_t> initDone_;
    std::unordered_map<std::string, uint16_t> exports_;  // lower-cased linkage -> id
    std::vector<std::unique_ptr<ClipNode>> removed_;  // kept until the tick's scripts are done
    std::vector<Pending> lateUnloads_;  // queued after the actions of the parent's frame
    bool quitRequested_ = false;
    std::vector<uint64_t> unloading_;  // clips kept until the end of the tick for their unload handlers
    std::set<std::tuple<uint64_t, int, size_t>> framesRunThisTick_;  // (clip serial, frame, first tag)
    std::string pendingLinkage_;
    int unloadNesting_ = 0;
    int rootFrameEntered_ = 0;  // the root frame entered last
    bool inTimer_ = false;      // a timer's function is running
    bool rootLoadQueued_ = false;
    avm1::SoundControl* sound_ = nullptr;
};

// Bit numbers of the clip events in a CLIPACTIONS record (the flags as a little-endian word).
namespace clip_event {
constexpr uint32_t Load = 1u << 0, EnterFrame = 1u << 1, Unload = 1u << 2, Data = 1u << 8,
                   Initialize = 1u << 9, Construct = 1u << 18;
}

// One handler of a CLIPACTIONS record.
struct ClipActionRecord {
    uint32_t events = 0;
    size_t offset = 0, size = 0;  // of the action bytes within the record
};
// Splits a raw CLIPACTIONS record; swfVersion decides the width of the flags (SWF 6+: 32 bits).
std::vector<ClipActionRecord> parseClipActions(const std::vector<uint8_t>& raw, int swfVersion);

}  // namespace flash::display
