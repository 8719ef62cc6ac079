/*
 * Finds, starts and stops the current user's status item. loadedPid looks up the call-back name on
 * the daemon's registry and accepts its owner only when that owner has this process's uid and a
 * nonzero pid. load writes the autostart entry before launching, so a failed write launches
 * nothing. unload removes the entry first, then sends SIGTERM to the pid loadedPid reports.
 * processEnded lets a caller poll the pid that load returned.
 */
#include "brsstatusitemcontrol.h"

#include <signal.h>
#include <unistd.h>

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/bundlelaunch.h"
#include "brsstatusiteminprotocol_adaptor.h"
#include "hvservicelink.h"
#include "paths.h"
#include "syslogger.h"
#include "users/autostart.h"

namespace {
constexpr const char* kStatusItemService = "BRSStatusItemServerForDaemonPrefs";
}

QString BRSStatusItemControl::bundlePath() {
    return QString::fromStdString(brs::paths::real(brs::paths::kStatusItemBundle));
}

bool BRSStatusItemControl::bundleReadable() {
    return QFileInfo(hvBundleProgram(bundlePath())).isExecutable();
}

std::optional<pid_t> BRSStatusItemControl::loadedPid() const {
    auto link =
        HVServiceLink::lookup(HVRegistry::daemonRegistry(), QString::fromLatin1(kStatusItemService),
                              BRSStatusItemInProtocolAdaptor::staticMetaObject, authorizer_);
    if (!link) return std::nullopt;
    std::optional<HVCaller> owner = link->ownerCredentials();
    link->invalidate();
    // Another user's status item may hold the name; it is not ours to show.
    if (!owner || owner->uid != getuid() || owner->pid == 0) return std::nullopt;
    return static_cast<pid_t>(owner->pid);
}

std::optional<pid_t> BRSStatusItemControl::load(const brs::users::Account& account) const {
    const std::string bundle(brs::paths::kStatusItemBundle);
    if (!brs::users::setAutostartEntry(account, bundle, true)) return std::nullopt;
    qint64 pid = 0;
    if (!QProcess::startDetached(hvBundleProgram(bundlePath()), hvRootArguments(), QString(),
                                 &pid)) {
        brs::logMessage("Cannot launch %s\n", qPrintable(hvBundleProgram(bundlePath())));
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

bool BRSStatusItemControl::processEnded(pid_t pid) {
    // Signal 0 only probes the pid: ESRCH means it is gone, while another error such as EPERM
    // means it still exists.
    if (kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The name in parentheses may itself hold ')', so the last one is used; in "12 (a) b) Z 1" the
    // character two past it is 'Z', a zombie.
    const std::size_t close = text.rfind(')');  // the state follows the name
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

void BRSStatusItemControl::unload(const brs::users::Account& account) const {
    brs::users::setAutostartEntry(account, std::string(brs::paths::kStatusItemBundle), false);
    if (std::optional<pid_t> pid = loadedPid()) {
        // ESRCH means the process already ended between the lookup and the signal, so it is not
        // logged.
        if (kill(*pid, SIGTERM) != 0 && errno != ESRCH) {
            brs::logMessage("Could not ask the status item %d to quit\n", int(*pid));
        }
    }
}
