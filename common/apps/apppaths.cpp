/*
 * Decides what a path names as an application and maps paths between the root and the system. A
 * bundle is a folder whose Contents/MacOS holds an executable; bundleProgram picks it, isPackage
 * and isBundle test for it from the folder or from the program, and resolvePathToBinary follows a
 * desktop entry's Exec one step, then a bundle to its program. readDesktopEntry parses entries
 * minimally, desktopEntryExecWord takes the first word of Exec and desktopEntryProgram looks it up
 * on PATH. Every check goes through stat, so results reflect the file system at call time.
 */
#include "apppaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "paths.h"

namespace brs {
namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramDir = "Contents/MacOS";

bool isExecutableFile(const fs::path& path) {
    // A regular file with any of the three execute bits; stat follows links.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string resolved(const std::string& path) {
    std::error_code error;
    // canonical fails on a missing path, which is then returned unchanged.
    fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical.string();
}

// The program of a bundle folder, or an empty path when it holds none.
fs::path bundleProgram(const fs::path& bundle) {
    const fs::path dir = bundle / kProgramDir;
    // The program named after the bundle comes first: Tool.app gives Contents/MacOS/Tool.
    const fs::path named = dir / bundle.filename().stem();
    if (isExecutableFile(named)) return named;
    std::error_code error;
    std::vector<fs::path> programs;
    // A missing folder sets error and iterates nothing, giving an empty path.
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (isExecutableFile(entry.path())) programs.push_back(entry.path());
    }
    if (programs.empty()) return {};
    // Sorted so the choice does not depend on directory order.
    std::sort(programs.begin(), programs.end());
    return programs.front();
}

