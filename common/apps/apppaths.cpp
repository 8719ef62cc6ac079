#include "apppaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

namespace brs {
namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramDir = "Contents/MacOS";

bool isExecutableFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string resolved(const std::string& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical.string();
}

// The program of a bundle folder, or an empty path when it holds none.
fs::path bundleProgram(const fs::path& bundle) {
    const fs::path dir = bundle / kProgramDir;
    const fs::path named = dir / bundle.filename().stem();
    if (isExecutableFile(named)) return named;
    std::error_code error;
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (isExecutableFile(entry.path())) programs.push_back(entry.path());
    }
    if (programs.empty()) return {};
    std::sort(programs.begin(), programs.end());
    return programs.front();
}

std::vector<std::string> componentsBelowRoot(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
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
    if (parts.size() <= 3 || parts[parts.size() - 2] != "MacOS") return false;
    std::string bundle;
    for (std::size_t i = 0; i < parts.size() - 3; ++i) bundle += "/" + parts[i];
    if (!isPackage(bundle, false)) return false;
    if (bundlePath) *bundlePath = bundle;
    return true;
}

bool isELFBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> magic{};
    if (!in.read(magic.data(), magic.size())) return false;
    return magic == std::array<char, 4>{0x7F, 'E', 'L', 'F'};
}

bool isApp(const std::string& path) {
    const std::string target = resolved(path);
    return isPackage(target, false) || isELFBinary(target);
}

std::string resolvePathToBinary(const std::string& path) {
    const std::string target = resolved(path);
    if (!isPackage(target, false)) return target;
    const fs::path program = bundleProgram(target);
    return program.empty() ? target : program.string();
}

bool checkAppPathIsValid(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0;
}

std::string shownApplicationPath(const std::string& executablePath) {
    std::string bundle;
    return isBundle(executablePath, &bundle) ? bundle : executablePath;
}

std::string applicationDisplayName(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace brs
