// Hand-built library and importing movies for the import tests, and a temp folder to hold them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "action_bytes.h"
#include "swf_builder.h"

namespace flash::import_test {

namespace t = swf::test;
using Bytes = std::vector<uint8_t>;
using display::action_bytes::cat;
using display::action_bytes::doAction;
using display::action_bytes::pushString;
using display::action_bytes::trace;

inline Bytes exportAssets(const std::vector<std::pair<uint16_t, std::string>>& links) {
    t::BitWriter w;
    w.u16(static_cast<uint16_t>(links.size()));
    for (auto& [id, name] : links) w.u16(id).str(name);
    return t::tag(56, w.bytes());
}

// ImportAssets2 (tag 71), or ImportAssets (57) with v1.
inline Bytes importAssets(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& links,
                          bool v1 = false) {
    t::BitWriter w;
    w.str(url);
    if (!v1) w.u8(1).u8(0);
    w.u16(static_cast<uint16_t>(links.size()));
    for (auto& [id, name] : links) w.u16(id).str(name);
    return t::tag(v1 ? 57 : 71, w.bytes());
}

inline Bytes place(uint16_t depth, uint16_t id, const std::string& name = {}) {
    t::Place2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    return t::placeObject2(p);
}

// trace(undefined + ""): an empty line in SWF 6 and older code, "undefined" from SWF 7 on.
inline Bytes traceUndefined() { return {0x96, 1, 0, 0x03, 0x96, 2, 0, 0x00, 0x00, 0x47, 0x26}; }

// A library: a red 20 x 20 px square (id 1) inside a sprite (id 2) whose frame traces its
// marker and trace(undefined + ""), exported as "box".
inline Bytes boxLibrary(int version = 6, const std::string& marker = "lib frame") {
    Bytes sprite = t::defineSprite(2, 1, {place(1, 1), doAction(cat(trace(marker), traceUndefined())), t::showFrame(),
                                          t::endTag()});
    return t::movie({t::rectShape(1, 400, 400, 255, 0, 0), sprite, exportAssets({{2, "box"}}), t::showFrame(),
                     t::endTag()},
                    version);
}

// A folder of its own under the system's temp folder, removed at the end of the test.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string("flashscr_imports_") + info->test_suite_name() + "_" + info->name();
        for (char& c : leaf)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream f(path_ / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path path_;
};

}  // namespace flash::import_test
