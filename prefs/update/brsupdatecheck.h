// The about panel's update check: on request (the update button, or each
// opening of the lock while "check for updates" is on) a worker thread
// fetches the update description from the maker's server, a property-list
// dictionary whose "version" holds the newest release's build number, and
// hands a one-byte result to the controller's updateAvailable on the main
// thread. Only the worker touches the network; only the main thread touches
// widgets. Without an update address the update controls are hidden.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <chrono>
#include <cstdint>

class BRSPrefsController;
class QPixmap;
class QProgressBar;
class QThread;
class QWidget;

// This release's build number.
inline constexpr int64_t kBRSBuildNumber = 2320;
// The largest update description accepted; a longer answer fails the check.
inline constexpr qint64 kBRSUpdateDescriptionLimit = 64 * 1024;

// The results the worker hands to the main thread.
enum BRSUpdateResult : uchar {
    kBRSUpToDate = 0,
    kBRSUpdateAvailable = 1,
    kBRSUpdateCheckFailed = 2,
};

// The result for an update description, read as untrusted bytes: failed
// unless it is a property-list dictionary whose "version" is an integer or
// the text of a decimal integer; available when that number is greater
// than buildNumber.
BRSUpdateResult brsUpdateResultFromDescription(const QByteArray& description,
                                               int64_t buildNumber = kBRSBuildNumber);

// The worker's part: an HTTP(S) GET of address, bounded in size (the
// description limit) and in time (no answer within timeout fails), then the
// result of the description. Only http and https addresses are fetched.
// Runs an event loop of its own on the calling thread; leaving that
// thread's event loops (QThread::quit) ends it as failed.
BRSUpdateResult brsFetchUpdateResult(const QUrl& address, std::chrono::milliseconds timeout);

class BRSUpdateCheck : public QObject {
    Q_OBJECT
public:
    // address: the update description; downloadPage: the maker's download
    // page. Either empty hides the update controls and ignores requests.
    BRSUpdateCheck(BRSPrefsController& controller, QString address, QString downloadPage,
                   std::chrono::milliseconds timeout);
    // A running check is ended (as failed) before the controller goes.
    ~BRSUpdateCheck() override;

    bool isOffered() const { return !address_.isEmpty() && !downloadPage_.isEmpty(); }
    bool isChecking() const { return thread_ != nullptr; }

public slots:
    // Starts a check (the update button; the controller's update request).
    void advancedAboutUpdateAction();
    // The result on the main thread (the controller's updateAvailable).
    void updateAvailable(uchar result);
    // The "Get It" button.
    void getUpdate();
    // The "check for updates" box: the pane's preferences are saved.
    void advancedAboutUpdateBoxAction();

private:
    void gotoUpdatePage();
    void addGetItButton();

    BRSPrefsController& controller_;
    QString address_;
    QString downloadPage_;
    std::chrono::milliseconds timeout_;
    QThread* thread_ = nullptr;
    QPointer<QProgressBar> tempProgressBar_;
};

// The update alerts.
int throwUpdateAlert(const QPixmap& image, QWidget* parent);
int throwUpdateFailAlert(const QPixmap& image, QWidget* parent);
