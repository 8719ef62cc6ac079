/*
 * Reads interface facts from the sysfs net class folder and from udev's data files, and redirects
 * both to a fabricated tree under a test root when one exists. Every query rebuilds its path
 * through netDir() or udevDir(), so the choice is made again on each call and follows a change of
 * root. Interfaces are ordered by their ifindex. Attributes are the first lines of files. A udev
 * property is looked up in the data file named after the ifindex. hardwareDatabaseKey climbs from
 * the interface's device link to a PCI or USB ancestor and formats that ancestor's ids.
 */
#include "devices/sysfsnet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "paths.h"

namespace brs::sysfsnet {
namespace fs = std::filesystem;

namespace {

// An empty file gives an empty string: getline fails, but with eof set. A read error without eof
// gives nullopt.
std::optional<std::string> readFirstLine(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line) && !in.eof()) return std::nullopt;
    return line;
}

std::string udevDir() {
    // The udev data follows the same choice as netDir, so a fabricated net tree is paired with its
    // own udev data.
    return fabricated() ? paths::real(paths::kUdevData) : std::string(paths::kUdevData);
}

// -1 marks an unknown index: interfaceNames sorts such names last, and udevProperty treats them as
// having no record.
long indexOf(const std::string& interface) {
    std::optional<std::string> text = attribute(interface, "ifindex");
    long value = 0;
    if (!text ||
        std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc()) {
        return -1;
    }
    return value;
}

}  // namespace

bool fabricated() {
    // The real root always uses the real tree. A test root counts as fabricated only when it holds
    // its own sys/class/net folder.
    if (paths::isRealRoot()) return false;
    std::error_code ec;
    return fs::is_directory(paths::real(paths::kSysClassNet), ec);
}

std::string netDir() {
    return fabricated() ? paths::real(paths::kSysClassNet) : std::string(paths::kSysClassNet);
}

std::vector<std::string> interfaceNames() {
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    // When the folder cannot be opened, ec is set and the loop sees nothing, giving an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(netDir(), ec)) {
        std::string name = entry.path().filename().string();
        found.emplace_back(indexOf(name), name);
    }
    // Known indices come first in ascending order. Unknown ones all carry -1 and so fall back to
    // name order. For lo:1, eth0:2, x:-1 the result is lo, eth0, x.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        bool aKnown = a.first >= 0, bKnown = b.first >= 0;
        if (aKnown != bKnown) return aKnown;
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    std::vector<std::string> names;
    for (auto& [index, name] : found) names.push_back(std::move(name));
    return names;
}

std::optional<std::string> attribute(const std::string& interface, const std::string& file) {
    return readFirstLine(fs::path(netDir()) / interface / file);
}

bool hasDevice(const std::string& interface) {
    std::error_code ec;
    return fs::exists(fs::path(netDir()) / interface / "device", ec);
}

// udev names a network interface's data file "n" plus its ifindex; index 3 reads "n3". An
// unopenable file fails the first getline, giving nullopt. The first matching line wins.
std::optional<std::string> udevProperty(const std::string& interface, const std::string& key) {
    long index = indexOf(interface);
    if (index < 0) return std::nullopt;
    std::ifstream in(fs::path(udevDir()) / ("n" + std::to_string(index)));
    const std::string prefix = "E:" + key + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
}

namespace {

// A sysfs id file's hexadecimal number ("0x8086\n" or "0bda").
std::optional<unsigned> hexId(const fs::path& file) {
    std::optional<std::string> text = readFirstLine(file);
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // The whole text must be hexadecimal: trailing characters, an empty string or a bare "0x" give
    // nullopt.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

std::string subsystemOf(const fs::path& dir) {
    std::error_code ec;
    // On error read_symlink gives an empty path, so the subsystem is empty and matches neither
    // branch.
    return fs::read_symlink(dir / "subsystem", ec).filename().string();
}

std::string hexText(unsigned value, int width) {
    char text[16];
    // Uppercase and zero-padded to width: vendor 0x8086 with width 8 gives "00008086". A wider
    // value is not cut.
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

}  // namespace

std::optional<std::string> hardwareDatabaseKey(const std::string& interface) {
    std::error_code ec;
    // canonical follows the device link to the real device path, so parent_path climbs the
    // physical hierarchy. An interface without the link (a virtual one) fails here with nullopt.
    fs::path dir = fs::canonical(fs::path(netDir()) / interface / "device", ec);
    if (ec) return std::nullopt;
    // A network device sits a few levels below its PCI or USB device
    // (a virtio or USB interface in between); the walk is bounded.
    for (int level = 0; level < 6 && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
        const std::string subsystem = subsystemOf(dir);
        if (subsystem == "pci") {
            auto vendor = hexId(dir / "vendor"), device = hexId(dir / "device");
            if (vendor && device) return "pci:v" + hexText(*vendor, 8) + "d" + hexText(*device, 8);
        } else if (subsystem == "usb") {
            auto vendor = hexId(dir / "idVendor"), product = hexId(dir / "idProduct");
            if (vendor && product) return "usb:v" + hexText(*vendor, 4) + "p" + hexText(*product, 4);
        }
    }
    return std::nullopt;
}

std::optional<std::string> compactHardwareAddress(const std::string& text) {
    // n pairs take 3n-1 characters, so size+1 must divide by 3; six bytes take 17 characters.
    if (text.empty() || (text.size() + 1) % 3 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            (i + 2 < text.size() && text[i + 2] != ':')) {
            return std::nullopt;
        }
        // Lowercased to match hexHardwareAddress, so addresses from either source compare equal.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return out;
}

}  // namespace brs::sysfsnet
