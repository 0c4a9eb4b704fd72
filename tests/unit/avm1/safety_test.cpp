// Runaway scripts are stopped (that entry only) and the movie goes on: instruction budget,
// call depth, memory, native stack, malformed bytecode.
#include <gtest/gtest.h>

#include "run_helpers.h"

using avm1test::Rig;

namespace {
avm1::VmLimits smallLimits() {
    avm1::VmLimits l;
    l.instructionsPerEntry = 200000;
    l.maxHeapBytes = 32u << 20;
    return l;
}
// The stop was reported through the host's diagnostics (never the trace).
bool logged(const Rig& r, const std::string& what) {
    for (auto& l : r.host.logs)
        if (l.find(what) != std::string::npos) return true;
    return false;
}
}  // namespace

TEST(Safety, EndlessLoopStopsAfterTheBudgetAndTheNextEntryRuns) {
    Rig r(8, smallLimits());
    EXPECT_EQ(r.run("push \"n\", 0; setvariable; top: push \"n\", \"n\"; getvariable; increment; setvariable; jump top"), "");
    EXPECT_TRUE(logged(r, "run slowly"));
    std::string first = r.run("push \"n\"; getvariable; trace");
    // Deterministic: the same budget stops at the same instruction every time.
    Rig again(8, smallLimits());
    again.run("push \"n\", 0; setvariable; top: push \"n\", \"n\"; getvariable; increment; setvariable; jump top");
    EXPECT_EQ(again.run("push \"n\"; getvariable; trace"), first);
    EXPECT_GT(std::stod(first), 1000.0);
    EXPECT_EQ(r.run("push \"still alive\"; trace"), "still alive\n");
}

TEST(Safety, RecursionStopsAtTheScriptLimitWithoutCatching) {
    Rig r(8);
    r.vm.setScriptLimits(5, 15);
    std::string out = r.run(
        "function rec() { push \"in\"; trace; push 0, \"rec\"; callfunction; pop }; "
        "try e { push 0, \"rec\"; callfunction } catch { push \"caught\"; trace }; push \"not reached\"; trace");
    EXPECT_EQ(out, "in\nin\nin\nin\n");
    EXPECT_TRUE(logged(r, "recursion"));
    EXPECT_EQ(r.run("push \"next entry\"; trace"), "next entry\n");
}

TEST(Safety, DefaultDepthLimitIs256) {
    Rig r(8);
    r.run("push \"d\", 0; setvariable; function rec() { push \"d\", \"d\"; getvariable; increment; setvariable; push 0, \"rec\"; callfunction }; "
          "push 0, \"rec\"; callfunction");
    EXPECT_EQ(r.run("push \"d\"; getvariable; trace"), "255\n");
}

TEST(Safety, DoublingStringIsStoppedAndFreed) {
    Rig r(8, smallLimits());
    auto before = avm1::liveStringBytes();
    r.run("push \"s\", \"xxxxxxxx\"; setvariable; top: push \"s\", \"s\"; getvariable; push \"s\"; getvariable; add2; setvariable; jump top");
    EXPECT_TRUE(logged(r, "memory limit"));
    EXPECT_EQ(r.run("push \"ok\"; trace"), "ok\n");
    r.run("push \"s\", 0; setvariable");
    EXPECT_LT(avm1::liveStringBytes() - before, 1 << 20);
}

TEST(Safety, AllocationLoopIsCollectedAndBounded) {
    Rig r(8, smallLimits());
    r.run("top: push 0; initobject; pop; push 0; initarray; pop; jump top");
    r.vm.collectGarbage();
    EXPECT_LT(r.vm.heapObjects(), 2000u);
}

TEST(Safety, GrowingArrayHitsTheMemoryLimit) {
    Rig r(8, smallLimits());
    r.run("push \"a\", 0; initarray; setvariable; top: push \"hello\", 1, \"a\"; getvariable; push \"push\"; callmethod; pop; jump top");
    EXPECT_EQ(r.run("push \"a\"; getvariable; push \"length\"; getmember; push 100; greater; trace"), "true\n");
}

