// Loading and unloading the user's status item, in place of the menu bar's
// private calls: the status item is loaded while a process of this user
// owns its call-back name ("BRSStatusItemServerForDaemonPrefs") on the
// daemon's registry. Loading writes the user's XDG autostart entry for it
// (so it comes back at the next login) and starts it; unloading removes the
// entry and asks the running status item to quit in order (SIGTERM, which
// it handles on its main thread: it drops its name, then tells the daemon).
#pragma once

#include <sys/types.h>

#include <QtCore/QString>
#include <optional>

#include "hvdaemonauthorizer.h"
#include "users/accounts.h"

class BRSStatusItemControl {
public:
    explicit BRSStatusItemControl(const HVDaemonAuthorizer& authorizer) : authorizer_(authorizer) {}

    // <root>/usr/lib/briselx/BRSStatusItem.app
    static QString bundlePath();
    // Whether the bundle's program can be run.
    static bool bundleReadable();

    // The pid of this user's running status item, if there is one.
    std::optional<pid_t> loadedPid() const;
    bool isLoaded() const { return loadedPid().has_value(); }

    // Writes the autostart entry and starts the program; the started
    // process's pid, nullopt (logged) when either step failed.
    std::optional<pid_t> load(const brs::users::Account& account) const;
    // Removes the autostart entry and asks the running status item to quit.
    void unload(const brs::users::Account& account) const;

    // Whether the process pid is gone, or has ended and waits to be reaped
    // by whoever adopted it.
    static bool processEnded(pid_t pid);

private:
    HVDaemonAuthorizer authorizer_;
};
