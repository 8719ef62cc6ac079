#include "appicons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QTextStream>

#include "apppaths.h"
#include "paths.h"

namespace brs {

namespace {

// The folders desktop entries live in, as system paths under the root.
QStringList applicationFolders() {
    QStringList folders;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty()) {
        folders << dataHome + QStringLiteral("/applications");
    } else if (!qEnvironmentVariable("HOME").isEmpty()) {
        folders << qEnvironmentVariable("HOME") + QStringLiteral("/.local/share/applications");
    }
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        folders << QString::fromStdString(paths::real((dir + QStringLiteral("/applications")).toStdString()));
    }
    return folders;
}

// The program an Exec line starts: its first word, quotes removed.
QString execProgram(QString exec) {
    exec = exec.trimmed();
    if (exec.startsWith(QLatin1Char('"'))) {
        const qsizetype end = exec.indexOf(QLatin1Char('"'), 1);
        return end > 0 ? exec.mid(1, end - 1) : exec.mid(1);
    }
    return exec.section(QLatin1Char(' '), 0, 0);
}

// Exec and Icon of a desktop file's main group.
bool readEntry(const QString& file, QString& exec, QString& icon) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream lines(&in);
    bool mainGroup = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            mainGroup = line == QStringLiteral("[Desktop Entry]");
        } else if (mainGroup && line.startsWith(QStringLiteral("Exec="))) {
            exec = line.mid(5);
        } else if (mainGroup && line.startsWith(QStringLiteral("Icon="))) {
            icon = line.mid(5).trimmed();
        }
    }
    return !exec.isEmpty() && !icon.isEmpty();
}

QImage iconImage(const QIcon& icon) {
    return icon.pixmap(kApplicationIconSize, kApplicationIconSize)
        .toImage()
        .scaled(kApplicationIconSize, kApplicationIconSize, Qt::KeepAspectRatio,
                Qt::SmoothTransformation);
}

const QIcon& genericExecutableIcon() {
    static const QIcon icon = QIcon::fromTheme(
        QStringLiteral("application-x-executable"),
        QApplication::style() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : QIcon());
    return icon;
}

QImage genericApplicationImage() {
    static const QImage image = [] {
        QImage made = iconImage(genericExecutableIcon());
        if (made.isNull()) {
            made = QImage(kApplicationIconSize, kApplicationIconSize, QImage::Format_ARGB32);
            made.fill(Qt::transparent);
            QPainter painter(&made);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(90, 110, 140));
            painter.drawRoundedRect(made.rect().adjusted(12, 12, -12, -12), 14, 14);
        }
        return made;
    }();
    return image;
}

}  // namespace

QString desktopEntryIconFor(const QString& programPath) {
    const QString fileName = QFileInfo(programPath).fileName();
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        for (const QString& name :
             dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            QString exec, icon;
            if (!readEntry(dir.filePath(name), exec, icon)) continue;
            const QString program = execProgram(exec);
            if (program == programPath || (!program.contains(QLatin1Char('/')) && program == fileName)) {
                return icon;
            }
        }
    }
    return {};
}

QImage getBrokenAppImage() {
    static const QImage image = [] {
        QIcon icon = genericExecutableIcon();
        QImage made = icon.pixmap(kApplicationIconSize, kApplicationIconSize, QIcon::Disabled).toImage();
        if (made.isNull()) {
            made = genericApplicationImage().convertToFormat(QImage::Format_ARGB32);
            QPainter painter(&made);
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(made.rect(), QColor(255, 255, 255, 140));
        }
        return made.scaled(kApplicationIconSize, kApplicationIconSize, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
    }();
    return image;
}

QImage applicationIconAtPath(const QString& path) {
    if (!QFileInfo::exists(path)) return getBrokenAppImage();
    std::string program = path.toStdString();
    if (isPackage(program, true)) {
        const QFileInfo bundle(path);
        const QString resource =
            bundle.filePath() + QStringLiteral("/Contents/Resources/") + bundle.completeBaseName() +
            QStringLiteral(".png");
        QImage own(resource);
        if (!own.isNull()) return own;
        program = resolvePathToBinary(program);
    }
    const QString icon = desktopEntryIconFor(QString::fromStdString(program));
    if (!icon.isEmpty()) {
        QImage image = QDir::isAbsolutePath(icon) ? QImage(icon) : iconImage(QIcon::fromTheme(icon));
        if (!image.isNull()) return image;
    }
    return genericApplicationImage();
}

QImage HVGetMoreSmoothedImageOfSize(const QImage& image, int size) {
    if (image.isNull()) return {};
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace brs
