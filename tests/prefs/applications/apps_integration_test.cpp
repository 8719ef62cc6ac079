// The applications panel against the real daemon, driver and bus: rules
// added in the sheet, by drops of programs, bundles and desktop entries,
// edited, removed and undone, validation marking a changed program stale,
// rules from elsewhere shown without a click, the cache, and the sheet
// opened from the log's details.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QUndoStack>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "apps_fixture.h"
#include "brslookuphostwindow.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh AppsPane: daemon started, polkit answering yes, desktop entries read only
// from the test root. Tests make programs and add rules before calling open(), because the pane
// reads the table when it opens.
class AppsPanelTest : public ::testing::Test {
protected:
    AppsPane apps_;
    // The running user's id. The tests expect the sheet to show it as "tester" and expect rules
    // made for one user to carry it.
    const int32_t uid_ = static_cast<int32_t>(getuid());
};

// Three routes add rules (sheet, a bundle drop, a desktop-entry drop), and each is checked field
// by field in the driver table, not only in the outline.
TEST_F(AppsPanelTest, SheetDropsAndDesktopEntriesAddTheExactRecords) {
    const std::string ftp = apps_.makeProgram("/usr/bin/ftp");
    apps_.makeProgram("/Applications/Mail.app/Contents/MacOS/Mail");
    const std::string fetch = apps_.makeProgram("/usr/bin/fetch");
    const std::string entry =
        apps_.root().real("/Users/tester/.local/share/applications/fetch.desktop");
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path());
    // The Exec line ends with the %U field code and the Name carries markup, so the rule must take
    // only the program path and the outline must show the name as plain text.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Fetch <i>Tool</i>\nExec="
                         << fetch << " %U\nIcon=fetch\n";
    // Opened only after the files exist, so the panel sees them.
    apps_.open();

    // The sheet: a deny rule with alert for this user and one address.
    QTest::mouseClick(apps_.ui().advancedApplicationsAddButton, Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return apps_.sheet().isVisible(); }));
    const auto& sheet = apps_.sheetUi();
    EXPECT_EQ(sheet.advancedAppSheetMainBox->title(), "Add Rule");
    // Add stays disabled until the path field has text; Browse is usable from the start.
    EXPECT_FALSE(sheet.advancedAppSheetMainAddButton->isEnabled());
    EXPECT_TRUE(sheet.advancedAppSheetBrowseButton->isEnabled());
    QTest::keyClicks(sheet.advancedAppSheetPathField, QString::fromStdString(ftp));
    EXPECT_TRUE(sheet.advancedAppSheetMainAddButton->isEnabled());
    sheet.advancedAppSheetUserButton->setCurrentText("tester");
    QTest::keyClicks(sheet.advancedAppSheetIPField, "10.1.2.3");
    // Action index 1 is deny, as the flags looked up after saving show.
    sheet.advancedAppSheetActionButton->setCurrentIndex(1);
    sheet.advancedAppSheetAlertBox->click();
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return !apps_.sheet().isVisible(); }));
    // driverRule compares flags exactly: no APP_LOG, and no APP_ALL_USERS because one user was
    // chosen.
    auto sheetRule = apps_.driverRule("/usr/bin/ftp", APP_DENY | APP_ALERT);
    ASSERT_TRUE(sheetRule);
    EXPECT_EQ(sheetRule->uid, uid_);
    EXPECT_EQ(sheetRule->mask, 32);
    EXPECT_EQ(sheetRule->addr, 0x0A010203u);

    // A plain drop of a bundle: allow for all users, any address, no alert or log.
    apps_.drop({QString::fromStdString(apps_.root().real("/Applications/Mail.app"))});
    // The rule names the executable inside the bundle's Contents/MacOS, not the bundle directory
    // that was dropped.
    auto dropped =
        apps_.driverRule("/Applications/Mail.app/Contents/MacOS/Mail", APP_ALLOW | APP_ALL_USERS);
    ASSERT_TRUE(dropped);
    // A plain drop means all users (uid -1), mask 0 and the all-ones address.
    EXPECT_EQ(dropped->uid, -1);
    EXPECT_EQ(dropped->mask, 0);
    EXPECT_EQ(dropped->addr, 0xFFFFFFFFu);

    // A desktop entry with Ctrl and Shift held: its program, with alert and log.
    apps_.drop({QString::fromStdString(entry)}, Qt::ControlModifier | Qt::ShiftModifier);
    // With both modifiers held, the rule gets alert and log as well as allow and all users.
    EXPECT_TRUE(
        apps_.driverRule("/usr/bin/fetch", APP_ALLOW | APP_ALERT | APP_LOG | APP_ALL_USERS));
    // Exactly three records, so no drop added a second or stray rule.
    EXPECT_EQ(apps_.driverRules().size(), 3u);

    // A file that is no application is not taken.
    apps_.makeProgram("/usr/bin/readme.txt", "text");
    apps_.drop({QString::fromStdString(apps_.root().real("/usr/bin/readme.txt"))});
    EXPECT_EQ(apps_.driverRules().size(), 3u);

    // The outline: sorted by name, the entry's name shown as plain text.
    ASSERT_EQ(apps_.outline().rowCount(), 3);
    EXPECT_EQ(apps_.outline().index(0, 0).data().toString(), "Fetch <i>Tool</i>");
    EXPECT_EQ(apps_.outline().index(1, 0).data().toString(), "ftp");
    EXPECT_EQ(apps_.outline().index(2, 0).data().toString(), "Mail");
    // A rule's child row describes its user and address.
    EXPECT_EQ(apps_.outline().index(0, 0, apps_.applicationRow("ftp")).data().toString(),
              "tester to IP 10.1.2.3");
    EXPECT_TRUE(apps_.ui().advancedApplicationsVaidateButton->isEnabled());
    // None of these additions raised an alert.
    EXPECT_TRUE(apps_.pane().alerts().seen.empty());
}

