// What the uninstaller runs with an administrator's rights, and the checks
// that what it runs is the installed system's own: the maintenance tool and
// the clean-up unit are taken from the installed support folder, never from
// a copy of the uninstaller a user could have placed anywhere, and only
// when root owns them and no one else can write them.
#pragma once

#include <QString>
#include <QStringList>

namespace brs::uninstall {

struct PrivilegedRun {
    QString program;  // the program that asks polkit and runs the command as root
    QStringList arguments;
};

// pkexec under the root, with the command and its arguments.
PrivilegedRun cleanupUnitInstallRun();  // copies the clean-up unit into systemd's folder
PrivilegedRun removalRun();             // brsfilehelper -quitalerter -fullremove

// The installed clean-up unit folder and the installed maintenance tool.
QString cleanupUnitSource();
QString fileHelperProgram();

// True when path is a regular file (or, for a folder, a folder) that root
// owns (under a test root also the running user) and that neither its group
// nor others can write, and the same holds for the folder that holds it.
// why receives the reason when not.
bool isTrustedInstallPath(const QString& path, QString* why);

// pkexec's statuses for a request the person dismissed or that polkit
// refused: the command did not run.
inline bool privilegedRunWasRefused(int status) { return status == 126 || status == 127; }

}  // namespace brs::uninstall
