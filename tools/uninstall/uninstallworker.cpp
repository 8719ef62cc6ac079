/*
 * Checks the two installed pieces, then runs the unit copy and the removal through pkexec in that
 * order, waiting without limit for each. It emits finished once on every path, with the outcome
 * and the text the controller shows.
 */
#include "uninstallworker.h"

#include <QProcess>
#include <optional>

#include "localizable.h"
#include "syslogger.h"
#include "uninstallcommands.h"

namespace brs::uninstall {
namespace {

// The run's exit status; nullopt with why when it could not start or did
// not end normally.
std::optional<int> runAndWait(const PrivilegedRun& run, QString* why) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(run.program, run.arguments);
    // A person may take their time typing a password: no time-out.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit) {
        *why = QStringLiteral("%1: %2").arg(run.program, process.errorString());
        return std::nullopt;
    }
    return process.exitCode();
}

}  // namespace

QString notRemovedText(UninstallOutcome outcome, const QString& why, bool cleanupUnitInstalled) {
    QString text =
        outcome == UninstallOutcome::NotRun
            ? localizedText("The removal could not be run (%1). Nothing was removed.").arg(why)
            : localizedText("The removal was cancelled. Nothing was removed.");
    if (cleanupUnitInstalled) {
        text += localizedText(
            " The clean-up task for the next start of the computer was already installed: it "
            "deletes only what a removal set aside, and then itself.");
    }
    return text;
}

void BRSUninstallWorker::uninstall() {
    QString why;
    // Both pieces are checked before either run, so an untrusted piece means nothing was started.
    if (!isTrustedInstallPath(fileHelperProgram(), &why) ||
        !isTrustedInstallPath(cleanupUnitSource(), &why)) {
        logMessage("BRSUninstall: Not removing: %s", why.toLocal8Bit().constData());
        emit finished(UninstallOutcome::Untrusted, why);
        return;
    }
    bool failed = false;
    bool unitInstalled = false;
    // A run that could not start or was refused stops the loop, so a refused unit copy never
    // reaches the removal.
    for (const PrivilegedRun& run : {cleanupUnitInstallRun(), removalRun()}) {
        const std::optional<int> status = runAndWait(run, &why);
        if (!status) {
            logMessage("BRSUninstall: Not removed: %s", why.toLocal8Bit().constData());
            emit finished(UninstallOutcome::NotRun,
                          notRemovedText(UninstallOutcome::NotRun, why, unitInstalled));
            return;
        }
        if (privilegedRunWasRefused(*status)) {
            emit finished(UninstallOutcome::Refused,
                          notRemovedText(UninstallOutcome::Refused, {}, unitInstalled));
            return;
        }
        // Any other non-zero status is logged and marks the result, but the next run still goes
        // ahead. For example, a unit copy ending with 1 leaves unitInstalled false, the removal
        // runs, and the outcome is RemovedWithErrors.
        if (*status != 0) {
            logMessage("BRSUninstall: %s %s ended with status %d",
                       run.program.toLocal8Bit().constData(),
                       run.arguments.join(' ').toLocal8Bit().constData(), *status);
            failed = true;
        }
        // The first run copies the clean-up unit; the removal follows.
        if (*status == 0) unitInstalled = true;
    }
    emit finished(failed ? UninstallOutcome::RemovedWithErrors : UninstallOutcome::Removed, {});
}

}  // namespace brs::uninstall