// Failures keep the sheet open with no change to the driver, and closing the lock ends an open
// sheet.
TEST_F(AppsPanelTest, SheetRefusesAMissingProgramAndADuplicateAndEndsWithTheLock) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.open();
    QTest::mouseClick(apps_.ui().advancedApplicationsAddButton, Qt::LeftButton);
    const auto& sheet = apps_.sheetUi();
    QTest::keyClicks(sheet.advancedAppSheetPathField,
                     QString::fromStdString(apps_.root().real("/usr/bin/nothing")));
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    // A path with no file behind it gives one alert, the sheet stays, and the table stays empty.
    EXPECT_EQ(apps_.pane().alerts().countTitled("Cannot find application."), 1);
    EXPECT_TRUE(apps_.sheet().isVisible());
    EXPECT_TRUE(apps_.driverRules().empty());

    // The rule is added with no refresh of the pane, so only the daemon knows it. Allow for all
    // users from the sheet then matches it and is refused as a duplicate.
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_ALLOW), false);
    sheet.advancedAppSheetPathField->setText(
        QString::fromStdString(apps_.root().real("/usr/bin/ftp")));
    sheet.advancedAppSheetAllUserBox->setChecked(true);
    // Checking all users disables the user pop-up.
    EXPECT_FALSE(sheet.advancedAppSheetUserButton->isEnabled());
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    EXPECT_EQ(apps_.pane().alerts().countTitled("Rule already exists."), 1);
    EXPECT_EQ(apps_.driverRules().size(), 1u);

    // Closing the lock ends the change in progress.
    QTest::mouseClick(apps_.ui().advancedApplicationsAddButton, Qt::LeftButton);
    ASSERT_TRUE(apps_.sheet().isVisible());
    QTest::mouseClick(apps_.pane().window().findChild<QToolButton*>("pantherAuthViewButton"),
                      Qt::LeftButton);
    // The lock button toggles, so this click closes it; the state change arrives through the event
    // loop.
    EXPECT_TRUE(serveUntil([&] { return !apps_.pane().pane().isAuthorized(); }));
    EXPECT_FALSE(apps_.sheet().isVisible());
    // The sheet that was open when the lock closed added nothing.
    EXPECT_EQ(apps_.driverRules().size(), 1u);
}

