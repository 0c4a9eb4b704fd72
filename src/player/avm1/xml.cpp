// XML, XMLNode and LoadVars.
#include "avm1/builtins.h"

namespace avm1 {

void installXml(Vm& vm) { (void)vm; }

}  // namespace avm1
