// ExportAssets, ImportAssets and ImportAssets2 as plain records: names linked to character ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flash::swf {

// One linkage name and the character id it names in the movie holding the tag.
struct AssetLink {
    uint16_t id = 0;
    std::string name;
};

// An ImportAssets or ImportAssets2 tag: characters of another movie (the library at `url`)
// that this movie uses under its own ids.
struct ImportAssets {
    std::string url;
    std::vector<AssetLink> assets;  // local id, and the name the library exports
    uint32_t rootFrame = 1;         // the root frame (1-based) holding the tag
};

// Each reads a whole tag body; records cut short by the end of the body are dropped. A count
// that claims more entries than the body holds is read only as far as the bytes go.
std::vector<AssetLink> parseExportAssets(const uint8_t* body, size_t size);
// code is tag::ImportAssets or tag::ImportAssets2; false when not even the url is readable.
bool parseImportAssets(uint16_t code, const uint8_t* body, size_t size, ImportAssets& out);

}  // namespace flash::swf