TEST_F(AppsPanelTest, EditRemoveAndUndoChangeTheDriver) {
    apps_.makeProgram("/usr/bin/ftp");
    // Two rules for one program (allow for all users, deny with log for this user) make a single
    // application row with two children.
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_ALLOW), false);
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_DENY | APP_LOG, uid_), false);
    apps_.open();
    QUndoStack& undo = apps_.pane().pane().mainTabUndoStack();
    const QModelIndex app = apps_.applicationRow("ftp");
    ASSERT_TRUE(app.isValid());
    ASSERT_EQ(apps_.outline().rowCount(app), 2);

    // Edit: the allow rule (the default action's rule stands first) becomes a deny rule.
    apps_.select(apps_.outline().index(0, 0, app));
    EXPECT_TRUE(apps_.ui().advancedApplicationsEditButton->isEnabled());
    QTest::mouseClick(apps_.ui().advancedApplicationsEditButton, Qt::LeftButton);
    const auto& sheet = apps_.sheetUi();
    EXPECT_EQ(sheet.advancedAppSheetMainBox->title(), "Edit Rule");
    EXPECT_EQ(sheet.advancedAppSheetMainAddButton->text(), "Save");
    EXPECT_TRUE(sheet.advancedAppSheetAllUserBox->isChecked());
    EXPECT_FALSE(sheet.advancedAppSheetUserButton->isEnabled());
    sheet.advancedAppSheetActionButton->setCurrentIndex(1);
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    // Saving an edit replaces the record: the old flags are gone and the new ones present.
    EXPECT_FALSE(apps_.driverRule("/usr/bin/ftp", APP_ALLOW | APP_ALL_USERS));
    EXPECT_TRUE(apps_.driverRule("/usr/bin/ftp", APP_DENY | APP_ALL_USERS));

    // The main tab's undo stack reverses the change in the driver itself, and redo applies it
    // again.
    undo.undo();
    EXPECT_TRUE(apps_.driverRule("/usr/bin/ftp", APP_ALLOW | APP_ALL_USERS));
    EXPECT_FALSE(apps_.driverRule("/usr/bin/ftp", APP_DENY | APP_ALL_USERS));
    undo.redo();
    EXPECT_TRUE(apps_.driverRule("/usr/bin/ftp", APP_DENY | APP_ALL_USERS));

    // Remove one rule, then undo it.
    const QModelIndex ftp = apps_.applicationRow("ftp");
    apps_.select(apps_.outline().index(0, 0, ftp));
    QTest::mouseClick(apps_.ui().advancedApplicationsRemoveButton, Qt::LeftButton);
    EXPECT_EQ(apps_.driverRules().size(), 1u);
    undo.undo();
    EXPECT_EQ(apps_.driverRules().size(), 2u);

    // The context menu acts on the row under the pointer.
    HVContextOutline* view = apps_.ui().advancedApplicationsOutlineView;
    // Selection is cleared so that the current-row check afterwards shows the menu event alone
    // chose the row.
    view->clearSelection();
    const QPoint at = view->visualRect(apps_.applicationRow("ftp")).center();
    // The position is in viewport coordinates; the global position comes from mapping the same
    // point.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &menuEvent);
    EXPECT_EQ(view->currentIndex(), apps_.applicationRow("ftp"));
    QMenu& menu = apps_.panel().contextMenu();
    EXPECT_TRUE(serveUntil([&] { return menu.isVisible(); }));
    // Edit is disabled on an application row, while Remove stays enabled.
    EXPECT_FALSE(menu.actions().at(0)->isEnabled());  // Edit: not for an application row
    EXPECT_TRUE(menu.actions().at(1)->isEnabled());
    menu.hide();

    // The application row removes its whole group; one undo brings both back.
    apps_.select(apps_.applicationRow("ftp"));
    EXPECT_FALSE(apps_.ui().advancedApplicationsEditButton->isEnabled());
    // With a group row selected, the remove item's text names the whole group.
    EXPECT_EQ(apps_.panel().contextMenu().actions().at(1)->text(), "Remove Application Rule Group");
    QTest::mouseClick(apps_.ui().advancedApplicationsRemoveButton, Qt::LeftButton);
    EXPECT_TRUE(apps_.driverRules().empty());
    EXPECT_EQ(apps_.outline().rowCount(), 0);
    // With an empty table, Validate and Remove are disabled.
    EXPECT_FALSE(apps_.ui().advancedApplicationsVaidateButton->isEnabled());
    EXPECT_FALSE(apps_.ui().advancedApplicationsRemoveButton->isEnabled());
    // Removing the group is a single undo step, so one undo restores both rules and the one row.
    undo.undo();
    EXPECT_EQ(apps_.driverRules().size(), 2u);
    EXPECT_EQ(apps_.outline().rowCount(), 1);
    EXPECT_TRUE(apps_.pane().alerts().seen.empty());
}

