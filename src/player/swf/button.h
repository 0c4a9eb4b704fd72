// Buttons (DefineButton, DefineButton2): the characters of each state, and their actions as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "filter_list.h"
#include "records.h"

namespace flash::swf {

class BitReader;

struct ButtonRecord {
    bool up = false, over = false, down = false, hitTest = false;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;  // DefineButton2
    uint8_t blendMode = 0;
    std::vector<render::Filter> filters;
};

struct Button {
    uint16_t id = 0;
    int version = 1;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    // DefineButton: the action bytes run on release. DefineButton2: the BUTTONCONDACTION list.
    std::vector<uint8_t> actions;
};

bool parseButton(BitReader& r, int version, Button& out);  // whole DefineButton/2 body

}  // namespace flash::swf
