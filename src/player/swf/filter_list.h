// The FILTERLIST record of PlaceObject3 and DefineButton2: a count, then one record per filter.
// Parsed into the plain filter structs the renderer runs (render/filters/filter_types.h holds
// only data, no drawing code).
#pragma once

#include <cstddef>
#include <vector>

#include "render/filters/filter_types.h"

namespace flash::swf {

class BitReader;

// Reads a whole FILTERLIST at the reader. False (the reader's position undefined) when the list
// runs past the end or holds a filter id we cannot walk, since then nothing after it can be
// found either.
bool readFilterList(BitReader& r, std::vector<render::Filter>& out);

// Byte length of a FILTERLIST at the reader, or 0 when it runs past the end.
size_t filterListLength(const BitReader& r);

}  // namespace flash::swf