TEST_F(AppsPanelTest, ValidateMarksAChangedProgramStale) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.makeProgram("/usr/bin/ssh");
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_ALLOW), false);
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ssh", APP_ALLOW), false);
    apps_.open();
    ASSERT_EQ(apps_.outline().rowCount(), 2);
    // A new file in the old one's place (an update of the program).
    const std::string moved = apps_.root().real("/usr/bin/ftp.old");
    std::filesystem::rename(apps_.root().real("/usr/bin/ftp"), moved);
    apps_.makeProgram("/usr/bin/ftp",
                      "\x7F"
                      "ELF new");
    // The stale mark comes through the event loop, hence the wait.
    QTest::mouseClick(apps_.ui().advancedApplicationsVaidateButton, Qt::LeftButton);
    auto stale = [&](const char* name) {
        return apps_.applicationRow(name).data(HVOutlineSource::IsStaleRole).toBool();
    };
    ASSERT_TRUE(serveUntil([&] { return stale("ftp"); }));
    // ssh was not replaced and stays fresh.
    EXPECT_FALSE(stale("ssh"));
    const QModelIndex ftp = apps_.applicationRow("ftp");
    // The rule rows under a stale application are marked too.
    EXPECT_TRUE(apps_.outline().index(0, 0, ftp).data(HVOutlineSource::IsStaleRole).toBool());
    EXPECT_TRUE(apps_.ui().advancedApplicationsVaidateButton->isEnabled());
    // When validation is done, no progress bar is left in the box and Validate is usable again.
    EXPECT_EQ(apps_.ui().advancedApplicationsMainAppBox->findChildren<QProgressBar*>().size(), 0);
}

TEST_F(AppsPanelTest, TheDaemonsWordOfStaleApplicationsMarksThemWithoutAClick) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_ALLOW), false);
    apps_.open();
    ASSERT_EQ(apps_.outline().rowCount(), 1);
    std::filesystem::rename(apps_.root().real("/usr/bin/ftp"),
                            apps_.root().real("/usr/bin/ftp.old"));
    apps_.makeProgram("/usr/bin/ftp",
                      "\x7F"
                      "ELF new");
    // Another client has the applications checked, then asks the daemon to
    // tell the pane.
    auto link = apps_.pane().daemonLink();
    // Another client validates and then asks the daemon to notify the pane; the pane is never
    // clicked.
    link->call(QStringLiteral("validateApplications"));
    link->call(QStringLiteral("checkForInvalidApps"));
    EXPECT_TRUE(serveUntil(
        [&] { return apps_.applicationRow("ftp").data(HVOutlineSource::IsStaleRole).toBool(); }));
}

TEST_F(AppsPanelTest, RulesFromElsewhereAppearWithoutAClick) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.open();
    ASSERT_EQ(apps_.outline().rowCount(), 0);
    // As the alert application reverses an application alert.
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_DENY | APP_LOG, uid_), true);
    ASSERT_TRUE(serveUntil([&] { return apps_.outline().rowCount() == 1; }));
    EXPECT_EQ(apps_.outline().index(0, 0).data().toString(), "ftp");
}

TEST_F(AppsPanelTest, TheCacheSparesIconsWhileTheTableIsUnchanged) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.makeProgram("/usr/bin/ssh");
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_ALLOW), false);
    apps_.addFromElsewhere(makeAppRule("/usr/bin/ssh", APP_DENY), false);
    apps_.open();
    // With no cache there is one icon lookup per application: two.
    EXPECT_EQ(apps_.panel().iconLookups(), 2);
    const std::string cache = apps_.panel().appCachePath();
    // The cache is written after the 50 ms delay set in open(), so the test waits for the file.
    ASSERT_TRUE(serveUntil([&] { return std::filesystem::exists(cache); }));
    // A snapshot of the built outline data, to compare with what is loaded from the cache.
    const HVAppItems built = apps_.outline().getDataPtr();
    apps_.close();

    // Unchanged: the cached outline, no icon looked up.
    apps_.open();
    // Same table: the outline comes from the cache with identical data and no icon lookups.
    EXPECT_EQ(apps_.panel().iconLookups(), 0);
    EXPECT_TRUE(apps_.outline().getDataPtr() == built);

    // Changed while the pane was closed: only the new application's icon.
    apps_.close();
    apps_.makeProgram("/usr/bin/curl");
    apps_.addFromElsewhere(makeAppRule("/usr/bin/curl", APP_ALLOW), false);
    apps_.open();
    EXPECT_EQ(apps_.outline().rowCount(), 3);
    // Only curl is new, so three rows but a single lookup.
    EXPECT_EQ(apps_.panel().iconLookups(), 1);

    // A corrupt cache is ignored and the outline built from the daemon.
    apps_.close();
    // A plist claiming a huge length must be rejected and not trusted; the rebuild then looks up
    // all three icons.
    std::ofstream(cache, std::ios::trunc) << "<?xml version=\"1.0\"?><plist><dict><key>length</key>"
                                             "<integer>99999999999</integer></dict></plist>";
    apps_.open();
    EXPECT_EQ(apps_.outline().rowCount(), 3);
    EXPECT_EQ(apps_.panel().iconLookups(), 3);
}

