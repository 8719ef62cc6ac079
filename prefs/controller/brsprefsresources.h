// Where the pane finds its bundle's resources and what it reads from them.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QPixmap>

// Port descriptions and ICMP type names (property-list dictionaries).
inline constexpr const char* kBRSPortInfoResource = "brsservice.brsdb";
inline constexpr const char* kBRSIcmpTypesResource = "brsicmplist.brsil";

// <root>/usr/lib/briselx/BRSPrefs.prefPane/Contents/Resources.
QString brsPrefsResourcePath();
// The bundle's "CFBundleVersion" ("HVBUILDID" for the build), from its
// Contents/Info.plist; the built version when the file lacks it.
QString brsBundleVersion();
QString brsBuildId();
// The alert application's bundle when readable, else its program on PATH.
QString brsAlerterPath();
// The uninstaller's program inside its bundle under the root.
QString brsUninstallerProgram();
// The maker's support page, fixed at build time; empty when none was given.
QString brsSupportAddress();
// The update description and the download page, fixed at build time; empty
// when none was given.
QString brsUpdateAddress();
QString brsDownloadAddress();

// An image of the resource folder by base name (PNG); a null pixmap,
// logged, when missing.
QPixmap brsLoadResourceImage(const QString& resourcePath, const char* name);
// A dictionary resource with text values; empty, logged, when unreadable.
QVariantMap brsReadResourceDictionary(const QString& resourcePath, const char* name);
