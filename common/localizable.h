// The "Localizable" string table of a bundle: Qt translation files
// Contents/Resources/Localizable_<language>.qm inside the bundle (under the
// root), chosen by the process's locale. Texts are looked up by their
// English text; with no table, or no entry, the English text stands.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class QTranslator;

namespace brs {

class LocalizableTable {
public:
    // Loads the table of the bundle at bundleSystemPath (a system path). A
    // bundle without a table for the locale gives the English texts.
    explicit LocalizableTable(std::string_view bundleSystemPath);
    ~LocalizableTable();
    LocalizableTable(const LocalizableTable&) = delete;
    LocalizableTable& operator=(const LocalizableTable&) = delete;

    bool loaded() const { return loaded_; }
    std::string lookup(const char* english) const;

private:
    std::unique_ptr<QTranslator> translator_;
    bool loaded_ = false;
};

// The folder of a bundle's resources, relative to the bundle.
inline constexpr std::string_view kBundleResourcesDir = "Contents/Resources";
// The base name of the string table's files.
inline constexpr std::string_view kLocalizableTableName = "Localizable";

}  // namespace brs
