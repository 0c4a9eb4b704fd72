// flash.geom (Matrix, Point, Rectangle, ColorTransform, Transform), Color and TextFormat.
#include "avm1/builtins.h"

namespace avm1 {

void installGeom(Vm& vm) { (void)vm; }

}  // namespace avm1
