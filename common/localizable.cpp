#include "localizable.h"

#include <QLocale>
#include <QString>
#include <QTranslator>

#include "paths.h"

namespace brs {

LocalizableTable::LocalizableTable(std::string_view bundleSystemPath)
    : translator_(std::make_unique<QTranslator>()) {
    std::string folder = paths::real(bundleSystemPath);
    folder += '/';
    folder += kBundleResourcesDir;
    loaded_ = translator_->load(QLocale(), QString::fromUtf8(kLocalizableTableName.data(),
                                                             kLocalizableTableName.size()),
                                QStringLiteral("_"), QString::fromStdString(folder),
                                QStringLiteral(".qm"));
}

LocalizableTable::~LocalizableTable() = default;

std::string LocalizableTable::lookup(const char* english) const {
    if (!loaded_) return english;
    QString text = translator_->translate("Localizable", english);
    return text.isEmpty() ? std::string(english) : text.toStdString();
}

}  // namespace brs
