// What the About page's two links hand to the shell. Portable, so the rules are unit-tested on
// every platform.
//
// A screensaver is a file that people pass around, and a click on its About page must never
// start a program: the home-page line is opened only when it is a web address. A line that
// starts with "http://" or "https://" (in any letter case) goes unchanged; a line that starts
// with "www." goes with "http://" in front, since the shell would first look for a file of that
// name in the current folder and on the search path; anything else (a local path, another
// scheme, an empty line) opens nothing. The e-mail line always goes as "mailto:" and the line.
#pragma once

#include <string>

namespace setup {

// The text for the shell's default action, or the empty text when nothing is to be opened.
std::string HomepageShellTarget(const std::string& homepage);
std::string EmailShellTarget(const std::string& email);

}  // namespace setup
