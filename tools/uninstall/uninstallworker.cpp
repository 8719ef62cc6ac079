#include "uninstallworker.h"

#include <QProcess>

#include "syslogger.h"
#include "uninstallcommands.h"

namespace brs::uninstall {
namespace {

// The run's exit status; -1 when it could not start or crashed.
int runAndWait(const PrivilegedRun& run) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(run.program, run.arguments);
    // A person may take their time typing a password: no time-out.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) return -1;
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

}  // namespace

void BRSUninstallWorker::uninstall() {
    QString why;
    if (!isTrustedInstallPath(fileHelperProgram(), &why) ||
        !isTrustedInstallPath(cleanupUnitSource(), &why)) {
        logMessage("BRSUninstall: Not removing: %s", why.toLocal8Bit().constData());
        emit finished(UninstallOutcome::Untrusted, why);
        return;
    }
    bool failed = false;
    for (const PrivilegedRun& run : {cleanupUnitInstallRun(), removalRun()}) {
        int status = runAndWait(run);
        if (privilegedRunWasRefused(status)) {
            emit finished(UninstallOutcome::Refused, {});
            return;
        }
        if (status != 0) {
            logMessage("BRSUninstall: %s %s ended with status %d",
                       run.program.toLocal8Bit().constData(),
                       run.arguments.join(' ').toLocal8Bit().constData(), status);
            failed = true;
        }
    }
    emit finished(failed ? UninstallOutcome::RemovedWithErrors : UninstallOutcome::Removed, {});
}

}  // namespace brs::uninstall
