// The uninstaller's worker: on its own thread it checks that the pieces it
// will run are the installed system's own, installs the clean-up unit and
// runs the maintenance tool, each through pkexec, and reports once.
#pragma once

#include <QObject>

namespace brs::uninstall {

enum class UninstallOutcome {
    Removed,            // both runs done
    RemovedWithErrors,  // the runs happened but one ended with a failure
    Refused,            // a password prompt was dismissed or refused: nothing ran
    Untrusted,          // the installed pieces are missing or could be a user's
};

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
