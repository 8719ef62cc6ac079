// The "Localizable" string table of a bundle: Qt translation files
// Contents/Resources/Localizable_<language>.qm inside the bundle (under the
// root), chosen by the user's language. Texts are looked up by their
// English text; with no table, or no entry, the English text stands.
#pragma once

#include <QtCore/QString>
#include <memory>
#include <string>
#include <string_view>

class QLocale;
class QTranslator;

namespace brs {

// The language of the texts people read, as the C library chooses it: the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// ("de_DE.UTF-8", "de"); the C locale (English) without one.
QLocale localizableLocale();

class LocalizableTable {
public:
    // Loads the table of the bundle at bundleSystemPath (a system path). A
    // bundle without a table for the language gives the English texts.
    explicit LocalizableTable(std::string_view bundleSystemPath);
    // The table among the compiled tables of a folder (a real path), such
    // as a build's resources.
    struct Folder {
        std::string realPath;
    };
    explicit LocalizableTable(const Folder& folder);
    ~LocalizableTable();
    LocalizableTable(const LocalizableTable&) = delete;
    LocalizableTable& operator=(const LocalizableTable&) = delete;

    bool loaded() const { return loaded_; }
    std::string lookup(const char* english) const;

private:
    friend bool installLocalizableTable(std::unique_ptr<LocalizableTable> table);
    std::unique_ptr<QTranslator> translator_;
    bool loaded_ = false;
};

// Installs the table of the program's bundle in the running application, for
// localizedText and the texts of its windows. Returns whether the user's
// language has a table (English stands without one).
bool installLocalizableTable(std::string_view bundleSystemPath);
// The same with a table of a folder, for the programs that render the
// windows from a build.
bool installLocalizableTable(std::unique_ptr<LocalizableTable> table);

// A text of the running program in the user's language, looked up by its
// English text in the installed table.
QString localizedText(const char* english);

// The context of the table's texts that are not in a window's form.
inline constexpr const char* kLocalizableContext = "Localizable";
// The folder of a bundle's resources, relative to the bundle.
inline constexpr std::string_view kBundleResourcesDir = "Contents/Resources";
// The base name of the string table's files.
inline constexpr std::string_view kLocalizableTableName = "Localizable";

}  // namespace brs
