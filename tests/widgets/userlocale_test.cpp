/*
 * Checks how time formats are expanded and classed as 12-hour, and how userLocaleDefaults lets a
 * global preferences plist override the system locale one key at a time. The fixture points HOME
 * at a fixed path and writes the plist through a TempRoot, so each test sees either that file or
 * none at all. Values of the wrong type or length are dropped, and the system value stays in their
 * place.
 */
#include "platform/userlocale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "paths.h"
#include "temp_root.h"

namespace brs {
namespace {

TEST(UserLocale, CompositeDirectivesExpandAndTwelveHourFormatsAreRecognised) {
    struct Case {
        const char* format;
        const char* expanded;
        bool twelveHour;
    };
    // %% is a literal percent, so "%%I" is not 12-hour. A lone "%" passes through unchanged, and
    // literal text such as "Uhr" or "IST" is kept and never counts as a directive.
    const Case cases[] = {
        {"%r", "%I:%M:%S %p", true},
        {"%T", "%H:%M:%S", false},
        {"%H:%M Uhr", "%H:%M Uhr", false},
        {"%l:%M %p", "%l:%M %p", true},
        {"%R", "%H:%M", false},
        {"IST %H:%M", "IST %H:%M", false},
        {"%%I %H", "%%I %H", false},
        {"%D", "%m/%d/%y", false},
        {"%", "%", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandTimeFormat(c.format), c.expanded) << c.format;
        EXPECT_EQ(timeFormatIs12Hour(c.format), c.twelveHour) << c.format;
    }
}

class GlobalPreferencesTest : public ::testing::Test {
protected:
    // HOME is saved and replaced before each test and put back in TearDown, because the
    // preferences path is found from it.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        savedHome = home ? home : "";
        setenv("HOME", "/Users/tester", 1);
    }
    void TearDown() override { setenv("HOME", savedHome.c_str(), 1); }

    void writeGlobalPreferences(const std::string& body) {
        root.writeFile("/Users/tester/.config/briselx/.GlobalPreferences.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                           body + "</dict></plist>\n");
    }

    std::string savedHome;
    test::TempRoot root;
};

std::string stringArray(int count, const std::string& prefix) {
    std::string out = "<array>";
    // Items are numbered from 1: stringArray(2, "M") gives
    // <array><string>M1</string><string>M2</string></array>.
    for (int i = 1; i <= count; ++i) out += "<string>" + prefix + std::to_string(i) + "</string>";
    return out + "</array>";
}

TEST_F(GlobalPreferencesTest, KeysOverrideTheLocaleAndBadValuesAreIgnored) {
    writeGlobalPreferences(
        "<key>NSTimeFormatString</key><string>%I:%M %p</string>"
        "<key>NSLanguageName</key><string>German</string>"
        "<key>NSMonthNameArray</key>" +
        stringArray(12, "M") + "<key>NSShortWeekDayNameArray</key>" + stringArray(6, "D") +
        "<key>NSShortDateFormatString</key><integer>3</integer>");
    // Read first so the rejected keys can be compared with what the system alone gives.
    UserLocaleDefaults system = localeDefaultsFromSystem();
    UserLocaleDefaults d = userLocaleDefaults();
    EXPECT_EQ(globalPreferencesPath(),
              root.real("/Users/tester/.config/briselx/.GlobalPreferences.plist"));
    EXPECT_EQ(d.timeFormat, "%I:%M %p");
    EXPECT_TRUE(timeFormatIs12Hour(d.timeFormat));
    EXPECT_EQ(d.languageName, "German");
    ASSERT_EQ(d.monthNames.size(), 12u);
    EXPECT_EQ(d.monthNames[0], "M1");
    EXPECT_EQ(d.monthNames[11], "M12");
    EXPECT_EQ(d.shortWeekDayNames, system.shortWeekDayNames);  // six names: not a week
    EXPECT_EQ(d.shortDateFormat, system.shortDateFormat);      // not a string
}

TEST_F(GlobalPreferencesTest, WithoutTheFileTheLocaleStands) {
    UserLocaleDefaults d = userLocaleDefaults();
    EXPECT_EQ(d.monthNames.size(), 12u);
    EXPECT_EQ(d.shortWeekDayNames.size(), 7u);
    EXPECT_FALSE(d.timeFormat.empty());
    // No unexpanded %r remains in the time format the locale gives.
    EXPECT_EQ(d.timeFormat.find("%r"), std::string::npos);
}

}  // namespace
}  // namespace brs
