// A bundle's "Localizable" table: Qt translation files in its resources,
// chosen by the locale, English where a text has no translation.
#include "localizable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <filesystem>

#include "paths.h"
#include "temp_root.h"

namespace brs {
namespace {

constexpr std::string_view kBundle = paths::kPrefPane;

class LocalizableTest : public ::testing::Test {
protected:
    void installTable() {
        std::string resources = root.real(kBundle) + "/" + std::string(kBundleResourcesDir);
        std::filesystem::create_directories(resources);
        std::filesystem::copy_file(LOCALIZABLE_DE_QM, resources + "/Localizable_de.qm");
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    test::TempRoot root;
};

TEST_F(LocalizableTest, TheLocalesTableTranslatesAndEnglishFillsTheGaps) {
    installTable();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LocalizableTable table(kBundle);
    ASSERT_TRUE(table.loaded());
    EXPECT_EQ(table.lookup(" denied "), " abgelehnt ");
    EXPECT_EQ(table.lookup(" %@ type %d"), " %@ Typ %d");
    EXPECT_EQ(table.lookup(" via "), " via ");          // not translated yet
    EXPECT_EQ(table.lookup(" allowed "), " allowed ");  // not in the table
}

TEST_F(LocalizableTest, WithoutATableForTheLocaleTheEnglishKeysStand) {
    installTable();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    LocalizableTable french(kBundle);
    EXPECT_FALSE(french.loaded());
    EXPECT_EQ(french.lookup(" denied "), " denied ");

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LocalizableTable noBundle(std::string(paths::kSupportDir) + "/Missing.prefPane");
    EXPECT_FALSE(noBundle.loaded());
    EXPECT_EQ(noBundle.lookup(" denied "), " denied ");
}

}  // namespace
}  // namespace brs
