// The uninstaller's worker: on its own thread it checks that the pieces it
// will run are the installed system's own, installs the clean-up unit and
// runs the maintenance tool, each through pkexec, and reports once.
#pragma once

#include <QObject>
#include <QString>

namespace brs::uninstall {

enum class UninstallOutcome {
    Removed,            // both runs done
    RemovedWithErrors,  // the runs happened but one ended with a failure
    Refused,            // a password prompt was dismissed or refused: the removal did not run
    NotRun,             // pkexec could not be started or died: the removal did not run
    Untrusted,          // the installed pieces are missing or could be a user's
};

// What the main view says when the removal did not run: for NotRun why, and
// for both whether the clean-up unit (the first run) was already installed.
QString notRemovedText(UninstallOutcome outcome, const QString& why, bool cleanupUnitInstalled);

class BRSUninstallWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // The worker thread's body.
    void uninstall();

signals:
    void finished(brs::uninstall::UninstallOutcome outcome, const QString& detail);
};

}  // namespace brs::uninstall

Q_DECLARE_METATYPE(brs::uninstall::UninstallOutcome)
