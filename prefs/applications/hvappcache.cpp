/*
 * Stores the applications outline on disk and reads it back. Saving turns the items into a binary
 * plist array, one dict per application with its name, a fixed-size ARGB32 icon, a stale flag and
 * its rules. Each rule is an encoded record plus the user and address texts the outline showed.
 * That plist is zlib-compressed and wrapped in a dict with the caller's checksum and the
 * uncompressed length, then written atomically with mode 0600. Loading reverses these steps and
 * checks the size at each stage. Any malformed piece rejects the whole cache, with the reason
 * logged, and the checksum is handed back for the caller to compare.
 */
#include "hvappcache.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plistfile.h"
#include "syslogger.h"

namespace pf = brs::plistfile;

namespace {

// Reading and writing share these keys, so renaming one makes files written earlier fail to parse,
// and they are then ignored.
constexpr const char* kChecksumKey = "checksum";
constexpr const char* kDataKey = "data";
constexpr const char* kLengthKey = "length";
constexpr const char* kAppNameKey = "appName";
constexpr const char* kIconKey = "icon";
constexpr const char* kStaleKey = "isStale";
constexpr const char* kEntriesKey = "entries";
constexpr const char* kRealDataKey = "realData";
constexpr const char* kUserKey = "user";
constexpr const char* kIPKey = "IP";

// This is four bytes per ARGB32 pixel of the square icon.
constexpr int kIconBytes = kHVAppRowIconSize * kHVAppRowIconSize * 4;
// zlib cannot expand data more than about 1032 times; a stated length
// beyond that for the stored data is a lie.
constexpr std::size_t kMaxInflation = 1032;
// The compressed file holds the data base64-encoded plus a little XML.
constexpr std::size_t kMaxFileSize = kMaxAppCacheLength + kMaxAppCacheLength / 2;

void newData(plist_t dict, const char* key, const void* bytes, std::size_t size) {
    plist_dict_set_item(dict, key, plist_new_data(static_cast<const char*>(bytes), size));
}

// A missing key or one of another type gives nullopt. Data with no bytes gives an empty string,
// and the buffer from libplist is freed after copying.
std::optional<std::string> dataValue(plist_t dict, const char* key) {
    plist_t node = pf::itemOfType(dict, key, PLIST_DATA);
    if (node == nullptr) return std::nullopt;
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    std::string out(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    std::free(bytes);
    return out;
}

// A null icon becomes a transparent square, and any other icon is converted to ARGB32 and
// stretched to the square ignoring its aspect ratio. Rows are copied top to bottom, giving exactly
// kIconBytes bytes in the machine's native 32-bit ARGB layout.
std::string iconBytes(const QImage& icon) {
    QImage image = icon.isNull()
                       ? QImage(kHVAppRowIconSize, kHVAppRowIconSize, QImage::Format_ARGB32)
                       : icon.convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull()) image.fill(Qt::transparent);
    if (image.width() != kHVAppRowIconSize || image.height() != kHVAppRowIconSize) {
        image = image.scaled(kHVAppRowIconSize, kHVAppRowIconSize, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    std::string out;
    out.reserve(kIconBytes);
    for (int y = 0; y < kHVAppRowIconSize; ++y) {
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), kHVAppRowIconSize * 4);
    }
    return out;
}

// The bytes must hold at least kIconBytes; appOf checks that the size is exact before calling
// this.
QImage iconOf(const std::string& bytes) {
    QImage image(kHVAppRowIconSize, kHVAppRowIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < kHVAppRowIconSize; ++y) {
        std::memcpy(image.scanLine(y), bytes.data() + y * kHVAppRowIconSize * 4,
                    kHVAppRowIconSize * 4);
    }
    return image;
}

// The user and address are stored as display text, so a restored outline needs no account or
// address formatting.
plist_t ruleNode(const HVAppRuleItem& item) {
    plist_t dict = plist_new_dict();
    const auto record = brs::encodeRecord(item.rule);
    newData(dict, kRealDataKey, record.data(), record.size());
    pf::setString(dict, kUserKey, item.user.toStdString());
    pf::setString(dict, kIPKey, item.IP.toStdString());
    return dict;
}

// All three keys are required, and a record that fails to decode rejects this rule.
std::optional<HVAppRuleItem> ruleOf(plist_t node) {
    if (plist_get_node_type(node) != PLIST_DICT) return std::nullopt;
    std::optional<std::string> data = dataValue(node, kRealDataKey);
    std::optional<std::string> user = pf::stringValue(node, kUserKey);
    std::optional<std::string> ip = pf::stringValue(node, kIPKey);
    if (!data || !user || !ip) return std::nullopt;
    auto rule = brs::decodeRecord<brs::app_rule_entry>(
        {reinterpret_cast<const uint8_t*>(data->data()), data->size()});
    if (!rule) return std::nullopt;
    return HVAppRuleItem{*rule, QString::fromStdString(*user), QString::fromStdString(*ip)};
}

std::optional<HVAppItem> appOf(plist_t node) {
    if (plist_get_node_type(node) != PLIST_DICT) return std::nullopt;
    std::optional<std::string> name = pf::stringValue(node, kAppNameKey);
    std::optional<std::string> icon = dataValue(node, kIconKey);
    std::optional<bool> stale = pf::booleanValue(node, kStaleKey);
    plist_t entries = pf::itemOfType(node, kEntriesKey, PLIST_ARRAY);
    // A wrong icon size or a missing key rejects the application.
    if (!name || !icon || icon->size() != kIconBytes || !stale || entries == nullptr) {
        return std::nullopt;
    }
    const uint32_t count = plist_array_get_size(entries);
    // An application with no rules is refused, and so is one whose rules include a bad one.
    // deserializeAppItems then drops the whole cache.
    if (count == 0) return std::nullopt;
    HVAppItem app{QString::fromStdString(*name), iconOf(*icon), *stale, {}};
    app.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<HVAppRuleItem> rule = ruleOf(plist_array_get_item(entries, i));
        if (!rule) return std::nullopt;
        app.entries.push_back(std::move(*rule));
    }
    return app;
}

