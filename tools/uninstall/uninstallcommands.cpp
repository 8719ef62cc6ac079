#include "uninstallcommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "localizable.h"
#include "paths.h"

namespace brs::uninstall {
namespace {

QString real(std::string_view systemPath) {
    return QString::fromStdString(paths::real(systemPath));
}

// The tool works on the same root as the uninstaller: pkexec clears the
// environment, so a root other than "/" is passed on the command line.
QStringList rootArguments() {
    if (paths::isRealRoot()) return {};
    return {QStringLiteral("--root"), QString::fromStdString(paths::root())};
}

bool trustedEntry(const QString& path, bool folder, QString* why) {
    struct stat st {};
    QByteArray bytes = path.toLocal8Bit();
    if (lstat(bytes.constData(), &st) != 0) {
        *why = localizedText("%1 is missing").arg(path);
        return false;
    }
    bool rightKind = folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    bool rightOwner = st.st_uid == 0 || (!paths::isRealRoot() && st.st_uid == geteuid());
    if (!rightKind || !rightOwner || (st.st_mode & 022) != 0) {
        *why = localizedText("%1 is not the installed system's own").arg(path);
        return false;
    }
    return true;
}

}  // namespace

QString cleanupUnitSource() {
    return real(paths::kUninstallBundle) + QStringLiteral("/Contents/Resources/BRSCleanup");
}

QString fileHelperProgram() { return real(paths::kFileHelperProgram); }

PrivilegedRun cleanupUnitInstallRun() {
    // "cp -R folder/. target/" copies the unit and its wants link as they are.
    return {real(paths::kPkexecProgram),
            {QStringLiteral("/bin/cp"), QStringLiteral("-R"), cleanupUnitSource() + "/.",
             real(paths::kSystemdUnitDir) + "/"}};
}

PrivilegedRun removalRun() {
    QStringList arguments{fileHelperProgram()};
    arguments << rootArguments() << QStringLiteral("-quitalerter") << QStringLiteral("-fullremove");
    return {real(paths::kPkexecProgram), arguments};
}

bool isTrustedInstallPath(const QString& path, QString* why) {
    QFileInfo info(path);
    bool folder = info.isDir() && !info.isSymLink();
    return trustedEntry(path, folder, why) && trustedEntry(info.absolutePath(), true, why);
}

}  // namespace brs::uninstall
