#include "assets.h"

#include "bit_reader.h"
#include "tags.h"

namespace flash::swf {
namespace {

// (u16 id, string name) pairs, as both tag kinds store them.
void readLinks(BitReader& r, std::vector<AssetLink>& out) {
    uint16_t count = r.u16();
    for (uint16_t i = 0; i < count && r.ok() && r.pos() < r.size(); ++i) {
        AssetLink link;
        link.id = r.u16();
        if (!r.ok() || r.pos() >= r.size()) break;  // an id with no name is a cut record
        link.name = r.string();
        if (!r.ok()) break;
        out.push_back(std::move(link));
    }
}

}  // namespace

std::vector<AssetLink> parseExportAssets(const uint8_t* body, size_t size) {
    std::vector<AssetLink> out;
    BitReader r(body, size);
    readLinks(r, out);
    return out;
}

bool parseImportAssets(uint16_t code, const uint8_t* body, size_t size, ImportAssets& out) {
    BitReader r(body, size);
    if (size == 0) return false;
    out.url = r.string();
    if (code == tag::ImportAssets2) {
        r.u8();  // reserved, 1
        r.u8();  // reserved, 0
    }
    if (!r.ok()) return false;
    readLinks(r, out.assets);
    return true;
}

}  // namespace flash::swf
