// Arbitrary bytes as the pane's application cache, three ways:
// - as the whole file;
// - as the items of a valid frame: the bytes compressed, with the checksum
//   and the true length, so the frame checks pass and the item reader runs;
// - as instructions for a list of items: the bytes choose the applications,
//   their fields (present, missing, of another type, of a wrong size) and
//   their rules, which are written as a binary property list in a valid
//   frame. Random bytes are rarely a property list; this reaches the reader
//   of each application and rule.
// Reading never crashes or allocates beyond the cache's bound, and items
// that are read write back to the same items.
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hvappcache.h"
#include "plistfile.h"
#include "records/records.h"

namespace pf = brs::plistfile;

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

// Frames serialized items as the cache file does (compressed, the true
// length, a checksum) and reads the file back.
void readFramed(const std::string& serialized, const std::string& path) {
    if (serialized.empty()) return;
    uLongf packedSize = compressBound(static_cast<uLong>(serialized.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(serialized.data()),
                  static_cast<uLong>(serialized.size()), 1) != Z_OK) {
        return;
    }
    packed.resize(packedSize);
    const QByteArray checksum = QByteArray::number(qChecksum(serialized), 16);
    if (!saveCache(checksum, packed, path, serialized.size())) return;
    auto cache = loadCacheAtPath(path);
    if (!cache) return;
    if (cache->checksum != checksum) std::abort();
    roundTrip(cache->items);
}

// The fuzzer's bytes, taken from the front.
class Draw {
public:
    Draw(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string bytes(size_t count) {
        count = std::min(count, size_ - at_);
        std::string out(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return out;
    }
    std::string text() { return bytes(byte() % 24); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr size_t kIconBytes = kHVAppRowIconSize * kHVAppRowIconSize * 4;

// A field as the choice byte says: 0 missing, 1 of another type, else the
// value made by make.
template <typename Make>
void field(plist_t dict, const char* key, uint8_t choice, Make make) {
    switch (choice % 8) {
    case 0: return;
    case 1: plist_dict_set_item(dict, key, plist_new_uint(choice)); return;
    default: plist_dict_set_item(dict, key, make());
    }
}

plist_t dataNode(const std::string& bytes) { return plist_new_data(bytes.data(), bytes.size()); }

plist_t ruleNode(Draw& draw) {
    const uint8_t shape = draw.byte();
    if (shape % 16 == 0) return plist_new_string("rule");
    plist_t rule = plist_new_dict();
    field(rule, "realData", draw.byte(), [&] {
        // Mostly a record's size, so its fields are decoded.
        const size_t size = shape % 4 == 0 ? draw.byte() : brs::app_rule_entry::kSize;
        std::string record = draw.bytes(size);
        record.resize(size, '\0');
        return dataNode(record);
    });
    field(rule, "user", draw.byte(), [&] { return plist_new_string(draw.text().c_str()); });
    field(rule, "IP", draw.byte(), [&] { return plist_new_string(draw.text().c_str()); });
    return rule;
}

plist_t appNode(Draw& draw) {
    const uint8_t shape = draw.byte();
    if (shape % 16 == 0) return plist_new_bool(1);
    plist_t app = plist_new_dict();
    field(app, "appName", draw.byte(), [&] { return plist_new_string(draw.text().c_str()); });
    field(app, "icon", draw.byte(), [&] {
        std::string icon = draw.bytes(shape % 4 == 0 ? draw.byte() : kIconBytes);
        if (shape % 4 != 0) icon.resize(kIconBytes, '\x7f');
        return dataNode(icon);
    });
    field(app, "isStale", draw.byte(), [&] { return plist_new_bool(draw.byte() & 1); });
    field(app, "entries", draw.byte(), [&] {
        plist_t entries = plist_new_array();
        for (int n = draw.byte() % 5; n > 0; --n) plist_array_append_item(entries, ruleNode(draw));
        return entries;
    });
    return app;
}

std::string itemsFrom(const uint8_t* bytes, size_t size) {
    Draw draw(bytes, size);
    pf::NodePtr list(plist_new_array());
    for (int n = draw.byte() % 5; n > 0; --n) plist_array_append_item(list.get(), appNode(draw));
    return pf::binaryBytes(list.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = folder() + "/com.halvorn.app.cache";

    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (auto cache = loadCacheAtPath(path)) roundTrip(cache->items);

    readFramed(bytes, path);
    readFramed(itemsFrom(data, size), path);

    if (auto items = deserializeAppItems(bytes)) roundTrip(*items);
    return 0;
}
