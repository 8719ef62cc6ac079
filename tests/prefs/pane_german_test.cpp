// The configuration window of a German user (LANG=de_DE.UTF-8) against the
// real daemon: its windows, panels and lock speak German to a screen reader.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

#include "accessible_texts.h"
#include "brsalertsuserspanel.h"
#include "brsapplicationspanel.h"
#include "brsappsheet.h"
#include "brsprefsalerts.h"
#include "brsruleexpiresheet.h"
#include "brsrulesheet.h"
#include "brsrulespanel.h"
#include "language_environment.h"
#include "pane_fixture.h"
#include "text_fit.h"

namespace brs::test {
namespace {

class GermanPaneTest : public ::testing::Test {
protected:
    LanguageEnvironment language_;
    PaneSystem pane_;
};

TEST_F(GermanPaneTest, TheOpenPaneIsReadInGerman) {
    language_.german();
    BRSLoadLocalizableTable();
    ASSERT_TRUE(pane_.openUnlocked());
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets()) texts << accessibleTexts(top);

    struct Text {
        const char* context;
        const char* english;
    };
    // Texts of the window's forms and texts the pane builds as it runs.
    const Text expected[] = {
        {"BRSMainView", "Switches filtering on or off"},
        {"BRSMainView", "The current network location"},
        {"Localizable", "Lock"},
        {"Localizable", "Click the lock to prevent further changes."},
    };
    for (const Text& t : expected) {
        const QString german = QCoreApplication::translate(t.context, t.english);
        EXPECT_NE(german, QLatin1String(t.english)) << t.english << " has no German text";
        EXPECT_TRUE(texts.contains(german)) << german.toStdString() << " not in "
                                            << texts.join(u'|').toStdString();
        EXPECT_FALSE(texts.contains(QLatin1String(t.english))) << t.english << " left in English";
    }
}

// Each panel in the window at the size its layout asks, and each sheet at
// its own, shows its German texts whole.
TEST_F(GermanPaneTest, EveryPanelAndSheetFitsItsGermanTexts) {
    language_.german();
    BRSLoadLocalizableTable();
    ASSERT_TRUE(pane_.openUnlocked());
    BRSPrefsPref& window = pane_.window();
    auto fits = [](QWidget& shown, const std::string& name) {
        // The size its layout asks (adjustSize would keep it within the
        // offscreen screen).
        shown.resize(shown.sizeHint().expandedTo(shown.minimumSizeHint()));
        shown.show();
        QCoreApplication::processEvents();
        const QStringList cut = cutOffTexts(&shown);
        EXPECT_TRUE(cut.isEmpty()) << name << ": " << cut.join(QStringLiteral("; ")).toStdString();
    };
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView"));
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        fits(window, tabs->widget(i)->objectName().toStdString());
    }
    auto* rules = window.findChild<BRSRulesPanel*>();
    auto* applications = window.findChild<BRSApplicationsPanel*>();
    auto* users = window.findChild<BRSAlertsUsersPanel*>();
    ASSERT_TRUE(rules && applications && users);
    const std::pair<const char*, QWidget*> sheets[] = {
        {"rule sheet", &rules->sheet()},
        {"rule expiry sheet", &rules->sheet().expireSheet()},
        {"application sheet", &applications->sheet()},
        {"alert user sheet", &users->userUserSheet()},
    };
    for (const auto& [name, sheet] : sheets) {
        fits(*sheet, name);
        sheet->hide();
    }
}

}  // namespace
}  // namespace brs::test
