// Arbitrary bytes as the pane's application cache: as the whole file, as
// the compressed items of a file whose stated length is true, and as the
// serialized items themselves. Reading never crashes or allocates beyond
// the cache's bound, and items that are read write back to the same items.
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hvappcache.h"
#include "plistfile.h"

namespace {

std::string folder() {
    static const std::string made = [] {
        static char name[] = "/tmp/brs-fuzz-appcache.XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(name); });
        return std::string(name);
    }();
    return made;
}

void roundTrip(const HVAppItems& items) {
    std::optional<HVAppItems> again = deserializeAppItems(serializeAppItems(items));
    if (!again || !(*again == items)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = folder() + "/com.halvorn.app.cache";

    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (auto cache = loadCacheAtPath(path)) roundTrip(cache->items);

    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, data, size, 1) == Z_OK) {
        packed.resize(packedSize);
        if (saveCache(QByteArray("0123456789abcdef"), packed, path, size)) {
            if (auto cache = loadCacheAtPath(path)) roundTrip(cache->items);
        }
    }

    if (auto items = deserializeAppItems(bytes)) roundTrip(*items);
    return 0;
}
