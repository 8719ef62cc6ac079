/*
 * Builds the user's locale defaults in two steps. localeDefaultsFromSystem reads formats and names
 * from the C library's data for the environment's time locale, and the language from LC_MESSAGES.
 * applyLocaleOverrides then replaces fields with values from the global preferences list, read
 * through plistfile. Time formats pass through expandTimeFormat, so timeFormatIs12Hour and
 * withDayPeriod only see plain directives. A separate atomic flag holds the process-wide 24-hour
 * switch.
 */
#include "platform/userlocale.h"

#include <langinfo.h>
#include <locale.h>
#include <plist/plist.h>
#include <pwd.h>
#include <unistd.h>

#include <QLocale>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "paths.h"
#include "plistfile.h"

namespace brs {
namespace {

// Atomic, so use24hr and setUse24hr may be called from different threads without a data race.
std::atomic<bool> use24hrSwitch{false};

}  // namespace

std::string localeName(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

std::vector<std::string> localeEnvironment() {
    std::vector<std::string> variables;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"}) {
        // A variable set to an empty string is still passed on.
        if (const char* value = std::getenv(variable))
            variables.push_back(std::string(variable) + "=" + value);
    }
    return variables;
}

namespace {

std::string englishLanguageName(const std::string& locale) {
    // Names that QLocale cannot place parse to its C language and also give "English".
    // "de_DE.UTF-8" gives "German".
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return "English";
    QLocale::Language language = QLocale(QString::fromStdString(locale)).language();
    if (language == QLocale::C || language == QLocale::AnyLanguage) return "English";
    return QLocale::languageToString(language).toStdString();
}

// The overrides are read with libplist's C interface: the C++ wrappers of
// libplist++ 2.2 lose (and leak) the items of arrays they read.
void overrideString(plist_t dict, const char* key, std::string& target) {
    if (std::optional<std::string> value = plistfile::stringValue(dict, key)) target = *value;
}

void overrideStrings(plist_t dict, const char* key, uint32_t count,
                     std::vector<std::string>& target) {
    plist_t array = plistfile::itemOfType(dict, key, PLIST_ARRAY);
    // All or nothing: a wrong count, or any item that is not a string, leaves the target
    // unchanged.
    if (array == nullptr || plist_array_get_size(array) != count) return;
    std::vector<std::string> values;
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<std::string> value = plistfile::stringOfNode(plist_array_get_item(array, i));
        if (!value) return;
        values.push_back(std::move(*value));
    }
    target = std::move(values);
}

}  // namespace

std::string expandTimeFormat(std::string_view format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end is copied as it is.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char directive = format[++i];
        switch (directive) {
            case 'r':
                out += "%I:%M:%S %p";
                break;
            case 'T':
                out += "%H:%M:%S";
                break;
            case 'R':
                out += "%H:%M";
                break;
            case 'D':
                out += "%m/%d/%y";
                break;
            case 'F':
                out += "%Y-%m-%d";
                break;
            default:
                // Everything else, "%%" included, passes through unchanged, so a literal percent
                // is not taken for a directive later. "%r" becomes "%I:%M:%S %p", and "%R:%S"
                // becomes "%H:%M:%S".
                out += '%';
                out += directive;
        }
    }
    return out;
}

bool timeFormatIs12Hour(std::string_view format) {
    std::string plain = expandTimeFormat(format);
    for (size_t i = 0; i + 1 < plain.size(); ++i) {
        if (plain[i] != '%') continue;
        // Stepping over the character after each '%' makes "%%I" a literal percent followed by I,
        // not %I.
        char directive = plain[++i];
        if (directive == 'I' || directive == 'l') return true;
    }
    return false;
}

std::string withDayPeriod(std::string format) {
    // "%I:%M" becomes "%I:%M %p", while "%H:%M" and "%I:%M %p" stay as they are.
    if (timeFormatIs12Hour(format) && format.find("%p") == std::string::npos) format += " %p";
    return format;
}

UserLocaleDefaults localeDefaultsFromSystem() {
    // An empty name makes newlocale take the time category from the environment. If that locale
    // cannot be loaded, the C locale is used instead.
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    UserLocaleDefaults d;
    d.timeFormat = expandTimeFormat(nl_langinfo_l(T_FMT, locale));
    d.shortDateFormat = expandTimeFormat(nl_langinfo_l(D_FMT, locale));
    // MON_1 to MON_12 and ABDAY_1 to ABDAY_7 are consecutive items, so these loops collect 12 full
    // month names and 7 abbreviated day names.
    for (nl_item item = MON_1; item <= MON_12; ++item)
        d.monthNames.emplace_back(nl_langinfo_l(item, locale));
    for (nl_item item = ABDAY_1; item <= ABDAY_7; ++item) {
        d.shortWeekDayNames.emplace_back(nl_langinfo_l(item, locale));
    }
    // The names were already copied into strings, since the pointers nl_langinfo_l returns belong
    // to the locale freed here.
    freelocale(locale);
    d.languageName = englishLanguageName(localeName("LC_MESSAGES"));
    return d;
}

void applyLocaleOverrides(UserLocaleDefaults& defaults, const std::string& realPath) {
    plistfile::NodePtr root = plistfile::readNode(realPath);
    plist_t d = root.get();
    // A file whose root is not a dictionary is ignored, just like a missing one.
    if (d == nullptr || plist_get_node_type(d) != PLIST_DICT) return;
    overrideString(d, "NSTimeFormatString", defaults.timeFormat);
    overrideString(d, "NSShortDateFormatString", defaults.shortDateFormat);
    overrideString(d, "NSLanguageName", defaults.languageName);
    overrideStrings(d, "NSMonthNameArray", 12, defaults.monthNames);
    overrideStrings(d, "NSShortWeekDayNameArray", 7, defaults.shortWeekDayNames);
}

std::string globalPreferencesPath() {
    std::string home;
    // An empty HOME counts as unset. With neither HOME nor an account entry, the path handed to
    // paths::real begins with "/".
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    return paths::real(home + "/" + std::string(paths::kGlobalPreferences));
}

UserLocaleDefaults userLocaleDefaults() {
    UserLocaleDefaults defaults = localeDefaultsFromSystem();
    applyLocaleOverrides(defaults, globalPreferencesPath());
    return defaults;
}

bool use24hr() { return use24hrSwitch.load(); }
void setUse24hr(bool on) { use24hrSwitch.store(on); }

}  // namespace brs
