// The alert application of a German user (LANG=de_DE.UTF-8), in this
// process against the real daemon, driver and bus: the ask window the
// daemon's question opens speaks German, to the eye and to a screen reader.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "accessible_texts.h"
#include "alerter_fixture.h"
#include "appwindow.h"
#include "askwindow.h"
#include "controller.h"
#include "expiresheet.h"
#include "floodwindow.h"
#include "language_environment.h"
#include "localizable.h"
#include "noticewindow.h"
#include "offscreen_app.h"
#include "records/codes.h"
#include "ruleexpiredwindow.h"
#include "sample_events.h"
#include "text_fit.h"

namespace brs::test {
namespace {

// Runs the alert application's Controller inside the test process, in German, against the
// fixture's daemon, with the German table taken from the root's alerter bundle.
class GermanAlerterTest : public AlerterSystemTest {
protected:
    // Uses the offscreen application instead of the base fixture's one.
    void makeApplication() override { offscreenApp("alerter_german_tests"); }

    void SetUp() override {
        // German is set before the base SetUp creates the application and starts the daemon.
        language_.german();
        AlerterSystemTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so this check stops the
        // rest of SetUp.
        if (HasFatalFailure()) return;
        const std::string resources =
            root().real(std::string(paths::kAlerterBundle) + "/" + std::string(kBundleResourcesDir));
        fs::create_directories(resources);
        // The German table is copied from the build's resources into the root's alerter bundle
        // before the table is installed from that bundle.
        fs::copy_file(std::string(BRS_ALERTER_RESOURCES_DIR) + "/Localizable_de.qm",
                      resources + "/Localizable_de.qm");
        ASSERT_TRUE(installLocalizableTable(paths::kAlerterBundle));
        controller_ = std::make_unique<alerter::Controller>();
        controller_->launch();
        // SetUp finishes only once the daemon has logged a connection from the launched
        // Controller.
        ASSERT_TRUE(serveUntil([&] { return connections() > 0; }));
    }
    void TearDown() override {
        // shutdown runs before the Controller is destroyed.
        if (controller_) controller_->shutdown();
        controller_.reset();
    }

    LanguageEnvironment language_;
    std::unique_ptr<alerter::Controller> controller_;
};

TEST_F(GermanAlerterTest, TheAskWindowsButtonsAndLabelsAreReadInGerman) {
    auto& ask = controller_->askWindow();
    QStringList texts;
    QString title;
    // A timer owned by the window polls every 20 ms; on the first tick with the window visible it
    // stops itself, records the accessible texts and the title, and clicks Ignore so the window
    // closes.
    auto* watch = new QTimer(&ask);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, &ask, [&, watch] {
        if (!ask.isVisible()) return;
        watch->stop();
        texts = accessibleTexts(&ask);
        title = ask.windowTitle();
        QTest::mouseClick(ask.findChild<QPushButton*>(QStringLiteral("ignoreButton")), Qt::LeftButton);
    });
    watch->start();
    ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22", "comment", "ask"});
    ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    // Done once the texts were recorded and the window has closed again after the click.
    ASSERT_TRUE(serveUntil([&] { return !texts.isEmpty() && !ask.isVisible(); }));

    // The wording the table chose for each English text of the window.
    for (const char* english : {"Allow", "Deny", "Ignore", "Source IP", "Dest. Port", "Protocol",
                                "Source address", "Network device"}) {
        // Each word must have a German translation in the BRSAskWindow context, appear among the
        // read texts, and no longer appear in English.
        const QString german = QCoreApplication::translate("BRSAskWindow", english);
        EXPECT_NE(german, QLatin1String(english)) << english << " has no German text";
        EXPECT_TRUE(texts.contains(german)) << german.toStdString() << " not in "
                                            << texts.join(u'|').toStdString();
        EXPECT_FALSE(texts.contains(QLatin1String(english))) << english << " left in English";
    }
    EXPECT_EQ(title, QCoreApplication::translate("BRSAskWindow", "Connection Request"));
    EXPECT_NE(title, QStringLiteral("Connection Request"));
}

// Each sample carries a program path in addition to what sampleEvent fills.
brisel_message_entry sample(int32_t flags) {
    brisel_message_entry e = sampleEvent(flags);
    e.app_path.set("/usr/bin/curl");
    return e;
}

// Every alert window and sheet, filled as an event fills it and shown at
// the size its layout gives it, shows its German texts whole.
TEST(GermanAlertWindows, EveryLabelAndButtonFitsItsGermanText) {
    offscreenApp("alerter_german_tests");
    LanguageEnvironment language;
    language.german();
    // No daemon here: the table is read straight from the build's resources folder, and the
    // windows are created without launch.
    ASSERT_TRUE(installLocalizableTable(
        std::make_unique<LocalizableTable>(LocalizableTable::Folder{BRS_ALERTER_RESOURCES_DIR})));
    alerter::Controller controller;
    controller.createWindows();
    controller.askWindow().fill(sample(EVT_ASK | EVT_ALERT | EVT_TCP));
    controller.noticeWindow().fill(sample(EVT_ALERT | EVT_DENIED | EVT_TCP));
    controller.appWindow().fill(sample(EVT_APP | EVT_ALLOWED | EVT_OUTBOUND | EVT_TCP));
    controller.floodWindow().fill(sample(EVT_TCP), true);
    controller.ruleExpiredWindow().fill(sample(EVT_ALLOWED | EVT_TCP));
    const std::pair<const char*, QWidget*> windows[] = {
        {"ask", &controller.askWindow()},
        {"expiry sheet", &controller.askWindow().expireSheet()},
        {"notice", &controller.noticeWindow()},
        {"application", &controller.appWindow()},
        {"flood", &controller.floodWindow()},
        {"rule expired", &controller.ruleExpiredWindow()},
    };
    for (const auto& [name, window] : windows) {
        // Each dimension takes the larger of sizeHint and minimumSizeHint.
        window->resize(window->sizeHint().expandedTo(window->minimumSizeHint()));
        window->show();
        // Lets the show and the layout take effect before the texts are measured.
        QCoreApplication::processEvents();
        const QStringList cut = cutOffTexts(window);
        EXPECT_TRUE(cut.isEmpty()) << name << ": " << cut.join(QStringLiteral("; ")).toStdString();
        // Hidden again so that each window is measured on its own.
        window->hide();
    }
}

}  // namespace
}  // namespace brs::test
