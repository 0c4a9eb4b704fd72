// TextFormat objects and their conversion to the plain text::TextFormat the layout uses, for
// the display layer's TextField nodes.
#pragma once

#include "avm1/vm.h"
#include "text/text_format.h"

namespace avm1 {

void installTextFormat(Vm& vm);

// The properties a TextFormat object (or any object) sets; null and undefined are unset.
flash::text::TextFormat textFormatFromObject(Vm& vm, Object* o);
// A new TextFormat object holding f (unset properties are null).
Object* newTextFormatObject(Vm& vm, const flash::text::TextFormat& f);

}  // namespace avm1
