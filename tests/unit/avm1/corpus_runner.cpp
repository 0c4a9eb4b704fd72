/*
 * Plays a movie without a display layer: it reads the tags, refuses the movie if one is outside a
 * short list, and turns the rest into per-frame action blocks on the stub host's root clip. A loop
 * then plays the requested number of frames, moving a virtual clock by one frame interval each
 * time. Scripts, events and timers all write to the host's log, which becomes the result's trace.
 * The host must exist before the VM and be attached to it before any script runs.
 */
#include "corpus_runner.h"

#include <fstream>
#include <sstream>

#include "avm1/vm.h"
#include "mini_swf.h"
#include "stub_host.h"

namespace avm1test {

namespace {

// Codes listed here are either handled below (1, 12, 43, 65) or can be ignored. Sprites (39) and
// their init actions (59) are absent, so a movie with either is refused.
bool harmlessTag(int code) {
    switch (code) {
        case 0: case 1: case 9: case 12: case 24: case 41: case 43: case 58: case 63: case 64: case 65:
        case 69: case 77: case 255:
            return true;
    }
    return false;
}

void runScripts(avm1::Vm& vm, StubClip* clip, int frame) {
    std::vector<avm1::ActionCode> blocks;
    clip->frameActions(frame, blocks);
    for (auto& b : blocks) vm.runActions(clip, b);
}

// Gathers the whole clip tree before calling any handler, because a handler may create clips and
// so change the children being walked. A clip made by a handler gets its first event on the next
// frame.
void dispatchEnterFrame(avm1::Vm& vm, StubClip* c) {
    std::vector<StubClip*> all;
    std::vector<StubClip*> stack{c};
    while (!stack.empty()) {
        StubClip* x = stack.back();
        stack.pop_back();
        all.push_back(x);
        for (auto& kv : x->children_) stack.push_back(kv.second.get());
    }
    for (auto* x : all) vm.dispatchEvent(x, "onEnterFrame");
}

}  // namespace

int framesOfTestToml(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    int frames = 1;
    while (std::getline(f, line)) {
        for (const char* key : {"num_frames", "num_ticks"}) {
            // The key must start the line. If several lines match, the last one wins, and a file
            // that cannot be opened gives 1.
            if (line.rfind(key, 0) == 0) {
                auto eq = line.find('=');
                if (eq != std::string::npos) frames = std::atoi(line.c_str() + eq + 1);
            }
        }
    }
    return frames;
}

CorpusResult runRootTimelineMovie(const std::string& path, int frames) {
    CorpusResult r;
    MiniSwf swf;
    std::string err;
    if (!readMiniSwf(path, swf, err)) { r.whyNot = err; return r; }
    for (auto& t : swf.tags)
        if (!harmlessTag(t.code)) { r.whyNot = "tag " + std::to_string(t.code); return r; }
    r.runnable = true;
    StubHost host(swf.version);
    // The reference traces were recorded with the clock at 2001-02-03 04:05:06 in a zone at
    // UTC+05:45.
    host.epochBaseMs = 981152406000.0;
    host.offsetMinutes = 345;
    avm1::Vm vm(host, swf.version);
    host.attach(vm);
    StubClip* root = host.root.get();
    // Blocks point into this buffer and share its ownership, so their bytes stay valid as long as
    // a block exists.
    auto data = std::make_shared<std::vector<std::uint8_t>>(swf.body);
    std::vector<avm1::ActionCode> current;
    int frameNo = 0;
    for (auto& t : swf.tags) {
        if (t.code == 12) {
            avm1::ActionCode c;
            c.owner = data;
            c.data = data->data() + t.offset;
            c.size = t.length;
            c.swfVersion = swf.version;
            current.push_back(c);
        } else if (t.code == 43) {
            std::string label(reinterpret_cast<const char*>(data->data() + t.offset));
            // Labels map to frame indexes from 0, the number of ShowFrame tags seen so far.
            root->labels_[label] = frameNo;
        } else if (t.code == 65 && t.length >= 4) {
            vm.setScriptLimits(data->at(t.offset) | (data->at(t.offset + 1) << 8),
                               data->at(t.offset + 2) | (data->at(t.offset + 3) << 8));
        } else if (t.code == 1) {
            root->frames_.push_back(std::move(current));
            current.clear();
            ++frameNo;
        }
    }
    // Actions after the last ShowFrame get a frame of their own. A movie with no frames gets an
    // empty one, so index 0 exists and the modulo below never divides by 0.
    if (!current.empty() || root->frames_.empty()) root->frames_.push_back(std::move(current));
    double interval = swf.frameRate > 0 ? 1000.0 / swf.frameRate : 1000.0 / 12;
    int total = static_cast<int>(root->frames_.size());
    for (int f = 0; f < frames && !host.quit; ++f) {
        if (f == 0) {
            runScripts(vm, root, 0);
        } else {
            // Handlers run before the playhead moves, so one that stops the clip keeps it on its
            // current frame.
            dispatchEnterFrame(vm, root);
            if (root->playing_ && total > 1) {
                root->currentFrame_ = (root->currentFrame_ + 1) % total;
                // The new frame's scripts run right here, so a request still pending would run
                // them twice.
                root->pendingFrameScripts_ = false;
                runScripts(vm, root, root->currentFrame_);
            }
        }
        // A script that jumps to another frame sets the flag again. The cap of 100 ends scripts
        // that keep jumping back and forth.
        for (int guard = 0; root->pendingFrameScripts_ && guard < 100; ++guard) {
            root->pendingFrameScripts_ = false;
            runScripts(vm, root, root->currentFrame_);
        }
        // The clock moves first, so timers that came due during this frame fire before the next
        // one begins.
        host.timeMs += interval;
        vm.runTimers();
        vm.collectGarbage();
    }
    r.trace = host.joined();
    return r;
}

}  // namespace avm1test
