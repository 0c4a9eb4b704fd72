// Resolving a movie's ImportAssets: the characters it takes from library movies.
//
// A movie never reaches files by itself: the host decides, through a LibraryResolver, which
// library urls it gives bytes for. Without a resolver (or when it gives nothing) an import
// stays unresolved and its ids stay undefined, as when the reference player cannot load the
// library.
//
// Character ids are scoped per movie. An imported character keeps the library's own
// dictionary: it and everything it uses (the children of a sprite, a text's font, a shape's
// bitmaps) are copied into the importing movie, the imported ones under the ids the import
// names, their dependencies under ids the importing movie leaves free, with every reference
// rewritten. Tags with code keep the library's SWF version (RawTag::swfVersion), and the
// library's DoInitAction tags for the copied sprites join the importing frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "movie.h"

namespace flash::swf {

// The bytes of the library at that url (as the ImportAssets tag spells it), or nothing.
using LibraryResolver = std::function<std::optional<std::vector<uint8_t>>(const std::string& url)>;

struct ImportLimits {
    // Levels of libraries followed: 1 resolves only the movie's own imports, 2 also the
    // imports of those libraries, and so on. A url already on the chain (a movie importing
    // itself, A importing B importing A) is never resolved again.
    int maxDepth = 3;
    // Distinct urls asked of the resolver over the whole chain.
    size_t maxLibraries = 16;
};

struct ImportOutcome {
    size_t resolved = 0;    // imported names now defined
    size_t unresolved = 0;  // imported names left undefined
    std::vector<std::string> notes;  // one line per library not used or name not found
};

// Resolves movie.imports. selfUrl names the movie itself (its file name; may be empty), so
// that a library importing it is seen as a cycle.
ImportOutcome resolveImports(Movie& movie, const LibraryResolver& resolver, const ImportLimits& limits = {},
                             const std::string& selfUrl = {});

}  // namespace flash::swf
