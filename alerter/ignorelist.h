// The flood and scan ignore list: sources whose reports are dropped without
// a window, for good or until a time. Each entry is stored as 12 bytes:
// address (4, network order), kind (1), padding (3), expiry (4, signed
// seconds since 1970, 0 for never), big-endian, in the user's alert
// application defaults under "ignoreList". The list is guarded by its own
// lock; every method may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brs::alerter {

enum class FloodKind : uint8_t { Ping = 0, Syn = 1, Scan = 2 };

struct ignore_list_entry {
    static constexpr std::size_t kSize = 12;
    uint32_t address = 0;
    uint8_t kind = 0;
    int32_t expiry = 0;
    friend bool operator==(const ignore_list_entry&, const ignore_list_entry&) = default;
};

std::string encodeIgnoreEntry(const ignore_list_entry& entry);
// nullopt for an item of any other size than 12 bytes.
std::optional<ignore_list_entry> decodeIgnoreEntry(const std::string& bytes);

// now + minutes × 60, computed without overflow and kept within the
// positive 32-bit range (a huge count never becomes 0, "never", nor
// negative).
int32_t ignoreExpiry(int64_t now, int64_t minutes);

class IgnoreList {
public:
    explicit IgnoreList(std::function<int64_t()> clock);

    // The lookup: drops the lapsed entries met on the way (expiry above 0
    // and below now) and answers whether an entry has the address and kind.
    bool isIgnored(uint32_t address, FloodKind kind);
    void ignoreAlways(uint32_t address, FloodKind kind);
    void ignoreForMinutes(uint32_t address, FloodKind kind, int64_t minutes);

    std::vector<ignore_list_entry> entries() const;
    void replace(std::vector<ignore_list_entry> entries);

    // The defaults file: loads the stored list (items not exactly 12 bytes
    // long are skipped; no file or no key gives an empty list) and saves it
    // (other keys of the file are kept). False with a log line when the
    // file cannot be written.
    void load(const std::string& realPath);
    bool save(const std::string& realPath) const;

private:
    std::function<int64_t()> clock_;
    mutable std::mutex mutex_;
    std::vector<ignore_list_entry> entries_;
};

}  // namespace brs::alerter
