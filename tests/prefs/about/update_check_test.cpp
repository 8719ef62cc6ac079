// The update check: the update description read as untrusted input, and
// the about panel's check against a small HTTP server on a loopback port,
// through the pane's worker thread and its result on the main thread.
#include <gtest/gtest.h>

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "brsupdatecheck.h"
#include "pane_fixture.h"
#include "prerequisites.h"
#include "update_server.h"

namespace brs::test {

// Catches what the pane opens in the web browser.
class OpenedPages : public QObject {
    Q_OBJECT
public:
    // Registers this object as the handler for http addresses, so a page the pane opens is
    // recorded by open() instead of starting a browser; the destructor removes it.
    OpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~OpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    // Every opened address, in the order opened.
    QStringList pages;
public slots:
    void open(const QUrl& url) { pages << url.toString(); }
};

namespace {

// Versions above 2320 count as newer and 2320 or below as up to date, whether given as an integer
// or as integer text with surrounding spaces. Anything else fails: other value types, a missing
// key, a non-dictionary plist, non-plist bytes, and even a valid description once it exceeds
// kBRSUpdateDescriptionLimit.
TEST(UpdateDescription, ResultForEachKindOfAnswer) {
    struct Case {
        const char* what;
        QByteArray bytes;
        BRSUpdateResult result;
    };
    const Case cases[] = {
        {"this release", updateDescription("<key>version</key><integer>2320</integer>"),
         kBRSUpToDate},
        {"an older one", updateDescription("<key>version</key><integer>2300</integer>"),
         kBRSUpToDate},
        {"a newer one", updateDescription("<key>version</key><integer>2321</integer>"),
         kBRSUpdateAvailable},
        {"integer text", updateDescription("<key>version</key><string> 2400 </string>"),
         kBRSUpdateAvailable},
        {"integer text, this release", updateDescription("<key>version</key><string>2320</string>"),
         kBRSUpToDate},
        {"a negative number", updateDescription("<key>version</key><integer>-1</integer>"),
         kBRSUpToDate},
        {"no version", updateDescription("<key>other</key><integer>9999</integer>"),
         kBRSUpdateCheckFailed},
        {"text that is no number", updateDescription("<key>version</key><string>2321a</string>"),
         kBRSUpdateCheckFailed},
        {"a boolean", updateDescription("<key>version</key><true/>"), kBRSUpdateCheckFailed},
        {"a date", updateDescription("<key>version</key><date>2030-01-01T00:00:00Z</date>"),
         kBRSUpdateCheckFailed},
        {"an array", "<plist version=\"1.0\"><array><integer>2321</integer></array></plist>",
         kBRSUpdateCheckFailed},
        {"a web page", "<html><body>Not found</body></html>", kBRSUpdateCheckFailed},
        {"nothing", QByteArray(), kBRSUpdateCheckFailed},
        {"binary junk", QByteArray("bplist00\xff\xff\xff\xff\x00\x01", 14), kBRSUpdateCheckFailed},
        {"a valid description past the limit",
         updateDescription("<key>version</key><integer>2321</integer>") +
             QByteArray(kBRSUpdateDescriptionLimit, ' '),
         kBRSUpdateCheckFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brsUpdateResultFromDescription(c.bytes), c.result) << c.what;
    }
}

// Addresses with other schemes fail without any fetch; the 5-second timeout does not come into
// play.
TEST(UpdateFetch, OnlyHttpAndHttpsAddressesAreFetched) {
    paneApp();
    EXPECT_EQ(brsFetchUpdateResult(QUrl("file:///etc/passwd"), std::chrono::seconds(5)),
              kBRSUpdateCheckFailed);
    EXPECT_EQ(
        brsFetchUpdateResult(QUrl("ftp://127.0.0.1/update_10.2.plist"), std::chrono::seconds(5)),
        kBRSUpdateCheckFailed);
}

class UpdateCheckTest : public ::testing::Test {
protected:
    // Stores preferences with a past check time, then opens the pane with its update address on
    // the local server. The download address is only caught by OpenedPages and never fetched. The
    // 1500 ms timeout keeps the silent-server case short.
    void openPane(bool checkAtUnlock, QString address = {}) {
        BRSPanePreferences stored;
        stored.firstRun = true;
        stored.checkAtLaunch = checkAtUnlock ? 1 : 0;
        stored.lastUpdateDateNew = kEarlier;
        writePanePreferences(panePreferencesPath(), stored);
        pane_.startDaemon();
        BRSPrefsOptions options;
        options.updateAddress = address.isEmpty() ? server_.url("/update_10.2.plist") : address;
        options.downloadAddress = QStringLiteral("http://127.0.0.1:9/download");
        options.updateTimeout = std::chrono::milliseconds(1500);
        pane_.openPane(options);
    }
    // Lets polkit grant the unlock, clicks the lock button, pumps events until the pane is
    // authorized, and then shows the About tab.
    void unlock() {
        pane_.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
        QTest::mouseClick(pane_.window().findChild<QToolButton*>("pantherAuthViewButton"),
                          Qt::LeftButton);
        ASSERT_TRUE(serveUntil([&] { return pane_.pane().isAuthorized(); }));
        find<QTabWidget>("advancedViewMainTabView")
            ->setCurrentWidget(find<QWidget>("advancedAboutTab"));
    }
    template <typename T>
    T* find(const char* name) {
        return pane_.window().findChild<T*>(QLatin1String(name));
    }
    QString status() { return find<QLabel>("advancedAboutUpdateStatusField")->text(); }
    QString timeText() { return find<QLabel>("advancedAboutUpdateTimeField")->text(); }
    // nullopt when the preferences file cannot be read, so a comparison with kEarlier fails
    // instead of crashing.
    std::optional<int64_t> storedDate() {
        auto stored = readPanePreferences(panePreferencesPath());
        return stored ? stored->lastUpdateDateNew : std::nullopt;
    }
    // Clicks the update button and waits for the result.
    void check() {
        auto* button = find<QPushButton>("advancedAboutUpdateButton");
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isEnabled());  // one check at a time
        EXPECT_EQ(status(), "Looking…");
        EXPECT_NE(find<QWidget>("advancedAboutUpdateProgress"), nullptr);
        ASSERT_TRUE(serveUntil([&] { return button->isEnabled(); }, std::chrono::seconds(40)));
        EXPECT_EQ(find<QWidget>("advancedAboutUpdateProgress"), nullptr);
    }