TEST(Safety, ObjectsKeptWithoutBoundHitTheMemoryLimit) {
    // A budget large enough that memory runs out first: every object stays reachable.
    avm1::VmLimits l;
    l.instructionsPerEntry = 50'000'000;
    l.maxHeapBytes = 8u << 20;
    Rig r(8, l);
    r.run("push \"keep\", 0; initarray; setvariable; "
          "top: push \"k\", 1, 1; initobject; push 1, \"keep\"; getvariable; push \"push\"; callmethod; pop; jump top");
    EXPECT_TRUE(logged(r, "memory limit"));
    EXPECT_FALSE(logged(r, "run slowly"));
    EXPECT_EQ(r.run("push \"keep\"; getvariable; push \"length\"; getmember; push 1000; greater; trace"), "true\n");
    // Dropping the objects lets the movie allocate again.
    r.run("push \"keep\", 0; setvariable");
    r.vm.collectGarbage();
    EXPECT_EQ(r.run("push \"x\", 0; initarray; setvariable; push \"x\"; getvariable; push \"length\"; getmember; trace"), "0\n");
}

TEST(Safety, HugeArrayLengthAllocatesNothing) {
    Rig r(8, smallLimits());
    EXPECT_EQ(r.run("push \"a\", 0; initarray; setvariable; push \"a\"; getvariable; push \"length\", 4294967295; setmember; "
                    "push \"a\"; getvariable; push \"length\"; getmember; trace"),
              "4294967295\n");
}

TEST(Safety, SetterThatSetsItselfEndsAtTheNestingLimit) {
    Rig r(8);
    // The setter re-enters itself 64 times; the innermost assignment only stores the value.
    std::string out = r.run(
        "push \"o\", 0; initobject; setvariable; push \"n\", 0; setvariable; "
        "function s(v) { push \"n\", \"n\"; getvariable; increment; setvariable; push \"this\"; getvariable; push \"p\", \"v\"; getvariable; setmember }; "
        "function g() { push 1; return }; "
        "push \"s\"; getvariable; push \"g\"; getvariable; push \"p\", 3, \"o\"; getvariable; push \"addProperty\"; callmethod; pop; "
        "push \"o\"; getvariable; push \"p\", 1; setmember; push \"n\"; getvariable; trace");
    EXPECT_EQ(out, "65\n");
    EXPECT_EQ(r.run("push \"fine\"; trace"), "fine\n");
}

