/*
 * One function-local static holds the dictionary; it starts as the system defaults, and the first
 * buildLocaleDictionary call replaces it with the user's defaults and their adjusted time format.
 */
#include "localedictionary.h"

#include <mutex>

namespace brs::daemon {
namespace {

UserLocaleDefaults& dictionary() {
    static UserLocaleDefaults defaults = localeDefaultsFromSystem();
    return defaults;
}

}  // namespace

std::string daemonTimeFormat(std::string_view timeFormat) {
    std::string format(timeFormat);
    // A format judged 12-hour that lacks "%p", say "%I:%M", becomes "%I:%M %p"; one already
    // holding "%p" is returned unchanged.
    if (timeFormatIs12Hour(format) && format.find("%p") == std::string::npos) format += " %p";
    return format;
}

void buildLocaleDictionary() {
    // Built once, on the main thread, before any listener thread reads it.
    static std::once_flag once;
    // call_once makes later calls do nothing, so the dictionary is replaced only once.
    std::call_once(once, [] {
        UserLocaleDefaults defaults = userLocaleDefaults();
        defaults.timeFormat = daemonTimeFormat(defaults.timeFormat);
        dictionary() = std::move(defaults);
    });
}

const UserLocaleDefaults& localeDictionary() {
    return dictionary();
}

}  // namespace brs::daemon
