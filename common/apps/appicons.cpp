/*
 * Picks an image to show for an application path. applicationIconAtPath tries, in turn, the broken
 * image for a missing file, a bundle's own PNG, the Icon of the first desktop entry whose Exec
 * names the program, and the generic image; desktopEntryFor walks the XDG applications folders for
 * that match. The generic and broken images are built once in function statics, from the theme's
 * executable icon or, when the theme lacks it, drawn by hand.
 */
#include "appicons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include "apppaths.h"
#include "paths.h"

namespace brs {

namespace {

// The folders desktop entries live in, as system paths under the root.
QStringList applicationFolders() {
    QStringList folders;
    // The user's folder comes first, so its entries win; it is used as given, while only the
    // system data folders are mapped under the root.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty()) {
        folders << dataHome + QStringLiteral("/applications");
    } else if (!qEnvironmentVariable("HOME").isEmpty()) {
        folders << qEnvironmentVariable("HOME") + QStringLiteral("/.local/share/applications");
    }
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        folders << QString::fromStdString(
            paths::real((dir + QStringLiteral("/applications")).toStdString()));
    }
    return folders;
}

// A theme without the icon gives a null image (the callers fall back).
QImage iconImage(const QIcon& icon) {
    // QIcon::pixmap may return less than the size asked, so the image is scaled up to 128 keeping
    // its aspect.
    const QImage image = icon.pixmap(kApplicationIconSize, kApplicationIconSize).toImage();
    if (image.isNull()) return image;
    return image.scaled(kApplicationIconSize, kApplicationIconSize, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

const QIcon& genericExecutableIcon() {
    static const QIcon icon = QIcon::fromTheme(
        QStringLiteral("application-x-executable"),
        QApplication::style() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : QIcon());
    return icon;
}

QImage genericApplicationImage() {
    // The lambda runs once per process; every later call returns the same image.
    static const QImage image = [] {
        QImage made = iconImage(genericExecutableIcon());
        if (made.isNull()) {
            made = QImage(kApplicationIconSize, kApplicationIconSize, QImage::Format_ARGB32);
            made.fill(Qt::transparent);
            QPainter painter(&made);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(90, 110, 140));
            // Inset 12 on each side: a 104 by 104 rounded square inside the 128 by 128 image.
            painter.drawRoundedRect(made.rect().adjusted(12, 12, -12, -12), 14, 14);
        }
        return made;
    }();
    return image;
}

}  // namespace

std::optional<DesktopEntry> desktopEntryFor(const QString& programPath) {
    const std::string path = programPath.toStdString();
    const std::string fileName = QFileInfo(programPath).fileName().toStdString();
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        // Folders in order, then files by name, so the first match found is the one returned. For
        // /usr/bin/editor, Exec 'editor %F' matches by file name, while Exec '/opt/editor/editor'
        // does not.
        for (const QString& name :
             dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            std::optional<DesktopEntry> entry = readDesktopEntry(dir.filePath(name).toStdString());
            if (!entry) continue;
            // The Exec line's first word as written: a full path, or a bare name.
            const std::string program = desktopEntryExecWord(entry->exec);
            if (program.empty()) continue;
            if (program == path ||
                (program.find('/') == std::string::npos && program == fileName)) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

QString desktopEntryIconFor(const QString& programPath) {
    std::optional<DesktopEntry> entry = desktopEntryFor(programPath);
    return entry ? QString::fromStdString(entry->icon) : QString();
}

QImage getBrokenAppImage() {
    static const QImage image = [] {
        QIcon icon = genericExecutableIcon();
        QImage made =
            icon.pixmap(kApplicationIconSize, kApplicationIconSize, QIcon::Disabled).toImage();
        if (made.isNull()) {
            made = genericApplicationImage().convertToFormat(QImage::Format_ARGB32);
            QPainter painter(&made);
            // SourceAtop paints only where the image already has alpha, so transparent corners
            // stay clear while the icon is washed pale.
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
        // completeBaseName drops only the last suffix: /apps/Tool.app gives
        // /apps/Tool.app/Contents/Resources/Tool.png.
        const QString resource = bundle.filePath() + QStringLiteral("/Contents/Resources/") +
                                 bundle.completeBaseName() + QStringLiteral(".png");
        QImage own(resource);
        if (!own.isNull()) return own;
        // Without its own PNG, the bundle's program is what the desktop entries are searched for.
        program = resolvePathToBinary(program);
    }
    const QString icon = desktopEntryIconFor(QString::fromStdString(program));
    if (!icon.isEmpty()) {
        // An absolute Icon value is read as a file, anything else as a theme name.
        QImage image =
            QDir::isAbsolutePath(icon) ? QImage(icon) : iconImage(QIcon::fromTheme(icon));
        if (!image.isNull()) return image;
    }
    return genericApplicationImage();
}

QImage HVGetMoreSmoothedImageOfSize(const QImage& image, int size) {
    if (image.isNull()) return {};
    // IgnoreAspectRatio, so a non-square image is stretched to size by size.
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace brs
