/*
 * Maps system paths under a root directory so the programs can work on a tree other than "/". The
 * root is an explicit setting, made by setRoot, the --root argument or the executable's own
 * location, or else the environment variable. root() is read afresh by each real() call, so paths
 * built before the root is set keep the old one.
 */
#include "paths.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace brs::paths {
namespace {

std::mutex rootMutex;
std::string explicitRoot;

std::string normalised(std::string_view r) {
    std::string out(r);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? std::string("/") : out;
}

}  // namespace

std::string root() {
    {
        std::lock_guard lock(rootMutex);
        // The mutex covers only explicitRoot; the environment is read outside it.
        if (!explicitRoot.empty()) return explicitRoot;
    }
    const char* env = std::getenv(kRootVariable);
    if (env == nullptr || *env == '\0') return "/";
    return normalised(env);
}

void setRoot(std::string_view r) {
    std::lock_guard lock(rootMutex);
    // An empty text clears the explicit root, so root() falls back to the environment.
    explicitRoot = r.empty() ? std::string() : normalised(r);
}

bool isRealRoot() { return root() == "/"; }

std::string real(std::string_view systemPath) {
    std::string base = root();
    std::string path(systemPath);
    // Under root "/tmp/r", "etc/x" gives "/tmp/r/etc/x".
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    if (base == "/") return path;
    return base + path;
}

std::string rootFromExecutable(std::string_view executablePath, std::string_view systemPath) {
    if (systemPath.empty() || !executablePath.ends_with(systemPath)) return {};
    std::string_view r = executablePath.substr(0, executablePath.size() - systemPath.size());
    // An executable at systemPath itself leaves an empty prefix, so the root is "/"; a
    // non-matching path gives the empty string, meaning no root.
    return normalised(r);
}

std::string rootFromWorkerExecutable(std::string_view executablePath) {
    return rootFromExecutable(executablePath, kDaemonWorker);
}

bool fixRootFromOwnLocation(std::string_view systemPath) {
    char path[4096];
    // readlink does not terminate the text, so n bounds the view.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    const std::string r = rootFromExecutable(std::string_view(path, std::size_t(n)), systemPath);
    if (r.empty()) return false;
    setRoot(r);
    return true;
}

bool takeRootArgument(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        int consumed = 0;
        if (std::strcmp(argv[i], "--root") == 0) {
            if (i + 1 >= argc) return false;
            setRoot(argv[i + 1]);
            consumed = 2;
        } else if (std::strncmp(argv[i], "--root=", 7) == 0) {
            setRoot(argv[i] + 7);
            consumed = 1;
        } else {
            continue;
        }
        // Copying up to j + consumed == argc also moves argv's terminating null down; only the
        // first --root is taken.
        for (int j = i; j + consumed <= argc; ++j) argv[j] = argv[j + consumed];
        argc -= consumed;
        return true;
    }
    return true;
}

}  // namespace brs::paths