TEST_F(AppsPanelTest, TheLogDetailsOpenAPrefilledAddSheet) {
    const std::string ftp = apps_.makeProgram("/usr/bin/ftp");
    apps_.open();
    // Another tab is shown first so the test proves the request switches to tab 2.
    apps_.tabs()->setCurrentIndex(0);
    app_rule_entry record = makeAppRule("/usr/bin/ftp", APP_DENY, uid_, 0x0A010203, 32);
    emit apps_.pane().pane().appRuleSheetRequested(record);
    ASSERT_TRUE(serveUntil([&] { return apps_.sheet().isVisible(); }));
    EXPECT_EQ(apps_.tabs()->currentIndex(), 2);
    const auto& sheet = apps_.sheetUi();
    EXPECT_EQ(sheet.advancedAppSheetMainBox->title(), "Add Rule");
    // The app field shows the program's name, and the path field its real path in the root.
    EXPECT_EQ(sheet.advancedAppSheetAppField->text(), "ftp");
    EXPECT_EQ(sheet.advancedAppSheetPathField->text(), QString::fromStdString(ftp));
    EXPECT_EQ(sheet.advancedAppSheetUserButton->currentText(), "tester");
    EXPECT_TRUE(sheet.advancedAppSheetUserButton->isEnabled());
    EXPECT_FALSE(sheet.advancedAppSheetAllUserBox->isChecked());
    EXPECT_EQ(sheet.advancedAppSheetIPField->text(), "10.1.2.3");
    EXPECT_FALSE(sheet.advancedAppSheetAlertBox->isChecked());
    EXPECT_FALSE(sheet.advancedAppSheetLogBox->isChecked());
    EXPECT_TRUE(sheet.advancedAppSheetMainAddButton->isEnabled());
    EXPECT_EQ(sheet.advancedAppSheetMainAddButton->text(), "Add");
    // Browse is disabled because the record fixes the program.
    EXPECT_FALSE(sheet.advancedAppSheetBrowseButton->isEnabled());
    EXPECT_EQ(sheet.advancedAppSheetActionButton->currentIndex(), 1);
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    // Exactly APP_DENY, with no APP_ALL_USERS, since the record names a user.
    auto added = apps_.driverRule("/usr/bin/ftp", APP_DENY);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->uid, uid_);
}

// A rule for a user id without an account (a deleted user's, or one from a
// log record) keeps that id: the pop-up offers it as it is.
TEST_F(AppsPanelTest, AUserIdWithoutAnAccountIsKeptNotTakenForTheFirstAccount) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.open();
    // Tests expect this id to have no account in the test system.
    const int32_t gone = 4242;
    emit apps_.pane().pane().appRuleSheetRequested(
        makeAppRule("/usr/bin/ftp", APP_DENY, gone, 0x0A010203, 32));
    ASSERT_TRUE(serveUntil([&] { return apps_.sheet().isVisible(); }));
    const auto& sheet = apps_.sheetUi();
    // An id without an account is offered in the pop-up as "uid <n> (no account)".
    EXPECT_EQ(sheet.advancedAppSheetUserButton->currentText(), "uid 4242 (no account)");
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    auto added = apps_.driverRule("/usr/bin/ftp", APP_DENY);
    ASSERT_TRUE(added);
    // The saved rule keeps that id, not the first listed account's.
    EXPECT_EQ(added->uid, gone);
}