std::optional<std::string> readBounded(const std::string& realPath) {
    // Only a regular file is read (a pipe or a device in its place would
    // block or never end).
    struct stat st {};
    if (::stat(realPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The file is checked against its compressed bound before any byte is read.
    if (static_cast<std::size_t>(st.st_size) > kMaxFileSize) {
        brs::logMessage("BRSPrefs: ignoring the application cache: %lld bytes is too large",
                        static_cast<long long>(st.st_size));
        return std::nullopt;
    }
    std::ifstream in(realPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after stat yields only the bytes actually read, and one that grew is read
    // only up to its size at stat.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// This logs the reason and returns nullopt, so a caller can refuse in a single return.
std::optional<HVAppCache> refuse(const char* why) {
    brs::logMessage("BRSPrefs: ignoring the application cache: %s", why);
    return std::nullopt;
}

}  // namespace

// The array owns each appended dict, and the NodePtr frees the whole tree after it is turned into
// binary bytes.
std::string serializeAppItems(const HVAppItems& items) {
    pf::NodePtr list(plist_new_array());
    for (const HVAppItem& app : items) {
        plist_t dict = plist_new_dict();
        pf::setString(dict, kAppNameKey, app.appName.toStdString());
        const std::string icon = iconBytes(app.icon);
        newData(dict, kIconKey, icon.data(), icon.size());
        pf::setBoolean(dict, kStaleKey, app.isStale);
        plist_t entries = plist_new_array();
        for (const HVAppRuleItem& rule : app.entries)
            plist_array_append_item(entries, ruleNode(rule));
        plist_dict_set_item(dict, kEntriesKey, entries);
        plist_array_append_item(list.get(), dict);
    }
    return pf::binaryBytes(list.get());
}

std::optional<HVAppItems> deserializeAppItems(const std::string& bytes) {
    // Empty or oversized input is refused before parsing.
    if (bytes.empty() || bytes.size() > kMaxAppCacheLength) return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    // Ownership is taken before the type check, so a parsed node of the wrong type is still freed.
    pf::NodePtr owned(node);
    if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
    HVAppItems items;
    const uint32_t count = plist_array_get_size(node);
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<HVAppItem> app = appOf(plist_array_get_item(node, i));
        if (!app) return std::nullopt;
        items.push_back(std::move(*app));
    }
    return items;
}

// The folder is created owner-only only when it is missing, and errors from creating it are not
// checked, so a failure surfaces as the write failing. The uncompressed length is stored because
// uncompress needs the output size in advance.
bool saveCache(const QByteArray& checksum, const std::string& compressed,
               const std::string& realPath, std::size_t length) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(realPath).parent_path();
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    pf::NodePtr dict(plist_new_dict());
    newData(dict.get(), kChecksumKey, checksum.constData(),
            static_cast<std::size_t>(checksum.size()));
    newData(dict.get(), kDataKey, compressed.data(), compressed.size());
    plist_dict_set_item(dict.get(), kLengthKey, plist_new_uint(length));
    if (!pf::writeAtomically(realPath, dict.get(), {getuid(), getgid(), 0600})) {
        brs::logMessage("BRSPrefs: unable to write the application cache %s: %s", realPath.c_str(),
                        std::strerror(errno));
        return false;
    }
    return true;
}

bool saveAppCache(const std::string& realPath, const QByteArray& checksum,
                  const HVAppItems& items) {
    const std::string serialized = serializeAppItems(items);
    // compressBound is zlib's worst-case output size, so the buffer is never smaller than it.
    // After compress2, size holds the real compressed length, which the resize uses, and 9 is
    // zlib's highest compression level.
    uLongf size = static_cast<uLongf>(serialized.size() + 12);
    size = std::max<uLongf>(size, compressBound(static_cast<uLong>(serialized.size())));
    std::string compressed(size, '\0');
    if (serialized.empty() || compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                                        reinterpret_cast<const Bytef*>(serialized.data()),
                                        static_cast<uLong>(serialized.size()), 9) != Z_OK) {
        brs::logMessage("Failed to compress cache");
        return false;
    }
    compressed.resize(size);
    return saveCache(checksum, compressed, realPath, serialized.size());
}

