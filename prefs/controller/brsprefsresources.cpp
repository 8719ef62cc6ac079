/*
 * Locates the pane's bundle, its resources and helper programs, and reads values from the bundle's
 * Info.plist and from resource dictionaries. Paths are resolved through brs::paths::real.
 * infoValue parses Info.plist anew on each call and yields an empty string for a missing file or
 * key. Images and dictionaries that fail to load are logged and returned empty, so callers still
 * get a value.
 */
#include "brsprefsresources.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include "paths.h"
#include "plistfile.h"
#include "syslogger.h"

#ifndef BRS_VERSION
// Each build-time value left undefined becomes an empty string.
#define BRS_VERSION ""
#endif
#ifndef BRS_SUPPORT_ADDRESS
#define BRS_SUPPORT_ADDRESS ""
#endif
#ifndef BRS_UPDATE_ADDRESS
#define BRS_UPDATE_ADDRESS ""
#endif
#ifndef BRS_DOWNLOAD_ADDRESS
#define BRS_DOWNLOAD_ADDRESS ""
#endif

namespace {

QString bundlePath() { return QString::fromStdString(brs::paths::real(brs::paths::kPrefPane)); }

QString infoValue(const char* key) {
    const std::string info = bundlePath().toStdString() + "/Contents/Info.plist";
    brs::plistfile::NodePtr root = brs::plistfile::readNode(info);
    if (!root) return {};
    return QString::fromStdString(brs::plistfile::stringValue(root.get(), key).value_or(""));
}

}  // namespace

QString brsPrefsResourcePath() { return bundlePath() + QStringLiteral("/Contents/Resources"); }

QString brsBundleVersion() {
    QString version = infoValue("CFBundleVersion");
    // An empty or missing CFBundleVersion falls back to the compiled-in version.
    return version.isEmpty() ? QStringLiteral(BRS_VERSION) : version;
}

QString brsBuildId() { return infoValue("HVBUILDID"); }

QString brsAlerterPath() {
    const QString bundle = QString::fromStdString(brs::paths::real(brs::paths::kAlerterBundle));
    // The installed alerter bundle wins when it is readable. Otherwise the first BRSAlerter
    // executable on the search path is used, or an empty string when there is none.
    if (QFileInfo(bundle).isReadable()) return bundle;
    return QStandardPaths::findExecutable(QStringLiteral("BRSAlerter"));
}

QString brsUninstallerProgram() {
    return QString::fromStdString(brs::paths::real(brs::paths::kSupportDir)) +
           QStringLiteral("/BRSUninstall.app/Contents/MacOS/BRSUninstall");
}

QString brsSupportAddress() { return QStringLiteral(BRS_SUPPORT_ADDRESS); }
QString brsUpdateAddress() { return QStringLiteral(BRS_UPDATE_ADDRESS); }
QString brsDownloadAddress() { return QStringLiteral(BRS_DOWNLOAD_ADDRESS); }

QPixmap brsLoadResourceImage(const QString& resourcePath, const char* name) {
    // name comes without an extension: "lock" loads <resourcePath>/lock.png.
    const QString file =
        resourcePath + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    QPixmap image(file);
    if (image.isNull()) brs::logMessage("BRSPrefs: missing image %s", qPrintable(file));
    return image;
}

QVariantMap brsReadResourceDictionary(const QString& resourcePath, const char* name) {
    const std::string file = (resourcePath + QLatin1Char('/') + QLatin1String(name)).toStdString();
    brs::plistfile::NodePtr root = brs::plistfile::readNode(file);
    QVariantMap values;
    // A file whose root is not a dictionary counts as unreadable and gives an empty map.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        brs::logMessage("BRSPrefs: could not read the resource %s", file.c_str());
        return values;
    }
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root.get(), &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), it, &key, &value);
        // The iterator signals the end with a null key.
        if (key == nullptr) break;
        // Entries whose value stringOfNode cannot turn into text are skipped without a log line.
        if (auto text = brs::plistfile::stringOfNode(value)) {
            values.insert(QString::fromUtf8(key), QString::fromStdString(*text));
        }
        // The plist library allocates each key, so it is freed every round; the iterator is freed
        // after the loop.
        free(key);
    }
    free(it);
    return values;
}