// Text set through the accessibility interface (as voice control does)
// counts as much as typed text.
TEST_F(AppsPanelTest, APathSetThroughAccessibilityEnablesAdd) {
    const std::string ftp = apps_.makeProgram("/usr/bin/ftp");
    apps_.open();
    QTest::mouseClick(apps_.ui().advancedApplicationsAddButton, Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return apps_.sheet().isVisible(); }));
    const auto& sheet = apps_.sheetUi();
    ASSERT_FALSE(sheet.advancedAppSheetMainAddButton->isEnabled());
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(sheet.advancedAppSheetPathField);
    ASSERT_NE(field, nullptr);
    // Setting the Value through the accessibility interface must reach the same enable logic as
    // typing, both when filling the field and when clearing it.
    field->setText(QAccessible::Value, QString::fromStdString(ftp));
    EXPECT_TRUE(sheet.advancedAppSheetMainAddButton->isEnabled());
    field->setText(QAccessible::Value, QString());
    EXPECT_FALSE(sheet.advancedAppSheetMainAddButton->isEnabled());
}

TEST_F(AppsPanelTest, LookupPutsTheHostsAddressInTheSheet) {
    apps_.makeProgram("/usr/bin/ftp");
    apps_.open();
    emit apps_.pane().pane().appRuleSheetRequested(
        makeAppRule("/usr/bin/ftp", APP_DENY, uid_, 0x0A010203, 32));
    ASSERT_TRUE(serveUntil([&] { return apps_.sheet().isVisible(); }));
    BRSLookupHostWindow& lookup = apps_.sheet().lookupWindow();
    // The resolver is replaced, so no real name lookup happens; only "files.example" resolves.
    lookup.setResolver([](const QString& name) -> std::optional<QString> {
        if (name == "files.example") return QStringLiteral("192.0.2.7");
        return std::nullopt;
    });
    QTest::mouseClick(apps_.sheetUi().advancedAppSheetLookupButton, Qt::LeftButton);
    ASSERT_TRUE(lookup.isVisible());
    QTest::keyClicks(lookup.findChild<QLineEdit*>("lookupHostNameField"), "files.example");
    QTest::mouseClick(lookup.findChild<QPushButton*>("lookupHostLookupButton"), Qt::LeftButton);
    // A successful lookup closes its window, fills the IP field and leaves Add enabled.
    EXPECT_FALSE(lookup.isVisible());
    EXPECT_EQ(apps_.sheetUi().advancedAppSheetIPField->text(), "192.0.2.7");
    EXPECT_TRUE(apps_.sheetUi().advancedAppSheetMainAddButton->isEnabled());
    // Closing the sheet closes a look-up still open.
    QTest::mouseClick(apps_.sheetUi().advancedAppSheetLookupButton, Qt::LeftButton);
    // Finishing the sheet without saving must also close the lookup window opened just before.
    apps_.sheet().finish(false);
    EXPECT_FALSE(lookup.isVisible());
}

