// Composing, inspecting and extracting packaged screensavers.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "screensaver/package_layout.h"

namespace scrpack {

// Bad input: the message is one line for the user.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MakeRequest {
  std::string player_path;
  std::string movie_path;
  std::string output_path;
  package::InfoFields info;
  std::optional<package::Guid> guid;  // a new random one when empty
};

// Writes player + movie + info text + trailer to the output, through a temporary file that is
// renamed at the end: a failure leaves no output file. Returns the GUID written.
package::Guid Make(const MakeRequest& request);

// Prints the trailer's fields and the info lines of a screensaver. Throws Error on a file that
// cannot carry a package or whose ranges lie outside it, after printing what it could.
void Info(const std::string& path, std::ostream& out);

// Writes the movie of a screensaver to `output_path` (temporary file, then rename).
void Extract(const std::string& path, const std::string& output_path);

package::Guid RandomGuid();

}  // namespace scrpack