std::vector<std::string> componentsBelowRoot(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are dropped and <= keeps the last part: '/a//b/' gives a and b.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool isPackage(const std::string& path, bool resolveLinks) {
    const std::string folder = resolveLinks ? resolved(path) : path;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return !bundleProgram(folder).empty();
}

bool isBundle(const std::string& executablePath, std::string* bundlePath) {
    if (executablePath.empty() || executablePath.front() != '/') return false;
    const std::vector<std::string> parts = componentsBelowRoot(executablePath);
    // Needs four or more parts with MacOS second from last; /apps/Tool.app/Contents/MacOS/Tool has
    // five, and the first two make /apps/Tool.app.
    if (parts.size() <= 3 || parts[parts.size() - 2] != "MacOS") return false;
    std::string bundle;
    for (std::size_t i = 0; i < parts.size() - 3; ++i) bundle += "/" + parts[i];
    if (!isPackage(bundle, false)) return false;
    if (bundlePath) *bundlePath = bundle;
    return true;
}

bool isELFBinary(const std::string& path) {
    // Only a regular file is read: a named pipe or a device would block the
    // caller (the pane's main thread) on open or read. The open does not
    // block, and the type is checked again on what was opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::array<char, 4> magic{};
    // A file shorter than four bytes fails the read; the four bytes read must be the ELF magic.
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::read(fd, magic.data(), magic.size()) == static_cast<ssize_t>(magic.size());
    ::close(fd);
    return read && magic == std::array<char, 4>{0x7F, 'E', 'L', 'F'};
}

bool isApp(const std::string& path) {
    const std::string target = resolved(path);
    if (isPackage(target, false) || isELFBinary(target)) return true;
    if (!isDesktopEntry(target)) return false;
    const std::string program = resolvePathToBinary(target);
    // A desktop entry counts only when it resolves to something else that is a bundle or an ELF
    // file.
    return program != target && (isPackage(program, true) || isELFBinary(program));
}

std::string resolvePathToBinary(const std::string& path) {
    std::string target = resolved(path);
    if (isDesktopEntry(target)) {
        std::optional<DesktopEntry> entry = readDesktopEntry(target);
        const std::string program = entry ? desktopEntryProgram(entry->exec) : std::string();
        // An entry that starts another entry is not followed.
        if (program.empty() || isDesktopEntry(resolved(program))) return target;
        target = resolved(program);
    }
    // A non-bundle target, or a bundle with no program, is returned as is.
    if (!isPackage(target, false)) return target;
    const fs::path program = bundleProgram(target);
    return program.empty() ? target : program.string();
}

bool isDesktopEntry(const std::string& path) {
    struct stat st {};
    // More than eight characters, so a bare '.desktop' name does not count.
    return path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0 &&
           ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<DesktopEntry> readDesktopEntry(const std::string& path) {
    if (!isDesktopEntry(path)) return std::nullopt;
    std::ifstream in(path);
    if (!in) return std::nullopt;
    DesktopEntry entry;
    bool mainGroup = false;
    std::string line;
    // Desktop entries are small; a longer file is not one.
    constexpr std::size_t kMaxLines = 10000;
    for (std::size_t n = 0; n < kMaxLines && std::getline(in, line); ++n) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Trailing CR and spaces are cut first, so CRLF files parse the same; blank and # lines
        // are skipped.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only keys in the [Desktop Entry] group are read; any other group header turns
            // reading off.
            mainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!mainGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Spaces after the key and before the value are cut; a repeated key keeps its last value,
        // and localised keys such as Name[fr] match none of the three.
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        const std::size_t first = line.find_first_not_of(' ', equals + 1);
        const std::string value = first == std::string::npos ? std::string() : line.substr(first);
        if (key == "Name") entry.name = value;
        if (key == "Exec") entry.exec = value;
        if (key == "Icon") entry.icon = value;
    }
    return entry;
}

std::string desktopEntryExecWord(const std::string& exec) {
    const std::size_t start = exec.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    // A quoted word runs to the closing quote, or to the end when there is none: '"/opt/My
    // App/run" --x' gives /opt/My App/run.
    if (exec[start] == '"') {
        const std::size_t end = exec.find('"', start + 1);
        return exec.substr(start + 1,
                           end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const std::size_t end = exec.find(' ', start);
    return exec.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string desktopEntryProgram(const std::string& exec) {
    const std::string program = desktopEntryExecWord(exec);
    if (program.empty()) return {};
    // An absolute word is returned without checking it exists; a relative path with a slash is
    // refused.
    if (program.front() == '/') return program;
    if (program.find('/') != std::string::npos) return {};
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    // <= lets the folder after the last colon be tried; empty and relative folders are skipped, so
    // an empty PATH searches nothing.
    while (from <= folders.size()) {
        std::size_t colon = folders.find(':', from);
        if (colon == std::string::npos) colon = folders.size();
        const std::string folder = folders.substr(from, colon - from);
        if (!folder.empty() && folder.front() == '/' && isExecutableFile(folder + "/" + program)) {
            return folder + "/" + program;
        }
        from = colon + 1;
    }
    return {};
}

bool checkAppPathIsValid(const std::string& path) {
    struct stat st {};
    // Absolute and present; stat follows links.
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0;
}

std::string shownApplicationPath(const std::string& executablePath) {
    std::string bundle;
    return isBundle(executablePath, &bundle) ? bundle : executablePath;
}

std::string applicationDisplayName(const std::string& path) {
    // Trailing slashes go (a lone '/' stays), then the folders and the last extension:
    // '/apps/Tool.app/' gives Tool, while '.hidden' keeps its leading dot.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string systemPathOfApplication(const std::string& realPath) {
    const std::string base = paths::root();
    // The root is stripped only when it is not '/' and the path lies strictly below it: with root
    // /tmp/r, /tmp/r/usr/bin/x gives /usr/bin/x, while /tmp/rx/y and /tmp/r itself come back
    // unchanged.
    if (base == "/" || realPath.size() <= base.size() ||
        realPath.compare(0, base.size(), base) != 0 || realPath[base.size()] != '/') {
        return realPath;
    }
    return realPath.substr(base.size());
}

std::string realPathOfApplication(const std::string& systemPath) {
    const std::string underRoot = paths::real(systemPath);
    struct stat st {};
    // lstat, so a dangling link under the root still counts as present.
    return ::lstat(underRoot.c_str(), &st) == 0 ? underRoot : systemPath;
}

}  // namespace brs
