// Applications' icons: the icon a desktop entry gives a program, else the
// generic executable icon, and a smooth scaling for small pictures. Needs a
// QGuiApplication.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

#include "apppaths.h"

namespace brs {

// The size the generic icons are made at.
inline constexpr int kApplicationIconSize = 128;

// The icon to show for an application at path (a program or a bundle):
// - a missing file gives the broken-application image;
// - a desktop entry (XDG applications folders, under the root) whose Exec
//   names the program gives its Icon, from the icon theme or its file;
// - a bundle's Contents/Resources/<name>.png;
// - otherwise the generic executable icon.
// The generic images are made once and kept for the life of the process.
QImage applicationIconAtPath(const QString& path);

// The generic application icon in its disabled style, 128 by 128.
QImage getBrokenAppImage();

// A size-by-size copy of the image scaled with smooth interpolation.
QImage HVGetMoreSmoothedImageOfSize(const QImage& image, int size);

// The first desktop entry in the applications folders whose Exec names the
// program at path (by its full path, or by its file name when Exec gives a
// bare name); nullopt when none does.
std::optional<DesktopEntry> desktopEntryFor(const QString& programPath);

// The Icon value of the first desktop entry in the applications folders
// whose Exec names the program at path (by its full path, or by its file
// name when Exec gives a bare name); empty when none does.
QString desktopEntryIconFor(const QString& programPath);

}  // namespace brs
