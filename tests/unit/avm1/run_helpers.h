// Runs assembled snippets on a fresh VM with the stub host and returns the trace lines.
#pragma once

#include <string>
#include <vector>

#include "assembler.h"
#include "avm1/vm.h"
#include "stub_host.h"

namespace avm1test {

struct Rig {
    explicit Rig(int version = 8, avm1::VmLimits limits = {}) : host(version), vm(host, version, limits) {
        host.attach(vm);
    }
    std::string run(const std::string& source) {
        host.lines.clear();
        vm.runActions(host.root.get(), assembleCode(source, host.version_));
        return host.joined();
    }
    StubHost host;
    avm1::Vm vm;
};

inline std::string runSnippet(const std::string& source, int version = 8) {
    Rig r(version);
    return r.run(source);
}

}  // namespace avm1test
