/*
 * Keeps the ignore list in memory under one mutex and stores it in a property-list defaults file.
 * ignoreAlways and ignoreForMinutes append entries without checking for duplicates, and isIgnored
 * prunes lapsed entries as it scans. load decodes each 12-byte data item and swaps in the whole
 * list. save encodes a snapshot from entries() and writes it under the list key, keeping the
 * file's other keys.
 */
#include "ignorelist.h"

#include <unistd.h>

#include <filesystem>
#include <limits>

#include "alerterkeys.h"
#include "hvutil.h"
#include "plistfile.h"
#include "syslogger.h"

namespace brs::alerter {

std::string encodeIgnoreEntry(const ignore_list_entry& entry) {
    // For address 0x0A000001 and expiry 1300, the bytes are 0A 00 00 01, then the kind, then three
    // zero padding bytes, then 00 00 05 14.
    std::string bytes(ignore_list_entry::kSize, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(entry.address >> (24 - 8 * i));
        bytes[8 + i] = static_cast<char>(static_cast<uint32_t>(entry.expiry) >> (24 - 8 * i));
    }
    bytes[4] = static_cast<char>(entry.kind);
    return bytes;
}

std::optional<ignore_list_entry> decodeIgnoreEntry(const std::string& bytes) {
    if (bytes.size() != ignore_list_entry::kSize) return std::nullopt;
    // Reads a big-endian word; the padding bytes 5 to 7 are never read.
    auto word = [&](std::size_t at) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    ignore_list_entry entry;
    entry.address = word(0);
    entry.kind = static_cast<uint8_t>(bytes[4]);
    entry.expiry = static_cast<int32_t>(word(8));
    return entry;
}

int32_t ignoreExpiry(int64_t now, int64_t minutes) {
    constexpr int64_t kLatest = std::numeric_limits<int32_t>::max();
    if (minutes < 0) minutes = 0;
    // Above 35791394 minutes the product would pass the 32-bit range, so the latest time is
    // returned before multiplying.
    if (minutes > kLatest / 60) return static_cast<int32_t>(kLatest);
    const int64_t expiry = now + minutes * 60;
    if (expiry > kLatest) return static_cast<int32_t>(kLatest);
    // The floor of 1 keeps a result at or before 1970 from reading as 0, which means never; now
    // 1000 with 5 minutes gives 1300.
    return static_cast<int32_t>(std::max<int64_t>(expiry, 1));
}

IgnoreList::IgnoreList(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

bool IgnoreList::isIgnored(uint32_t address, FloodKind kind) {
    std::lock_guard lock(mutex_);
    const int64_t now = clock_();
    bool ignored = false;
    std::size_t i = 0;
    while (i < entries_.size()) {
        const ignore_list_entry& entry = entries_[i];
        // An expiry of 0 never lapses, and one equal to now still holds. After an erase i is not
        // advanced, because the next entry has moved into slot i.
        if (entry.expiry > 0 && entry.expiry < now) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (entry.address == address && entry.kind == static_cast<uint8_t>(kind)) {
            ignored = true;
            // Entries past the match are not checked, so lapsed ones there wait for a later scan.
            break;
        }
        ++i;
    }
    return ignored;
}

void IgnoreList::ignoreAlways(uint32_t address, FloodKind kind) {
    std::lock_guard lock(mutex_);
    entries_.push_back({address, static_cast<uint8_t>(kind), 0});
}

void IgnoreList::ignoreForMinutes(uint32_t address, FloodKind kind, int64_t minutes) {
    std::lock_guard lock(mutex_);
    entries_.push_back({address, static_cast<uint8_t>(kind), ignoreExpiry(clock_(), minutes)});
}

std::vector<ignore_list_entry> IgnoreList::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void IgnoreList::replace(std::vector<ignore_list_entry> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

void IgnoreList::load(const std::string& realPath) {
    std::vector<ignore_list_entry> loaded;
    plistfile::NodePtr root = plistfile::readNode(realPath);
    plist_t array = plistfile::itemOfType(root.get(), alerterdefaults::kIgnoreList, PLIST_ARRAY);
    const uint32_t count = array ? plist_array_get_size(array) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(array, i);
        if (plist_get_node_type(item) != PLIST_DATA) continue;
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(item, &data, &length);
        std::string bytes(data ? data : "", data ? length : 0);
        // The data comes back as a malloc'd copy, which is freed once its bytes are in the string.
        free(data);
        if (auto entry = decodeIgnoreEntry(bytes)) {
            loaded.push_back(*entry);
        } else {
            logMessage("Skipped an ignore list item of %llu bytes\n",
                       static_cast<unsigned long long>(length));
        }
    }
    // The list is replaced even when empty, so a missing file or key clears the current entries.
    replace(std::move(loaded));
}

bool IgnoreList::save(const std::string& realPath) const {
    bool exists = false;
    plistfile::NodePtr root = plistfile::readNode(realPath, &exists);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) root.reset(plist_new_dict());
    plist_t array = plist_new_array();
    // entries() copies the list under the lock, so the file work below runs without holding it.
    for (const ignore_list_entry& entry : entries()) {
        const std::string bytes = encodeIgnoreEntry(entry);
        plist_array_append_item(array, plist_new_data(bytes.data(), bytes.size()));
    }
    plist_dict_set_item(root.get(), alerterdefaults::kIgnoreList, array);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(realPath).parent_path(), error);
    plistfile::Attributes attributes{getuid(), getgid(), 0600};
    // An existing file keeps its owner, group and mode; a new one gets the current user and group
    // with mode 0600.
    if (auto old = plistfile::attributesOf(realPath)) attributes = *old;
    if (!plistfile::writeAtomically(realPath, root.get(), attributes)) {
        logMessage("Could not save the ignore list to %s: %s\n", realPath.c_str(),
                   hv_strerror(errno).c_str());
        return false;
    }
    return true;
}

}  // namespace brs::alerter
