// Lists the action blocks of a SWF's root timeline (debugging aid for corpus movies).
#include <cstdio>

#include "avm1/actions.h"
#include "mini_swf.h"

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: avm1_dis MOVIE.swf\n"); return 2; }
    avm1test::MiniSwf swf;
    std::string err;
    if (!avm1test::readMiniSwf(argv[1], swf, err)) { std::fprintf(stderr, "%s\n", err.c_str()); return 1; }
    std::printf("SWF %d, %d frames\n", swf.version, swf.frameCount);
    int frame = 1;
    // A lambda has no name for itself, so the caller passes it in as self for the recursion into
    // sprites. The frame count is local to each call, so a sprite's frames are numbered from 1
    // apart from the root's.
    auto dump = [&](const std::vector<avm1test::MiniTag>& tags, const char* where, auto& self) -> void {
        int fr = 1;
        for (auto& t : tags) {
            if (t.code == 1) { ++fr; continue; }
            if (t.code == 39) {
                // A sprite's body opens with its id, low byte first: 0x05 0x01 gives 261.
                unsigned id = swf.body[t.offset] | (swf.body[t.offset + 1] << 8);
                std::string w = std::string("sprite ") + std::to_string(id);
                self(avm1test::spriteTags(swf, t), w.c_str(), self);
                continue;
            }
            if (t.code == 12 || t.code == 59) {
                // DoInitAction starts with a two-byte sprite id. It has to be skipped and taken
                // off the length, or the disassembler would read the id as opcodes.
                std::size_t off = t.offset + (t.code == 59 ? 2 : 0);
                std::size_t len = t.length - (t.code == 59 ? 2 : 0);
                std::printf("=== %s frame %d %s\n", where, fr, t.code == 59 ? "DoInitAction" : "DoAction");
                avm1::ActionCode c;
                // The block only points into swf.body, so swf must outlive it.
                c.data = swf.body.data() + off;
                c.size = len;
                c.swfVersion = swf.version;
                std::fputs(avm1::disassemble(c).c_str(), stdout);
            } else if (t.code != 0) {
                std::printf("--- %s frame %d tag %d (%zu bytes)\n", where, fr, t.code, t.length);
            }
        }
    };
    dump(swf.tags, "root", dump);
    (void)frame;
    return 0;
}
