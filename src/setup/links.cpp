/*
 * Decides what text a click on the home-page or e-mail line gives the shell, with an empty result
 * meaning that nothing is opened.
 */
#include "setup/links.h"

#include <cctype>

namespace setup {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i) {
    // A text shorter than the prefix cannot match, and must not be read past its end.
    if (i >= text.size()) return false;
    // tolower is undefined for negative values other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string HomepageShellTarget(const std::string& homepage) {
  if (StartsWithIgnoringCase(homepage, "http://") || StartsWithIgnoringCase(homepage, "https://")) return homepage;
  if (StartsWithIgnoringCase(homepage, "www.")) return "http://" + homepage;
  return std::string();
}

std::string EmailShellTarget(const std::string& email) {
  if (email.empty()) return std::string();
  return "mailto:" + email;
}

}  // namespace setup
