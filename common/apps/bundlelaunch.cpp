/*
 * Finds a bundle's program from the bundle's own name, adds the root arguments when the system
 * runs under another root, and starts the program detached; each failure is logged before false is
 * returned.
 */
#include "bundlelaunch.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include "paths.h"
#include "syslogger.h"
#include "users/autostart.h"

QString hvBundleProgram(const QString& bundlePath) {
    // The program is named after the bundle (brs::users::bundleName), not found by listing the
    // program folder, so a bundle whose program has another name is reported as holding none.
    const std::string name = brs::users::bundleName(bundlePath.toStdString());
    return bundlePath + QLatin1Char('/') +
           QString::fromUtf8(brs::paths::kBundleProgramDir.data(),
                             qsizetype(brs::paths::kBundleProgramDir.size())) +
           QLatin1Char('/') + QString::fromStdString(name);
}

QStringList hvRootArguments() {
    if (brs::paths::isRealRoot()) return {};
    return {QStringLiteral("--root"), QString::fromStdString(brs::paths::root())};
}

bool hvLaunchBundle(const QString& bundlePath) {
    const QString program = hvBundleProgram(bundlePath);
    // Checked before starting so that a bundle without its program gets its own log line, separate
    // from a start that failed.
    if (!QFileInfo(program).isExecutable()) {
        brs::logMessage("Cannot launch %s: no program in the bundle\n", qPrintable(bundlePath));
        return false;
    }
    if (!QProcess::startDetached(program, hvRootArguments())) {
        brs::logMessage("Cannot launch %s\n", qPrintable(program));
        return false;
    }
    return true;
}
