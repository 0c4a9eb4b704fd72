// libFuzzer target: random bytes run as an action block (and as a function body reached
// through a second entry), with a stub display tree. The first byte picks the SWF version.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avm1/vm.h"
#include "stub_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int version = 4 + data[0] % 7;  // SWF 4..10
    avm1test::StubHost host(version);
    avm1::VmLimits limits;
    limits.instructionsPerEntry = 100000;  // keeps each input fast; the budget logic is the same
    limits.maxHeapBytes = 64u << 20;
    avm1::Vm vm(host, version, limits);
    host.attach(vm);
    avm1test::StubClip* child = host.root->addChild("child", 1);
    vm.bindNode(child);
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    avm1::ActionCode code = avm1::makeCode(bytes, version);
    host.root->frames_.push_back({code});
    vm.runActions(host.root.get(), code);
    // Run it again on the child and deliver an event, so that state left by the first run
    // (functions, watchers, getters, timers) is exercised too.
    vm.runActions(child, code);
    vm.dispatchEvent(host.root.get(), "onEnterFrame");
    host.timeMs += 1000;
    vm.runTimers();
    vm.collectGarbage();
    return 0;
}