std::optional<HVAppCache> loadCacheAtPath(const std::string& realPath) {
    std::optional<std::string> file = readBounded(realPath);
    if (!file || file->empty()) return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(file->data(), static_cast<uint32_t>(file->size()), &node);
    pf::NodePtr root(node);
    if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) {
        return refuse("not a dictionary");
    }
    plist_t lengthNode = pf::itemOfType(node, kLengthKey, PLIST_UINT);
    std::optional<std::string> checksum = dataValue(node, kChecksumKey);
    std::optional<std::string> data = dataValue(node, kDataKey);
    if (lengthNode == nullptr || !checksum || !data) return refuse("a key is missing");
    uint64_t length = 0;
    plist_get_uint_val(lengthNode, &length);
    // A zero length is refused without a log line.
    if (length == 0) return std::nullopt;
    // For example, 2,000 bytes of stored data allow a stated length of at most 2,064,000, and that
    // length must also be within kMaxAppCacheLength.
    if (length > kMaxAppCacheLength || length > data->size() * kMaxInflation) {
        return refuse("the stated length is not believable");
    }
    std::string serialized(static_cast<std::size_t>(length), '\0');
    uLongf size = static_cast<uLongf>(length);
    // The data must expand to exactly the stated length; a short result is refused like a failed
    // one.
    if (uncompress(reinterpret_cast<Bytef*>(serialized.data()), &size,
                   reinterpret_cast<const Bytef*>(data->data()),
                   static_cast<uLong>(data->size())) != Z_OK ||
        size != length) {
        return refuse("the data does not decompress to its length");
    }
    std::optional<HVAppItems> items = deserializeAppItems(serialized);
    if (!items) return refuse("the items are malformed");
    // The stored checksum is returned unchanged, and the caller decides whether it still matches.
    return HVAppCache{QByteArray(checksum->data(), static_cast<qsizetype>(checksum->size())),
                      std::move(*items)};
}
