// scrpack: makes a screensaver from flashscr.scr and a movie, and inspects or extracts one.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "scrpack.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  scrpack make --movie M.swf --title T [--author A] [--homepage U] [--email E]\n"
    "               [--guid {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}] [--player flashscr.scr] -o Out.scr\n"
    "  scrpack info X.scr\n"
    "  scrpack extract X.scr -o movie.swf\n";

// The player when --player is not given: flashscr.scr beside scrpack, or in the 32-bit
// Windows build folder next to this one.
std::string DefaultPlayer(const char* argv0) {
  namespace fs = std::filesystem;
  // Taking an error code keeps the file system calls from throwing. A failed lookup, as for a bare
  // command name found through PATH, falls back to argv[0] as given.
  std::error_code ec;
  fs::path self = fs::canonical(fs::path(argv0), ec);
  if (ec) self = fs::path(argv0);
  const fs::path dir = self.parent_path();
  // The first file found wins. With scrpack in build/native the second candidate is
  // build/native/../win32/flashscr.scr. An empty result means that neither exists, and main
  // reports it.
  for (const fs::path& candidate : {dir / "flashscr.scr", dir / ".." / "win32" / "flashscr.scr"})
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  return std::string();
}

int Fail(const std::string& message) {
  std::cerr << "scrpack: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    // Help that was asked for is a success; a call without arguments is a usage error.
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  std::vector<std::string> positional;
  scrpack::MakeRequest make;
  // Kept apart from the title itself, because --title "" is a valid, empty title and must not
  // count as missing.
  bool have_title = false;
  std::string guid_text;
  try {
    // Options are gathered before the command is looked at, so they may stand in any order, and a
    // repeated one takes its last value.
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Steps i past the value, so the loop does not see it as an argument of its own. The value
      // is taken whatever it looks like: --title -o gives the title "-o".
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw scrpack::Error(a + " needs a value");
        return args[++i];
      };
      if (a == "--movie") make.movie_path = value();
      else if (a == "--title") { make.info.title = value(); have_title = true; }
      else if (a == "--author") make.info.author = value();
      else if (a == "--homepage") make.info.homepage = value();
      else if (a == "--email") make.info.email = value();
      else if (a == "--guid") guid_text = value();
      else if (a == "--player") make.player_path = value();
      else if (a == "-o" || a == "--output") make.output_path = value();
      else if (!a.empty() && a[0] == '-') throw scrpack::Error("unknown option " + a);
      else positional.push_back(a);
    }

    if (command == "make") {
      if (make.movie_path.empty()) throw scrpack::Error("make needs --movie");
      if (!have_title) throw scrpack::Error("make needs --title");
      if (make.output_path.empty()) throw scrpack::Error("make needs -o");
      if (!positional.empty()) throw scrpack::Error("unexpected argument " + positional[0]);
      // Without --guid the request's guid stays empty, and Make draws a random one.
      if (!guid_text.empty()) {
        package::Guid g;
        if (!package::ParseGuid(guid_text, &g)) throw scrpack::Error("not a GUID: " + guid_text);
        make.guid = g;
      }
      if (make.player_path.empty()) make.player_path = DefaultPlayer(argv[0]);
      if (make.player_path.empty()) throw scrpack::Error("no flashscr.scr found; give --player");
      const package::Guid g = scrpack::Make(make);
      // The GUID is printed because the user cannot know it otherwise when it was drawn at random.
      std::cout << make.output_path << ": " << package::GuidToRegistryText(g) << "\n";
      return 0;
    }
    if (command == "info") {
      if (positional.size() != 1) throw scrpack::Error("info needs one screensaver file");
      scrpack::Info(positional[0], std::cout);
      return 0;
    }
    if (command == "extract") {
      if (positional.size() != 1) throw scrpack::Error("extract needs one screensaver file");
      if (make.output_path.empty()) throw scrpack::Error("extract needs -o");
      scrpack::Extract(positional[0], make.output_path);
      return 0;
    }
    // Reached only by an unknown command. It exits with 2 like an empty call, while failures of a
    // known command exit with 1.
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& e) {
    // Takes in standard library exceptions as well as scrpack::Error, so these too end in one line
    // and exit code 1.
    return Fail(e.what());
  }
}
