#include "paths.h"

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
        if (!explicitRoot.empty()) return explicitRoot;
    }
    const char* env = std::getenv(kRootVariable);
    if (env == nullptr || *env == '\0') return "/";
    return normalised(env);
}

void setRoot(std::string_view r) {
    std::lock_guard lock(rootMutex);
    explicitRoot = r.empty() ? std::string() : normalised(r);
}

bool isRealRoot() { return root() == "/"; }

std::string real(std::string_view systemPath) {
    std::string base = root();
    std::string path(systemPath);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    if (base == "/") return path;
    return base + path;
}

std::string rootFromWorkerExecutable(std::string_view executablePath) {
    if (executablePath.size() < kDaemonWorker.size() || !executablePath.ends_with(kDaemonWorker)) {
        return {};
    }
    std::string_view r = executablePath.substr(0, executablePath.size() - kDaemonWorker.size());
    return normalised(r);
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
        for (int j = i; j + consumed <= argc; ++j) argv[j] = argv[j + consumed];
        argc -= consumed;
        return true;
    }
    return true;
}

}  // namespace brs::paths
