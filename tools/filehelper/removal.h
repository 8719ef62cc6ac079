// The maintenance tool's removal operations: moving the system's components
// into the tool's temporary folder, deleting caches and preference files,
// and quitting the running alert applications.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brserrorhandler.h"
#include "helperitems.h"
#include "tempfolder.h"

namespace brs::filehelper {

// All full paths of objects named exactly name on the volume, or nullopt
// when the volume cannot be searched by name. No file system here offers
// such a search, so the callers always take their fall-backs.
std::optional<std::vector<std::string>> FindPathNameInVolume(std::string_view name,
                                                             std::string_view volume);

class BRSFileRemover {
public:
    void removeOldVersion();
    void doBasicRemove();
    void doFullRemove();
    void quitAlerter();

    void removeDriver();
    void removeAppSupport();
    void removePrefs();
    void removeStartupItems();
    void removeBootScript();
    void removeLoginItem();
    void removeOldStatusItem();
    void removePrefsCache();
    void removeAppCache();
    void cleanUserPreferences();
    void removeLogs();
    void removeReceipt();
    void removeOldApps();
    void removeOldStartUp();

private:
    // The temporary folder, opened on first use; null when it cannot be.
    const TempFolder* temp();
    void move(const HelperItem& item);
    // Deletes the file or folder at the real path; failures go to the handler.
    void deletePath(const std::string& realPath);
    void deleteFoundPaths(std::string_view name);
    void cleanPreferencesOf(const std::string& user);

    BRSErrorHandler handler_;
    std::optional<TempFolder> temp_;
    bool tempTried_ = false;
};

}  // namespace brs::filehelper
