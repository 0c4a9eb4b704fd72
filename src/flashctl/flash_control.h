// Our SWF player as an ActiveX control under the Shockwave Flash control's class identifier:
// the COM object a host creates, makes live, activates in place and drives through IDispatch
// and IShockwaveFlash.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

namespace flashctl {

// The class object of the control, for CoRegisterClassObject or a fallback registration.
// The returned reference is counted.
IClassFactory* NewFlashControlFactory();

}  // namespace flashctl
