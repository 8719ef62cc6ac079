/*
 * Builds and saves the configuration report when the advanced view's report button is clicked. The
 * slot reads the configuration through the controller's daemon connection, with application rules
 * reordered by brsAppRulesInOutlineOrder. It then stamps the bundle version, renders the text and
 * writes it to brsReportPath. A complete write shows an alert naming the path; a failed write
 * beeps. The object is parented to the controller, so it lives as long as the controller does.
 */
#include "brsconfigreport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <fstream>
#include <string>

#include "brsapplicationspanel.h"
#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "brsprefsresources.h"
#include "brsprefsviews.h"
#include "hvalertpanel.h"
#include "hvoutlinesource.h"
#include "paths.h"
#include "syslogger.h"
#include "ui_brsadvancedview.h"
#include "users/accounts.h"

namespace {

// XDG_DESKTOP_DIR of the user's user-dirs.dirs ("$HOME/..." or an absolute
// path), as a real path; empty when the file does not name one.
QString xdgDesktopFolder(const std::string& home, const std::string& realHome) {
    // If the file cannot be opened, getline fails at once and the function returns empty, so the
    // caller falls back to the Desktop folder.
    std::ifstream in(realHome + "/.config/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        // rfind at position 0 tests only the prefix. Every path after a match returns, so only the
        // first XDG_DESKTOP_DIR line counts.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        // Strips one pair of surrounding quotes, so a quoted "$HOME/Desk" becomes $HOME/Desk.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            // Replaces the five characters of "$HOME" with the account's home, not its real home.
            // With home /home/u, "$HOME/Desk" becomes "/home/u/Desk"; paths::real then resolves
            // it.
            value = home + value.substr(5);
        }
        // "$HOME/" alone is no desktop folder; the file says so with it.
        if (value.empty() || value.front() != '/' || value == home || value == home + "/") {
            return {};
        }
        return QString::fromStdString(brs::paths::real(value));
    }
    return {};
}

}  // namespace

std::vector<brs::app_rule_entry> brsAppRulesInOutlineOrder(std::vector<brs::app_rule_entry> rules,
                                                           bool defaultAllows) {
    return HVOutlineSource::orderedRules(rules, defaultAllows, appOutlineName);
}

QString brsReportPath() {
    auto account = brs::users::currentAccount();
    // Without a current account the path is empty, which brsWriteReport logs and refuses.
    if (!account) return {};
    QString folder = xdgDesktopFolder(account->home, account->realHome());
    // Used when user-dirs.dirs is absent, names no desktop, or names the home itself.
    if (folder.isEmpty()) folder = QString::fromStdString(account->realHome()) + "/Desktop";
    return folder + QLatin1Char('/') + QLatin1String(kBRSReportFileName);
}

bool brsWriteReport(const QString& path, const QString& text) {
    if (path.isEmpty()) {
        brs::logMessage("Could not save export");
        return false;
    }
    // Creates missing parent folders. The result is not checked, so a folder that cannot be made
    // shows up as the open failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    // Every byte reaches the file, or the write counts as failed.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush();
    if (!written) {
        brs::logMessage("Could not save export");
        // The second log line adds the path and Qt's error string for the failed open, write or
        // flush.
        brs::logMessage("BRSPrefs: %s: %s", qPrintable(path), qPrintable(file.errorString()));
    }
    file.close();
    return written;
}

BRSConfigReport::BRSConfigReport(BRSPrefsController& controller)
    : QObject(&controller), controller_(controller) {
    // The button lives in the advanced view's generated UI, so that view must exist when the
    // report object is made.
    connect(controller_.window().advancedView()->ui().aboutGenerateReportButton,
            &QAbstractButton::clicked, this, &BRSConfigReport::aboutGenerateReportAction);
}

void BRSConfigReport::aboutGenerateReportAction() {
    // A report of a configuration that could not be read would be wrong;
    // the connection has shown its daemon-failure alert.
    std::optional<BRSReportConfiguration> configuration =
        brsReadReportConfiguration(controller_.prefsToDaemonConnection(), brsAppRulesInOutlineOrder);
    if (!configuration) return;
    // The version is set after reading and before rendering, so the report text carries the
    // running bundle's version.
    configuration->version = brsBundleVersion();
    const QString path = brsReportPath();
    if (!brsWriteReport(path, brsConfigurationReportText(*configuration))) {
        QApplication::beep();
        return;
    }
    // Reached only after every byte was written and flushed.
    throwSettingsExportAlert(controller_.infoImage, controller_.mainwin(), path);
}

int throwSettingsExportAlert(const QPixmap& image, QWidget* parent, const QString& path) {
    // Returns whatever the panel run returns; the path is substituted into the localized message
    // with arg.
    return hvRunAlertPanel({BRSLocalized("Settings Export."),
                            BRSLocalized("Your settings have been exported to %1.").arg(path),
                            BRSLocalized("OK"),
                            {},
                            image,
                            true},
                           parent);
}