TEST_F(AppsPanelTest, BrowseTakesOnlyApplicationsAndDoubleClickAddsToAnApplication) {
    const std::string mail = apps_.makeProgram("/Applications/Mail.app/Contents/MacOS/Mail");
    apps_.makeProgram("/usr/bin/readme.txt", "text");
    apps_.addFromElsewhere(makeAppRule("/Applications/Mail.app/Contents/MacOS/Mail", APP_ALLOW),
                           false);
    apps_.open();
    QTest::mouseClick(apps_.ui().advancedApplicationsAddButton, Qt::LeftButton);
    const auto& sheet = apps_.sheetUi();
    // In the chooser: a text file beeps and stays; the bundle is taken.
    bool refused = false;
    // Clicking Browse blocks in the chooser's modal loop. This zero-delay timer runs inside that
    // loop, waits for the chooser to become the active modal widget, then drives it.
    QTimer::singleShot(0, [&] {
        serveUntil([] {
            return qobject_cast<BRSAppChooser*>(QApplication::activeModalWidget()) != nullptr;
        });
        auto* chooser = qobject_cast<BRSAppChooser*>(QApplication::activeModalWidget());
        if (chooser == nullptr) return;
        chooser->selectFile(QString::fromStdString(apps_.root().real("/usr/bin/readme.txt")));
        chooser->accept();
        // Accepting a text file must leave the chooser open; that is the refusal.
        refused = chooser->isVisible();
        // The bundle is chosen next and closes the chooser, which lets the Browse click return.
        chooser->selectFile(QString::fromStdString(apps_.root().real("/Applications/Mail.app")));
        chooser->accept();
    });
    QTest::mouseClick(sheet.advancedAppSheetBrowseButton, Qt::LeftButton);
    EXPECT_TRUE(refused);
    // The chosen bundle resolves to its inner program, named "Mail".
    EXPECT_EQ(sheet.advancedAppSheetPathField->text(), QString::fromStdString(mail));
    EXPECT_EQ(sheet.advancedAppSheetAppField->text(), "Mail");
    EXPECT_TRUE(sheet.advancedAppSheetMainAddButton->isEnabled());
    QTest::mouseClick(sheet.advancedAppSheetCloseButton, Qt::LeftButton);
    EXPECT_FALSE(apps_.sheet().isVisible());

    // A double-click on an application: a new rule for its program.
    const QModelIndex app = apps_.applicationRow("Mail");
    ASSERT_TRUE(app.isValid());
    // The signal is emitted directly on the application row, as a double-click would.
    emit apps_.ui().advancedApplicationsOutlineView->doubleClicked(app);
    ASSERT_TRUE(apps_.sheet().isVisible());
    EXPECT_EQ(sheet.advancedAppSheetMainBox->title(), "Add Rule");
    EXPECT_EQ(sheet.advancedAppSheetPathField->text(), QString::fromStdString(mail));
    // A double-click fixes the program, so Browse is disabled.
    EXPECT_FALSE(sheet.advancedAppSheetBrowseButton->isEnabled());
    sheet.advancedAppSheetActionButton->setCurrentIndex(1);
    // The click must leave all users checked, because the deny rule is then expected to carry
    // APP_ALL_USERS.
    sheet.advancedAppSheetAllUserBox->click();
    QTest::mouseClick(sheet.advancedAppSheetMainAddButton, Qt::LeftButton);
    EXPECT_TRUE(
        apps_.driverRule("/Applications/Mail.app/Contents/MacOS/Mail", APP_DENY | APP_ALL_USERS));
}

TEST_F(AppsPanelTest, TheDefaultActionForApplicationsOrdersTheRules) {
    apps_.makeProgram("/usr/bin/ftp");
    // Three rules for all users on one program, added in the order deny, allow, deny with log.
    for (int32_t flags : {APP_DENY, APP_ALLOW, APP_DENY | APP_LOG}) {
        apps_.addFromElsewhere(makeAppRule("/usr/bin/ftp", flags), false);
    }
    // The policy is set before open() so the first build uses it.
    apps_.pane().daemonLink()->call(QStringLiteral("setAppPolicy"), POLICY_ALLOW);
    apps_.open();
    // One letter per child row, in order: A for an allow flag, D otherwise.
    auto actions = [&] {
        std::string out;
        const QModelIndex app = apps_.applicationRow("ftp");
        for (int row = 0; row < apps_.outline().rowCount(app); ++row) {
            const int flags =
                apps_.outline().index(row, 0, app).data(HVOutlineSource::FlagsRole).toInt();
            out += (flags & APP_ALLOW) ? 'A' : 'D';
        }
        return out;
    };
    // With the allow policy, the allow rule comes first and then both deny rules.
    EXPECT_EQ(actions(), "ADD");
    // The policies panel changes the default, then asks for a refresh.
    apps_.pane().daemonLink()->call(QStringLiteral("setAppPolicy"), POLICY_DENY);
    // The refresh request makes the pane read the new policy again, so the deny rules move ahead:
    // "DDA".
    emit apps_.pane().pane().refreshAppTableRequested();
    EXPECT_EQ(actions(), "DDA");
}

TEST_F(AppsPanelTest, EveryControlHasAnAccessibleName) {
    apps_.open();
    for (QWidget* root :
         {static_cast<QWidget*>(&apps_.panel()), static_cast<QWidget*>(&apps_.sheet())}) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Buttons, line edits, combo boxes, item views and group boxes count as controls.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) || qobject_cast<QGroupBox*>(w);
            // Controls hidden within their root are skipped; isVisibleTo judges visibility as if
            // the root were shown.
            if (!control || !w->isVisibleTo(root)) continue;
            EXPECT_FALSE(w->accessibleName().isEmpty())
                << w->objectName().toStdString() << " " << w->metaObject()->className();
        }
    }
    // Each context menu item needs non-empty text.
    for (QAction* item : apps_.panel().contextMenu().actions())
        EXPECT_FALSE(item->text().isEmpty());
}

}  // namespace
}  // namespace brs::test
