#include "locations.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <cstdlib>

#include "fileio.h"
#include "hvregistry.h"
#include "networkmanager.h"
#include "paths.h"
#include "plistfile.h"

namespace brs::platform {
namespace {

using PlistPtr = plistfile::NodePtr;

// Reads the whole file while holding a shared lock on it (the preferences
// lock of the system's configuration tools). A lock held longer than a
// writer needs is not waited for: the file is read as it is.
PlistPtr readLocked(const std::string& realPath) {
    PlistPtr none;
    int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return none;
    lockSharedWithin(fd, std::chrono::seconds(1));
    std::string bytes;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    close(fd);  // releases the lock
    plist_t root = nullptr;
    if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root != nullptr && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return PlistPtr(root);
}

std::optional<std::string> userDefinedName(plist_t set) {
    return plistfile::stringValue(set, "UserDefinedName");
}

plist_t setsOf(const PlistPtr& root) {
    return plistfile::itemOfType(root.get(), "Sets", PLIST_DICT);
}

class PreferencesFileProvider : public LocationProvider {
public:
    PreferencesFileProvider() : path_(paths::real(paths::kNetworkPreferences)) {}

    std::optional<std::vector<std::string>> setNames() override {
        PlistPtr root = readLocked(path_);
        plist_t sets = setsOf(root);
        if (sets == nullptr) return std::nullopt;
        std::vector<std::string> names;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(sets, &it);
        for (;;) {
            char* key = nullptr;
            plist_t set = nullptr;
            plist_dict_next_item(sets, it, &key, &set);
            if (key == nullptr) break;
            std::free(key);
            if (auto name = userDefinedName(set)) names.push_back(std::move(*name));
        }
        std::free(it);
        return names;
    }

    std::optional<std::string> currentName() override {
        PlistPtr root = readLocked(path_);
        plist_t sets = setsOf(root);
        auto current = plistfile::stringValue(root.get(), "CurrentSet");
        if (sets == nullptr || !current) return std::nullopt;
        std::string id = current->substr(current->rfind('/') + 1);
        return userDefinedName(plist_dict_get_item(sets, id.c_str()));
    }

    bool watch(std::function<void()> onChange, std::string& error) override {
        // The file is usually replaced by a rename, so its folder is watched
        // too; the file is added back whenever it reappears.
        QFileInfo file(QString::fromStdString(path_));
        watcher_ = std::make_unique<QFileSystemWatcher>();
        if (!watcher_->addPath(file.absolutePath())) {
            error = "cannot watch " + file.absolutePath().toStdString();
            watcher_.reset();
            return false;
        }
        watcher_->addPath(file.absoluteFilePath());
        auto changed = [this, onChange, filePath = file.absoluteFilePath()] {
            if (!watcher_->files().contains(filePath)) watcher_->addPath(filePath);
            onChange();
        };
        QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, changed);
        QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, changed);
        return true;
    }

private:
    std::string path_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

// NetworkManager while it owns its name on the bus, else the file.
class SystemLocationProvider : public LocationProvider {
public:
    SystemLocationProvider()
        : file_(std::make_unique<PreferencesFileProvider>()),
          networkManager_(std::make_unique<NetworkManagerLocationProvider>(
              HVRegistry::daemonRegistry().address())) {}

    std::optional<std::vector<std::string>> setNames() override { return active().setNames(); }
    std::optional<std::string> currentName() override { return active().currentName(); }

    // Both sources are watched, so a switch between them is a change too;
    // only a failure to watch the source in use now is an error (a machine
    // with NetworkManager has no preferences file to watch).
    bool watch(std::function<void()> onChange, std::string& error) override {
        const bool fromNetworkManager = networkManager_->present();
        std::string fileError, networkManagerError;
        const bool fileWatched = file_->watch(onChange, fileError);
        const bool networkManagerWatched = networkManager_->watch(onChange, networkManagerError);
        if (fromNetworkManager ? networkManagerWatched : fileWatched) return true;
        error = fromNetworkManager ? networkManagerError : fileError;
        return false;
    }

private:
    LocationProvider& active() {
        if (networkManager_->present()) return *networkManager_;
        return *file_;
    }

    std::unique_ptr<PreferencesFileProvider> file_;
    std::unique_ptr<NetworkManagerLocationProvider> networkManager_;
};

}  // namespace

std::unique_ptr<LocationProvider> makePreferencesFileLocationProvider() {
    return std::make_unique<PreferencesFileProvider>();
}

std::unique_ptr<LocationProvider> makeDefaultLocationProvider() {
    return std::make_unique<SystemLocationProvider>();
}

std::optional<std::vector<std::string>> getNetworkLocationSetNames() {
    return makeDefaultLocationProvider()->setNames();
}

std::optional<std::string> getNameOfCurrentLocation() {
    return makeDefaultLocationProvider()->currentName();
}

}  // namespace brs::platform
