// A bundle's "Localizable" table: Qt translation files in its resources,
// chosen by the user's language (LC_ALL, LC_MESSAGES, LANG), English where a
// text has no translation.
#include "localizable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "language_environment.h"
#include "paths.h"
#include "temp_root.h"

namespace brs {
namespace {

// kBundle is the one bundle path that both installTable and every LocalizableTable in these tests
// use, so the table a test installs is the one it then loads.
constexpr std::string_view kBundle = paths::kPrefPane;

class LocalizableTest : public ::testing::Test {
protected:
    // Only a German table, Localizable_de.qm copied from LOCALIZABLE_DE_QM, is placed under the
    // bundle's resources folder inside the temporary root, so any other language finds no table.
    // The folders are made first because copy_file throws when the destination folder is missing.
    void installTable() {
        std::string resources = root.real(kBundle) + "/" + std::string(kBundleResourcesDir);
        std::filesystem::create_directories(resources);
        std::filesystem::copy_file(LOCALIZABLE_DE_QM, resources + "/Localizable_de.qm");
    }

    test::TempRoot root;
    test::LanguageEnvironment environment;
};

TEST_F(LocalizableTest, TheLanguagesTableTranslatesAndEnglishFillsTheGaps) {
    installTable();
    environment.set("LANG", "de_DE.UTF-8");
    LocalizableTable table(kBundle);
    ASSERT_TRUE(table.loaded());
    // loaded() is true only when the chosen language's table was read; stopping here keeps the
    // lookups below from failing one by one against English.
    EXPECT_EQ(table.lookup(" denied "), " abgelehnt ");
    // Format markers such as %@ and %d come through the translation unchanged, so callers can
    // still fill them after the lookup.
    EXPECT_EQ(table.lookup(" %@ type %d"), " %@ Typ %d");
    EXPECT_EQ(table.lookup(" via "), " via ");          // not translated yet
    EXPECT_EQ(table.lookup(" allowed "), " allowed ");  // not in the table
}

// The C library's order: LC_ALL over LC_MESSAGES over LANG; an empty
// variable counts as unset; LANGUAGE is not one of the system's choices.
TEST_F(LocalizableTest, TheLanguageIsTheFirstSetOfLcAllLcMessagesAndLang) {
    installTable();
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        bool german;
    };
    // Each row gives LC_ALL, LC_MESSAGES, LANG and LANGUAGE, with nullptr meaning unset, and
    // whether German should load. For example, with LC_ALL "C" and German in the other two,
    // English is expected because LC_ALL wins. With LC_ALL and LC_MESSAGES both empty, the choice
    // falls through to LANG and German loads.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, true},
        {nullptr, nullptr, "de", nullptr, true},
        {nullptr, nullptr, "de_AT.UTF-8@euro", nullptr, true},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", nullptr, true},
        {nullptr, "en_US.UTF-8", "de_DE.UTF-8", nullptr, false},
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", nullptr, true},
        {"C", "de_DE.UTF-8", "de_DE.UTF-8", nullptr, false},
        {"POSIX", nullptr, "de_DE.UTF-8", nullptr, false},
        {"", "", "de_DE.UTF-8", nullptr, true},
        {nullptr, nullptr, nullptr, "de", false},
        {nullptr, nullptr, "fr_FR.UTF-8", nullptr, false},
        {nullptr, nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        test::LanguageEnvironment each;
        if (c.lcAll != nullptr) each.set("LC_ALL", c.lcAll);
        if (c.lcMessages != nullptr) each.set("LC_MESSAGES", c.lcMessages);
        if (c.lang != nullptr) each.set("LANG", c.lang);
        if (c.language != nullptr) each.set("LANGUAGE", c.language);
        // Each failure is labelled with its row's four values, "-" for unset, because the rows
        // carry no names of their own.
        const std::string where = std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "-") +
                                  " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "-") +
                                  " LANG=" + (c.lang ? c.lang : "-") +
                                  " LANGUAGE=" + (c.language ? c.language : "-");
        LocalizableTable table(kBundle);
        EXPECT_EQ(table.loaded(), c.german) << where;
        // The same key is checked either way: it is translated only when the German table loaded,
        // and otherwise the English key itself comes back.
        EXPECT_EQ(table.lookup(" denied "), c.german ? " abgelehnt " : " denied ") << where;
    }
}

TEST_F(LocalizableTest, WithoutATableForTheLanguageTheEnglishKeysStand) {
    installTable();
    // French has no installed table, so nothing loads and lookups return their keys.
    environment.set("LANG", "fr_FR.UTF-8");
    LocalizableTable french(kBundle);
    EXPECT_FALSE(french.loaded());
    EXPECT_EQ(french.lookup(" denied "), " denied ");

    environment.set("LANG", "de_DE.UTF-8");
    // This bundle path under kSupportDir is never created, so even with German chosen there is no
    // resources folder and nothing loads.
    LocalizableTable noBundle(std::string(paths::kSupportDir) + "/Missing.prefPane");
    EXPECT_FALSE(noBundle.loaded());
    EXPECT_EQ(noBundle.lookup(" denied "), " denied ");
}

}  // namespace
}  // namespace brs
