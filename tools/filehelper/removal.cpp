/*
 * BRSFileRemover carries out the removal steps. It moves each HelperItem into a temporary folder
 * that is opened lazily on the first move, deletes files found by name, and cleans users'
 * preference files through their opened folders. The composite operations removeOldVersion,
 * doBasicRemove and doFullRemove call the single steps in a fixed order. Failures go to the shared
 * BRSErrorHandler, and the calls here ignore its answer, so every step runs. FindPathNameInVolume
 * always returns nullopt, so deleteFoundPaths deletes nothing, and removeOldApps and
 * cleanUserPreferences walk the folders themselves.
 */
#include "removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <set>

#include "paths.h"
#include "syslogger.h"
#include "systemfileedits.h"
#include "users/accounts.h"
#include "users/autostart.h"
#include "users/olderlayout.h"
#include "users/userfiles.h"

namespace brs::filehelper {
namespace {

// Bounds the recursion of the preference and application walks so a very deep tree cannot exhaust
// the stack; folders below this depth are skipped without a report.
constexpr int kMaxWalkDepth = 32;

bool isPreferenceFileName(const std::string& name) {
    return name == kAlerterPrefsName || name == kPanePrefsName;
}

bool isOldAppName(const std::string& name) {
    return std::find(std::begin(kOldAppNames), std::end(kOldAppNames), name) !=
           std::end(kOldAppNames);
}

// The size check requires a stem before the extension: a folder named exactly ".app" is not
// treated as a bundle and is still entered.
bool endsWithBundleExtension(const std::string& name) {
    for (std::string_view ext : {".app", ".bundle", ".plugin"}) {
        if (name.size() > ext.size() && name.ends_with(ext)) return true;
    }
    return false;
}

// Removes the users' preference files in an open folder of a user's, and
// below it when deep: names are compared whole, links are removed as
// links and never entered, folders of the names are left alone.
void removePreferenceFiles(int folder, bool deep, int depth) {
    for (const std::string& name : entryNames(folder)) {
        auto st = statAt(folder, name);
        if (!st) continue;
        if (S_ISDIR(st->st_mode)) {
            // Without deep, only the entries directly in folder are checked; with deep, descent
            // stops at kMaxWalkDepth levels.
            if (!deep || depth >= kMaxWalkDepth) continue;
            if (UniqueFd sub = openFolderAt(folder, name)) {
                removePreferenceFiles(sub.get(), true, depth + 1);
            }
        } else if (isPreferenceFileName(name) && unlinkat(folder, name.c_str(), 0) != 0) {
            // A failed unlink is reported, and the loop goes on with the next name.
            BRSErrorHandler().shouldProceedAfterError(name, std::nullopt, errno);
        }
    }
}

// The installed alert application's program under the current root.
std::string installedAlerterProgram() {
    const std::string bundle(paths::kAlerterBundle);
    // Built from the real bundle path, the bundle's program folder and the name bundleName gives,
    // so it can be compared as a string with what procExecutable reads.
    return paths::real(bundle) + "/" + std::string(paths::kBundleProgramDir) + "/" +
           users::bundleName(bundle);
}

// The process's program, as /proc tells it.
std::string procExecutable(pid_t pid) {
    char path[4096];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink does not terminate the buffer, so the returned length builds the string; an
    // unreadable or vanished process yields an empty string.
    ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

std::vector<pid_t> runningPids() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are wholly a positive decimal number count as process folders. "self" is
        // rejected because strtol consumes nothing, and "1a" because end stops at 'a'.
        if (end != entry->d_name && *end == '\0' && pid > 0) pids.push_back(pid_t(pid));
    }
    closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

std::optional<std::vector<std::string>> FindPathNameInVolume(std::string_view, std::string_view) {
    return std::nullopt;
}

const TempFolder* BRSFileRemover::temp() {
    // The open is attempted once. After a failure, tempTried_ stops later calls from retrying, and
    // every move falls back to logging.
    if (!tempTried_) {
        temp_ = TempFolder::open();
        tempTried_ = true;
    }
    return temp_ ? &*temp_ : nullptr;
}

void BRSFileRemover::move(const HelperItem& item) {
    if (const TempFolder* folder = temp()) {
        folder->moveItem(item, handler_);
        return;
    }
    // Without a temporary folder nothing is moved. The failure message is logged only when the
    // item has one and something exists at its place; lstat counts even a dangling link.
    struct stat st {};
    if (item.failure != nullptr && lstat(paths::real(item.path).c_str(), &st) == 0) {
        logMessage("%s", item.failure);
    }
}

void BRSFileRemover::deletePath(const std::string& realPath) {
    PathParts parts = splitPath(realPath);
    // The parent is opened by path, but the last component is removed relative to it, without
    // following a link there. errno comes from whichever of the two failed.
    UniqueFd folder(open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || !removeTreeAt(folder.get(), parts.name)) {
        handler_.shouldProceedAfterError(realPath, std::nullopt, errno);
    }
}

void BRSFileRemover::deleteFoundPaths(std::string_view name) {
    if (auto found = FindPathNameInVolume(name, "/")) {
        for (const std::string& path : *found) deletePath(path);
    }
}

void BRSFileRemover::removeOldVersion() {
    // moveOlderLayout runs first, so nothing of the older layout is moved or deleted before it is
    // carried over; removeOlderLayoutFolders runs last.
    users::moveOlderLayout("brsfilehelper");
    oldRemoveLogFiles(temp());
    removeOldApps();
    removeOldStartUp();
    move(kOlderSupportItem);
    move(kOlderPrefPaneItem);
    users::removeOlderLayoutFolders();
}

void BRSFileRemover::doBasicRemove() {
    // Unlike doFullRemove, this keeps the logs, receipt, boot hook, menu entry, app cache and
    // users' preference files, but drops the status item from every user's login items.
    removeDriver();
    removeAppSupport();
    removePrefs();
    removeStartupItems();
    removeBootScript();
    removeLoginItem();
    removeOldStatusItem();
    removePrefsCache();
}

void BRSFileRemover::doFullRemove() {
    removeDriver();
    updateCaches();
    removeAppSupport();
    removePrefs();
    removeStartupItems();
    removeBootScript();
    removeLoginItem();
    removePrefsCache();
    cleanUserPreferences();
    cleanRC();
    cleanSystemPrefs();
    removeLogs();
    removeReceipt();
    removeAppCache();
    // With false, this takes the alerter out of the alert users' login items and then runs
    // removeAutoLogin for every account, which covers the status-item removal of the basic path.
    modifyLoginItems(false);
}

void BRSFileRemover::removeDriver() {
    move(kDriverItem);
    move(kDriverTablesItem);
}
void BRSFileRemover::removeAppSupport() { move(kSupportItem); }
void BRSFileRemover::removePrefs() { move(kPrefPaneItem); }
void BRSFileRemover::removeStartupItems() { move(kStartupItem); }
void BRSFileRemover::removeBootScript() { move(kBootScriptItem); }
void BRSFileRemover::removeLoginItem() { move(kBooterItem); }

void BRSFileRemover::removeLogs() {
    // For a log at path P with temp name T, the second move takes P plus the pending suffix to T
    // plus the same suffix, so each pending copy lands beside its log.
    for (const HelperItem& log : {kFirewallLogItem, kAppLogItem}) {
        move(log);
        // A flushed log still waiting to be archived goes with its log.
        const std::string suffix(paths::kPendingLogSuffix);
        const std::string path = std::string(log.path) + suffix;
        const std::string name = std::string(log.tempName) + suffix;
        // The HelperItem only views path and name, so both must outlive the move call; they do,
        // living until the end of the iteration.
        move(HelperItem{path, name, false, nullptr});
    }
    move(kArchivedLogsItem);
}

void BRSFileRemover::removeReceipt() {
    move(kReceiptItem);
    move(kInstallerLogItem);
}

void BRSFileRemover::removeOldStatusItem() {
    // Runs removeAutoLogin once for each distinct account name.
    for (const std::string& user : userNames()) removeAutoLogin(user);
}

void BRSFileRemover::removePrefsCache() { deleteFoundPaths(kPrefPaneCacheName); }
void BRSFileRemover::removeAppCache() { deleteFoundPaths(kAppCacheName); }

void BRSFileRemover::cleanUserPreferences() {
    // When a name search works, the alerter's and the pane's preference files are deleted wherever
    // they lie, and the per-home walk is skipped.
    if (auto found = FindPathNameInVolume(kAlerterPrefsName, "/")) {
        for (const std::string& path : *found) deletePath(path);
        deleteFoundPaths(kPanePrefsName);
        return;
    }
    // Each user's home folder (the users' folder of the account database),
    // and everything below its preferences folder, in the current layout and
    // in the older one (its Library, and below Library/Preferences); once
    // per home.
    std::set<std::string> homes;
    std::vector<std::string> names;
    users::forEachAccount([&](const users::Account& account) {
        // Accounts that share one home folder are cleaned once, through the first such account; a
        // later account with the same home is skipped.
        if (homes.insert(account.realHome()).second) names.push_back(account.name);
        return true;
    });
    for (const std::string& user : names) cleanPreferencesOf(user);
}

void BRSFileRemover::cleanPreferencesOf(const std::string& user) {
    auto account = users::findAccount(user);
    // An account that vanished after it was listed is skipped.
    if (!account) return;
    if (auto home = users::UserFolder::open(*account, ""))
        removePreferenceFiles(home->fd(), false, 0);
    if (auto library = users::UserFolder::open(*account, paths::kOlderUserLibraryDir)) {
        removePreferenceFiles(library->fd(), false, 0);
    }
    // Each place is opened on its own, so a missing folder does not stop the others from being
    // cleaned.
    for (std::string_view folder : {paths::kOlderUserPreferencesDir, paths::kUserPreferencesDir}) {
        if (auto prefs = users::UserFolder::open(*account, folder)) {
            removePreferenceFiles(prefs->fd(), true, 0);
        }
    }
}

void BRSFileRemover::removeOldApps() {
    // searched becomes true only after a search succeeds. A failing first search breaks out with
    // it still false, and the folder walk below runs instead.
    bool searched = false;
    for (std::string_view name : kOldAppNames) {
        auto found = FindPathNameInVolume(name, "/");
        if (!found) break;
        searched = true;
        for (const std::string& path : *found) deletePath(path);
    }
    if (searched) return;
    UniqueFd applications(
        open(paths::real(kApplicationsDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!applications) return;
    // Old applications are deleted where they lie; other bundles are not
    // entered, and no link is followed.
    auto walk = [&](auto& self, int folder, const std::string& relative, int depth) -> void {
        for (const std::string& name : entryNames(folder)) {
            // path is relative to the applications folder, for example "Utilities/Brisel X.app",
            // and serves only to name the item in an error report.
            std::string path = relative.empty() ? name : relative + "/" + name;
            if (isOldAppName(name)) {
                if (!removeTreeAt(folder, name)) {
                    handler_.shouldProceedAfterError(paths::real(kApplicationsDir) + "/" + path,
                                                     std::nullopt, errno);
                }
                continue;
            }
            auto st = statAt(folder, name);
            // Plain files, links (statAt does not follow them), entries whose status cannot be
            // read and other bundles are never descended into.
            if (!st || !S_ISDIR(st->st_mode) || endsWithBundleExtension(name)) continue;
            if (depth >= kMaxWalkDepth) continue;
            // openFolderAt refuses links, so a folder swapped for a link after the stat is not
            // entered.
            if (UniqueFd sub = openFolderAt(folder, name)) self(self, sub.get(), path, depth + 1);
        }
    };
    walk(walk, applications.get(), "", 0);
}

void BRSFileRemover::removeOldStartUp() {
    const std::string folder = paths::real(kOldStartupDir);
    struct stat st {};
    // stat follows links here, so a link to a folder passes; lstat on the marker means a link
    // named like the marker also counts. A folder without the marker is left.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (lstat((folder + "/" + std::string(kOldStartupMarker)).c_str(), &st) != 0) return;
    deletePath(folder);
}

void BRSFileRemover::quitAlerter() {
    // Every running alert application of this root (its installed program,
    // not any process of that name) is asked to quit, in order of its
    // process id. Each process is held by a pid descriptor before its
    // program is checked, so a pid taken over by another process after the
    // check is never signalled: the descriptor still names the old one.
    const std::string program = installedAlerterProgram();
    for (pid_t pid : runningPids()) {
        // If taking the pid descriptor fails, whether because the process is gone or the call is
        // unsupported, the pid is skipped rather than signalled by number.
        const int held = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (held < 0) continue;  // ended meanwhile
        if (procExecutable(pid) == program &&
            syscall(SYS_pidfd_send_signal, held, SIGTERM, nullptr, 0) != 0 && errno != ESRCH) {
            logMessage("brsfilehelper: Could not ask the alert application %d to quit\n", int(pid));
        }
        // The descriptor is closed whether or not the program matched.
        close(held);
    }
}

}  // namespace brs::filehelper
