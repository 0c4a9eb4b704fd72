// The password change of the 9x family (switch letter A).
#pragma once

#include <string>
#include <vector>

namespace scr {

// Hides the application window, has the system's MPR.DLL change the screensaver password for
// the window named by the second argument, and requests the end of the application.
void ChangePassword(const std::vector<std::string>& arguments);

}  // namespace scr
