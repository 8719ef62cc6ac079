/*
 * Loads a Qt translation table chosen by the messages locale and installs it application-wide. The
 * bundle constructor resolves the bundle's resources folder and delegates to the folder
 * constructor, which loads Localizable_<language>.qm there. installLocalizableTable gives the
 * first table's translator to QCoreApplication, and localizedText then translates by English key.
 */
#include "localizable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

#include "paths.h"
#include "platform/userlocale.h"
#include "syslogger.h"

namespace brs {

QLocale localizableLocale() {
    return QLocale(QString::fromLocal8Bit(localeName("LC_MESSAGES").c_str()));
}

LocalizableTable::LocalizableTable(std::string_view bundleSystemPath)
    : LocalizableTable(
          Folder{paths::real(bundleSystemPath) + "/" + std::string(kBundleResourcesDir)}) {}

LocalizableTable::LocalizableTable(const Folder& folder)
    : translator_(std::make_unique<QTranslator>()) {
    const QLocale language = localizableLocale();
    // The C locale names no language: English, without looking.
    if (language.language() == QLocale::C) return;
    loaded_ = translator_->load(
        language, QString::fromUtf8(kLocalizableTableName.data(), kLocalizableTableName.size()),
        QStringLiteral("_"), QString::fromStdString(folder.realPath), QStringLiteral(".qm"));
}

LocalizableTable::~LocalizableTable() = default;

std::string LocalizableTable::lookup(const char* english) const {
    if (!loaded_) return english;
    QString text = translator_->translate(kLocalizableContext, english);
    // A text the table lacks translates to an empty string, so the English text is returned in its
    // place.
    return text.isEmpty() ? std::string(english) : text.toStdString();
}

bool installLocalizableTable(std::string_view bundleSystemPath) {
    return installLocalizableTable(std::make_unique<LocalizableTable>(bundleSystemPath));
}

bool installLocalizableTable(std::unique_ptr<LocalizableTable> table) {
    // The first table lives as long as the application that uses it.
    static LocalizableTable* installed = nullptr;
    // Only the first call installs. A later call discards its own table and reports the first
    // table's state. The first table is released and kept even when it did not load.
    if (installed != nullptr) return installed->loaded();
    installed = table.release();
    if (!installed->loaded()) return false;
    if (!QCoreApplication::installTranslator(installed->translator_.get())) {
        logMessage("The table of texts could not be installed\n");
        return false;
    }
    return true;
}

QString localizedText(const char* english) {
    return QCoreApplication::translate(kLocalizableContext, english);
}

}  // namespace brs
