/*
 * Builds the list of network interfaces and their link-level addresses from one of two sources,
 * chosen on every call: the kernel's getifaddrs table, or the fabricated sysfs tree when
 * sysfsnet::fabricated() reports one. Both sources give one entry per interface name. In both,
 * hardwareAddr stays empty when no usable address is found. hexHardwareAddress writes the
 * getifaddrs bytes in the same lowercase, unseparated form that compactHardwareAddress makes from
 * sysfs text, so callers see one format either way.
 */
#include "devices/interfacelisting.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <algorithm>

#include "devices/sysfsnet.h"
#include "syslogger.h"

namespace brs {
namespace {

// Returns the entry for name, appending one with no address when none exists, so an interface that
// appears on several getifaddrs records stays one entry at its first position. The returned
// reference is invalidated by the next push_back, so it must be used before entryFor runs again.
InterfaceListingEntry& entryFor(std::vector<InterfaceListingEntry>& list, const char* name) {
    auto it = std::find_if(list.begin(), list.end(),
                           [name](const InterfaceListingEntry& e) { return e.deviceName == name; });
    if (it != list.end()) return *it;
    list.push_back({name, std::nullopt});
    return list.back();
}

std::vector<InterfaceListingEntry> listFromKernel() {
    std::vector<InterfaceListingEntry> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        logMessage("Could not get interface table");
        return list;
    }
    // getifaddrs gives each interface's link-level (AF_PACKET) entry in
    // interface index order, then its network addresses; an interface is
    // listed once, where it first appears.
    for (ifaddrs* a = all; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) continue;
        // The entry is made before the address check, so an interface that has only network
        // addresses is still listed.
        InterfaceListingEntry& entry = entryFor(list, a->ifa_name);
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Clamps the reported sll_halen to the size of the sll_addr array, so a larger length
        // cannot read past it.
        size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        // A zero-length address leaves hardwareAddr absent rather than holding an empty string.
        if (length != 0) entry.hardwareAddr = hexHardwareAddress(link->sll_addr, length);
    }
    freeifaddrs(all);
    return list;
}

std::vector<InterfaceListingEntry> listFromTree() {
    std::vector<InterfaceListingEntry> list;
    for (const std::string& name : sysfsnet::interfaceNames()) {
        InterfaceListingEntry entry{name, std::nullopt};
        std::optional<std::string> length = sysfsnet::attribute(name, "addr_len");
        std::optional<std::string> address = sysfsnet::attribute(name, "address");
        // An addr_len of "0" means the address file's text is ignored; a missing addr_len file
        // does not block it. Text that is not colon-separated hex pairs gives nullopt, which
        // leaves the address absent.
        if (address && length != "0")
            entry.hardwareAddr = sysfsnet::compactHardwareAddress(*address);
        list.push_back(std::move(entry));
    }
    // An empty folder is reported like an unreadable kernel table, with the same message.
    if (list.empty()) logMessage("Could not get interface table");
    return list;
}

}  // namespace

std::string hexHardwareAddress(const unsigned char* bytes, size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // High nibble first, so byte 0x0a gives "0a".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

std::vector<InterfaceListingEntry> getDeviceListing() {
    return sysfsnet::fabricated() ? listFromTree() : listFromKernel();
}

}  // namespace brs