    // A fixed past time, so a successful check visibly replaces it and a failed one leaves it.
    static constexpr int64_t kEarlier = 1000000000;  // 2001
    PaneSystem pane_;
    UpdateServer server_;
    OpenedPages opened_;
};

// The server serves garbage from the start, so the check started by unlocking fails and is the
// only request. Each later failure must show "Check failed.", give one alert, and keep both the
// shown and the stored check time.
TEST_F(UpdateCheckTest, FailuresLeaveTheLastCheckTimeAndResultsAreShown) {
    server_.serve("this is not a property list");
    openPane(true);
    const QString earlierText = timeText();
    ASSERT_TRUE(earlierText.startsWith("Last update check was at")) << earlierText.toStdString();
    EXPECT_FALSE(find<QGroupBox>("advancedAboutUpdateBox")->isHidden());

    // The box is on: opening the lock starts a check.
    unlock();
    ASSERT_TRUE(serveUntil([&] { return status() == "Check failed."; }, std::chrono::seconds(40)));
    EXPECT_EQ(server_.requests(), 1);

    struct Failure {
        const char* what;
        std::function<void()> arrange;
    };
    const Failure failures[] = {
        {"no version",
         [&] { server_.serve(updateDescription("<key>other</key><integer>1</integer>")); }},
        {"not a property list", [&] { server_.serve("<html>Not here</html>"); }},
        {"an answer past the limit",
         [&] {
             // No Content-Length and four times the limit, so the client must stop by its own size
             // limit while the body is still arriving.
             server_.serve(updateDescription("<key>version</key><integer>2321</integer>") +
                               QByteArray(4 * kBRSUpdateDescriptionLimit, ' '),
                           false);
         }},
        {"a server that never answers", [&] { server_.beSilent(); }},
    };
    for (const Failure& f : failures) {
        pane_.alerts().seen.clear();
        f.arrange();
        check();
        EXPECT_EQ(status(), "Check failed.") << f.what;
        ASSERT_EQ(pane_.alerts().seen.size(), 1u) << f.what;
        EXPECT_EQ(pane_.alerts().seen[0].title, "Could not check for updates.");
        EXPECT_EQ(timeText(), earlierText) << f.what;
        EXPECT_EQ(storedDate(), kEarlier) << f.what;
    }

    // Up to date: the time of this check is shown and kept.
    pane_.alerts().seen.clear();
    server_.serve(updateDescription("<key>version</key><integer>2320</integer>"));
    // Whole seconds taken before the check, so the stored time must be at least this.
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    check();
    EXPECT_EQ(status(), "Up to date.");
    EXPECT_TRUE(pane_.alerts().seen.empty());
    ASSERT_TRUE(storedDate().has_value());
    EXPECT_GE(*storedDate(), before);
    EXPECT_NE(timeText(), earlierText);
    EXPECT_TRUE(timeText().startsWith("Last update check was at"));
    EXPECT_EQ(find<QPushButton>("advancedAboutUpdateGetItButton"), nullptr);
    EXPECT_TRUE(opened_.pages.isEmpty());
}

// With the box off, unlocking sends no request. A newer version shows an alert whose default
// answer opens the download page. A second check with "Later" updates the time again, opens
// nothing, and keeps a single "Get It" button.
TEST_F(UpdateCheckTest, NewerReleaseOffersTheDownloadPage) {
    server_.serve(updateDescription("<key>version</key><integer>2321</integer>"));
    openPane(false);
    unlock();
    EXPECT_EQ(server_.requests(), 0);  // the box is off: no check at unlock

    check();
    EXPECT_EQ(status(), "Update available.");
    ASSERT_EQ(pane_.alerts().seen.size(), 1u);
    EXPECT_EQ(pane_.alerts().seen[0].title, "Update available.");
    EXPECT_EQ(pane_.alerts().seen[0].message,
              "There is an update for Brisel X currently available.");
    // "Goto Download", the default answer, opened the download page.
    EXPECT_EQ(opened_.pages, QStringList{"http://127.0.0.1:9/download"});
    ASSERT_TRUE(storedDate().has_value());
    EXPECT_NE(*storedDate(), kEarlier);

    // A second successful check updates the time again and adds no second
    // download button; "Get It" opens the page.
    pane_.pane().setUpdateCheckDate(kEarlier);
    pane_.alerts().answerDefault = false;  // "Later"
    check();
    EXPECT_NE(storedDate(), kEarlier);
    EXPECT_EQ(opened_.pages.size(), 1);
    const auto buttons =
        pane_.window().findChildren<QPushButton*>("advancedAboutUpdateGetItButton");
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Get It");
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(opened_.pages.size(), 2);

    // The box saves the pane's preferences at once.
    auto* box = find<QCheckBox>("advancedAboutUpdateCheckBox");
    // Clicks 6 pixels in from the left edge, halfway down, rather than at the checkbox's centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    auto stored = readPanePreferences(panePreferencesPath());
    ASSERT_TRUE(stored && stored->checkAtLaunch);
    EXPECT_EQ(*stored->checkAtLaunch, 1);
}

// The certificate is made by openssl in the test's root folder; the test is skipped without it.
// The first check must fail on an unknown certificate and keep the stored time. The second passes
// once that certificate is added as a CA to the default configuration.
TEST_F(UpdateCheckTest, OverHttpsTheServersCertificateIsChecked) {
    auto tls = loopbackTlsConfiguration(pane_.system().root().real("/"));
    if (!tls) BRS_SKIP_WITHOUT_PREREQUISITE("openssl, to make a certificate");
    UpdateServer secure(tls);
    secure.serve(updateDescription("<key>version</key><integer>2321</integer>"));
    openPane(false, secure.url("/update_10.2.plist"));
    unlock();
    // A certificate nobody vouches for: the answer is not read.
    check();
    EXPECT_EQ(status(), "Check failed.");
    EXPECT_EQ(storedDate(), kEarlier);

    const QSslConfiguration usual = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = usual;
    trusting.addCaCertificate(tls->localCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    check();
    // Restores the default configuration right after the check, so later tests do not trust this
    // certificate.
    QSslConfiguration::setDefaultConfiguration(usual);
    EXPECT_EQ(status(), "Update available.");
    // The refused handshake never gets as far as a request, so only the trusted check is counted.
    EXPECT_EQ(secure.requests(), 1);
}

// With no update address the update box is hidden, and a check request starts nothing: no progress
// widget appears and the button stays enabled.
TEST_F(UpdateCheckTest, WithoutAnAddressThereAreNoUpdateControls) {
    pane_.startDaemon();
    BRSPrefsOptions options;
    options.updateAddress.clear();
    options.downloadAddress = QStringLiteral("http://127.0.0.1:9/download");
    pane_.openPane(options);
    EXPECT_TRUE(find<QGroupBox>("advancedAboutUpdateBox")->isHidden());
    emit pane_.pane().updateCheckRequested();
    EXPECT_EQ(find<QWidget>("advancedAboutUpdateProgress"), nullptr);
    EXPECT_TRUE(find<QPushButton>("advancedAboutUpdateButton")->isEnabled());
}

}  // namespace
}  // namespace brs::test

#include "update_check_test.moc"
