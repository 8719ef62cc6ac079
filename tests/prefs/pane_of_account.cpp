// The pane of an account other than the test's, for tests that need the
// daemon to see a caller it does not admit (the test starts this program
// under that account with setpriv): the window and controller, offscreen,
// opened as BRSPrefs opens them, alerts answered by clicking. It reports on
// its standard output, one line each:
//   "open <lock>"            once started ("unlocked" or "locked");
//   "alert <title>|<text>"   for every alert answered;
//   "firewall shown <n>"     whenever the firewall pop-up shows another state
//                            (0 on, 1 off; the first line gives the start);
//   "connected <yes|no>"     after the change below.
// With --change-when-revoked it waits, once open, until the daemon no longer
// counts this account as authorized, then turns the firewall off in the
// pop-up as a person would (the pop-up is still enabled: the pane was not
// told). It serves events until it is ended.
//
// usage: pane_of_account --root R [--change-when-revoked]
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <cstdio>
#include <cstring>

#include "brsprefsviews.h"
#include "pane_fixture.h"
#include "ui_brsmainview.h"
#include "users/accounts.h"

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brs::test;
    if (!brs::paths::takeRootArgument(argc, argv)) return 2;
    const bool changeWhenRevoked = argc > 1 && std::strcmp(argv[1], "--change-when-revoked") == 0;
    paneApp();
    // The account has used the pane before: no first-run question.
    BRSPanePreferences done;
    done.firstRun = true;
    writePanePreferences(panePreferencesPath(), done);

    AlertAnswerer alerts;
    BRSPrefsPref window;
    window.resize(700, 600);
    BRSPrefsController pane(window);
    pane.restorePreferences();
    pane.awakeFromNibFromAPI();
    window.show();
    QComboBox* firewall = window.mainView()->ui().mainViewStatusButton;
    int shown = -1;
    std::size_t reported = 0;
    const auto reportChanges = [&] {
        for (; reported < alerts.seen.size(); ++reported) {
            report(QStringLiteral("alert %1|%2").arg(alerts.seen[reported].title,
                                                     alerts.seen[reported].message));
        }
        if (firewall->currentIndex() != shown) {
            shown = firewall->currentIndex();
            report(QStringLiteral("firewall shown %1").arg(shown));
        }
        return false;
    };
    report(pane.isAuthorized() ? QStringLiteral("open unlocked") : QStringLiteral("open locked"));
    reportChanges();

    if (changeWhenRevoked) {
        const QString self = QString::fromStdString(brs::users::currentAccount()->name);
        serveUntil(
            [&] {
                reportChanges();
                return pane.prefsToDaemonConnection().call<uchar>(QStringLiteral("isAuthorizedUser"),
                                                                   self) == uchar{0};
            },
            std::chrono::seconds(60));
        QTest::keyClick(firewall, Qt::Key_Down);  // "Off", the item below "On"
        serveUntil([&] { return reportChanges() || !alerts.seen.empty(); });
        reportChanges();
        report(pane.prefsToDaemonConnection().isConnected() ? QStringLiteral("connected yes")
                                                            : QStringLiteral("connected no"));
    }
    serveUntil(reportChanges, std::chrono::hours(1));
    return 0;
}