TEST(Safety, MalformedBlocksEndQuietly) {
    Rig r(8);
    // A record whose length runs past the block, a function longer than its block, a try
    // block with absurd sizes, a jump before the block, a bad push type.
    const std::vector<std::vector<std::uint8_t>> blocks = {
        {0x96, 0xFF, 0x00, 0x00, 'a'},
        {0x9B, 0x07, 0x00, 'f', 0, 0, 0, 0xFF, 0xFF, 0x26},
        {0x8F, 0x08, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
        {0x99, 0x02, 0x00, 0x00, 0x80},
        {0x96, 0x02, 0x00, 0x42, 0x00, 0x26},
        {0x88, 0xFF, 0xFF},
        {0x3D, 0x52, 0x40, 0x53, 0x42, 0x43, 0x46, 0x17},
    };
    for (auto& b : blocks) r.vm.runActions(r.host.root.get(), avm1::makeCode(b, 8));
    EXPECT_EQ(r.run("push \"done\"; trace"), "done\n");
}

TEST(Safety, RemovedClipReferencesStaySafe) {
    Rig r(8);
    r.run("push 1, \"mc\", 2, \"createEmptyMovieClip\"; callfunction; setvariable; push \"ref\"; push \"mc\"; getvariable; setvariable; "
          "push 0, \"mc\"; getvariable; push \"removeMovieClip\"; callmethod; pop");
    EXPECT_EQ(r.run("push \"ref\"; getvariable; push \"_x\"; getmember; trace; push \"[\", \"ref\"; getvariable; add2; trace"),
              "undefined\n[\n");
}

TEST(Safety, GrowingAStringCountsTheCopyingAsWork) {
    // Appending one character copies the whole string: the copies count against the budget,
    // so a loop that grows a string stops long before it would by its instructions alone.
    Rig r(8, smallLimits());
    r.run("push \"s\", \"\"; setvariable; top: push \"s\", \"s\"; getvariable; push \"xxxxxxxxxxxxxxxx\"; add2; setvariable; jump top");
    EXPECT_TRUE(logged(r, "run slowly"));
    double len = std::stod(r.run("push \"s\"; getvariable; push \"length\"; getmember; trace"));
    EXPECT_GT(len, 1000.0);
    EXPECT_LT(len, 200000.0 / 7 * 16 / 2);  // well under what the instruction count alone allows
}

TEST(Safety, NativeWorkOnHugeSparseArraysIsCounted) {
    // join() walks a million empty slots per call: a loop of such calls stops after a few.
    avm1::VmLimits l = smallLimits();
    l.maxHeapBytes = 512u << 20;  // so that the work, not the memory, is what stops it
    Rig r(8, l);
    r.run("push \"n\", 0; setvariable; push \"a\", 0; initarray; setvariable; push \"a\"; getvariable; push \"length\", 1000000; setmember; "
          "top: push 0, \"a\"; getvariable; push \"join\"; callmethod; pop; push \"n\", \"n\"; getvariable; increment; setvariable; jump top");
    EXPECT_TRUE(logged(r, "run slowly"));
    EXPECT_LT(std::stod(r.run("push \"n\"; getvariable; trace")), 10.0);
}

TEST(Safety, StyleSheetParsingCountsEachSelectorAsWork) {
    // One parseCSS call with thousands of selectors builds thousands of styles: a loop of
    // such calls stops after a few.
    std::string css;
    for (int i = 0; i < 2000; ++i) css += "s" + std::to_string(i) + ",";
    css += "t { color: #123456 }";
    Rig r(8, smallLimits());
    r.run("push \"n\", 0; setvariable; push \"ss\", 0, \"TextField\"; getvariable; push \"StyleSheet\"; newmethod; "
          "setvariable; "
          "top: push \"" + css + "\", 1, \"ss\"; getvariable; push \"parseCSS\"; callmethod; pop; "
          "push \"n\", \"n\"; getvariable; increment; setvariable; jump top");
    EXPECT_TRUE(logged(r, "run slowly"));
    EXPECT_LT(std::stod(r.run("push \"n\"; getvariable; trace")), 5.0);
    EXPECT_EQ(r.run("push 0, \"ss\"; getvariable; push \"getStyleNames\"; callmethod; push \"length\"; getmember; "
                    "push 2000; greater; trace"), "true\n");
}

TEST(Safety, HeavyShortIntervalStopsForTheTickWhenItsWorkIsSpent) {
    avm1::VmLimits l;
    l.instructionsPerEntry = 20000;
    Rig r(8, l);
    // Each fire loops 500 times (a few thousand instructions): 100 fires would need far more
    // than one entry's budget.
    r.run("push \"n\", 0; setvariable; function tick() { push \"i\", 0; setvariable; L: push \"i\", \"i\"; getvariable; increment; setvariable; "
          "push \"i\"; getvariable; push 500; less2; if L; push \"n\", \"n\"; getvariable; increment; setvariable }; "
          "push 1, \"tick\"; getvariable; push 2, \"setInterval\"; callfunction; pop");
    int fired = 0;
    while (fired < 1000 && r.vm.runNextTimer(1e9)) ++fired;
    EXPECT_GT(fired, 0);
    EXPECT_LT(fired, 20);
    r.vm.endTick();
    EXPECT_TRUE(r.vm.runNextTimer(1e9));
}
