// The user's locale defaults: time and short date formats, month and week-day
// names, language name. They come from the user's C locale (LANG, LC_ALL,
// LC_TIME, LC_MESSAGES), expanded to plain strftime patterns, and each can be
// overridden by the key of the same name in the user's
// ~/.config/briselx/.GlobalPreferences.plist under the root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brs {

struct UserLocaleDefaults {
    std::string timeFormat;                      // "NSTimeFormatString"
    std::string shortDateFormat;                 // "NSShortDateFormatString"
    std::vector<std::string> monthNames;         // "NSMonthNameArray", 12, January first
    std::vector<std::string> shortWeekDayNames;  // "NSShortWeekDayNameArray", 7, Sunday first
    std::string languageName;                    // "NSLanguageName", in English ("French")
};

// The user's locale for one category ("LC_TIME", "LC_MESSAGES"), as the C
// library reads the environment: the first of LC_ALL, the category and LANG
// that is set and not empty; "C" without one.
std::string localeName(const char* category);

// The locale's variables of this process that are set ("LANG=de_DE.UTF-8"),
// for a program it starts with an environment of its own.
std::vector<std::string> localeEnvironment();

// The defaults of the user's C locale, without overrides.
UserLocaleDefaults localeDefaultsFromSystem();

// Replaces each default the property list at realPath holds with a value of
// the right type (a month array must hold 12 strings, a week-day array 7).
// A missing or unreadable file changes nothing.
void applyLocaleOverrides(UserLocaleDefaults& defaults, const std::string& realPath);

// The real path of this user's global defaults file ($HOME, else the account
// database's home folder, taken under the root).
std::string globalPreferencesPath();

// localeDefaultsFromSystem with the user's overrides applied.
UserLocaleDefaults userLocaleDefaults();

// Expands the composite strftime directives (%r %T %R %D %F) into plain ones.
std::string expandTimeFormat(std::string_view format);

// True when the format shows a 12-hour hour (%I or %l, also inside %r).
bool timeFormatIs12Hour(std::string_view format);

// The format with " %p" added when it shows a 12-hour hour without its day
// period.
std::string withDayPeriod(std::string format);

// The process-wide clock switch: true for 24-hour time controls. Set by the
// program's controller before the date pickers need it; false until then.
bool use24hr();
void setUse24hr(bool on);

}  // namespace brs
