/*
 * Checks for a newer release. The update button or the controller's update request starts a worker
 * thread that runs brsFetchUpdateResult, which fetches the description over HTTP(S) within a size
 * and time bound and reads its "version" through brsUpdateResultFromDescription. The worker posts
 * its one-byte result to the controller's updateAvailable as a queued call, so the result arrives
 * on the main thread. The check's updateAvailable slot, connected to the controller's
 * updateAvailableReceived, updates the status field, the saved check date, the alerts and the "Get
 * It" button, then joins and deletes the thread. A non-null thread_ marks a running check and
 * refuses a second one.
 */
#include "brsupdatecheck.h"

#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <string>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "brsprefsviews.h"
#include "hvalertpanel.h"
#include "localizablemark.h"
#include "plistfile.h"
#include "syslogger.h"
#include "ui_brsadvancedview.h"

namespace {

// The object name by which addGetItButton finds a button it already added, so a later check does
// not add another.
constexpr const char* kGetItButtonName = "advancedAboutUpdateGetItButton";

// A whole decimal integer (an optional sign, digits, nothing else).
std::optional<int64_t> integerOfText(const std::string& text) {
    bool ok = false;
    // toLongLong sets ok to false for any other character or for a value outside 64 bits, which
    // separates a real "0" from junk; trimming first lets white space around the number pass, so "
    // 2321\n" gives 2321.
    const qlonglong value = QString::fromStdString(text).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

void logFailure(const QUrl& address, const QString& reason) {
    brs::logMessage("BRSPrefs: update check of %s failed: %s",
                    qPrintable(address.toDisplayString()), qPrintable(reason));
}

}  // namespace

BRSUpdateResult brsUpdateResultFromDescription(const QByteArray& description, int64_t buildNumber) {
    // Size is checked before any parsing. An empty answer fails here, and so does one longer than
    // the limit; brsFetchUpdateResult reads one byte past the limit so that a long body lands in
    // this case.
    if (description.isEmpty() || description.size() > kBRSUpdateDescriptionLimit) {
        return kBRSUpdateCheckFailed;
    }
    plist_t node = nullptr;
    // node starts null and the parser's return value is not looked at, so the root check on the
    // next line decides whether parsing worked.
    plist_from_memory(description.constData(), static_cast<uint32_t>(description.size()), &node);
    brs::plistfile::NodePtr root(node);
    if (root == nullptr || plist_get_node_type(node) != PLIST_DICT) return kBRSUpdateCheckFailed;
    std::optional<int64_t> version;
    // "version" may be an integer node or a string node. With the default build number 2320, a
    // version of 2321 gives available and 2320 gives up to date.
    if (plist_t item = brs::plistfile::itemOfType(node, "version", PLIST_UINT)) {
        uint64_t value = 0;
        plist_get_uint_val(item, &value);
        version = static_cast<int64_t>(value);
    } else if (plist_t text = brs::plistfile::itemOfType(node, "version", PLIST_STRING)) {
        // A string node whose text cannot be read becomes an empty string, which integerOfText
        // rejects, so the check fails.
        version = integerOfText(brs::plistfile::stringOfNode(text).value_or(std::string()));
    }
    if (!version) return kBRSUpdateCheckFailed;
    return *version > buildNumber ? kBRSUpdateAvailable : kBRSUpToDate;
}

BRSUpdateResult brsFetchUpdateResult(const QUrl& address, std::chrono::milliseconds timeout) {
    const QString scheme = address.scheme();
    // Any other scheme, such as file or ftp, is logged and fails without touching the network.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        logFailure(address, QStringLiteral("not an http or https address"));
        return kBRSUpdateCheckFailed;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // The transfer time-out fires only when no bytes arrive for that long; the deadline timer
    // below bounds the whole exchange.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = manager.get(request);
    bool tooLarge = false;
    QEventLoop loop;
    // A server that announces or sends more than a description may hold is
    // cut off at once instead of being read to the end.
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
            // total is -1 while the size is unknown, so only an announced size can stop the
            // transfer before the bytes arrive.
            if (received > kBRSUpdateDescriptionLimit || total > kBRSUpdateDescriptionLimit) {
                tooLarge = true;
                // Aborting makes the reply finish, which quits the loop. tooLarge keeps this apart
                // from other errors in the log.
                reply->abort();
            }
        });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The whole exchange has one deadline, also against a server that
    // trickles bytes and so keeps the transfer time-out from firing.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    // The loop is entered only while something is left to wait for. The destructor's QThread::quit
    // also leaves this exec with the reply unfinished, and that case is handled as no answer in
    // time.
    if (!reply->isFinished()) loop.exec();

    BRSUpdateResult result = kBRSUpdateCheckFailed;
    // Still unfinished means the deadline fired or the thread was told to quit.
    if (!reply->isFinished()) {
        reply->abort();
        logFailure(address, QStringLiteral("no answer in time"));
    } else if (tooLarge) {
        logFailure(address, QStringLiteral("the answer is too large"));
    } else if (reply->error() != QNetworkReply::NoError) {
        logFailure(address, reply->errorString());
    } else {
        // Reading at most one byte past the limit is enough for the size check to reject a long
        // body.
        const QByteArray body = reply->read(kBRSUpdateDescriptionLimit + 1);
        result = brsUpdateResultFromDescription(body);
        if (result == kBRSUpdateCheckFailed) {
            logFailure(address, QStringLiteral("the answer is not an update description"));
        }
    }
    // The reply is deleted before the manager, which goes when this function returns.
    delete reply;
    return result;
}

BRSUpdateCheck::BRSUpdateCheck(BRSPrefsController& controller, QString address,
                               QString downloadPage, std::chrono::milliseconds timeout)
    : QObject(&controller),
      controller_(controller),
      address_(std::move(address)),
      downloadPage_(std::move(downloadPage)),
      timeout_(timeout) {
    const auto& ui = controller_.window().advancedView()->ui();
    // Without both addresses the whole update box is hidden, and the actions return at once.
    ui.advancedAboutUpdateBox->setVisible(isOffered());
    connect(ui.advancedAboutUpdateButton, &QAbstractButton::clicked, this,
            &BRSUpdateCheck::advancedAboutUpdateAction);
    connect(ui.advancedAboutUpdateCheckBox, &QAbstractButton::clicked, this,
            &BRSUpdateCheck::advancedAboutUpdateBoxAction);
    connect(&controller_, &BRSPrefsController::updateCheckRequested, this,
            &BRSUpdateCheck::advancedAboutUpdateAction);
    connect(&controller_, &BRSPrefsController::updateAvailableReceived, this,
            &BRSUpdateCheck::updateAvailable);
}

BRSUpdateCheck::~BRSUpdateCheck() {
    if (thread_ == nullptr) return;
    thread_->quit();  // leaves the worker's event loop: the check ends as failed
    thread_->wait();
    delete thread_;
}

void BRSUpdateCheck::advancedAboutUpdateAction() {
    // One check at a time; the button stays disabled while one runs.
    if (!isOffered() || thread_ != nullptr) return;
    const auto& ui = controller_.window().advancedView()->ui();
    // The bar is a child of the update box, so it goes with the box. tempProgressBar_ becomes null
    // if the bar is deleted some other way, and deleting a null pointer later does nothing.
    auto* spinner = new QProgressBar(ui.advancedAboutUpdateBox);
    spinner->setObjectName(QStringLiteral("advancedAboutUpdateProgress"));
    spinner->setAccessibleName(BRSLocalized("Checking for updates"));
    spinner->setRange(0, 0);  // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    ui.advancedAboutUpdateStatusLayout->insertWidget(0, spinner);
    tempProgressBar_ = spinner;
    ui.advancedAboutUpdateButton->setEnabled(false);
    ui.advancedAboutUpdateStatusField->setText(BRSLocalized("Looking…"));
    // Paints the "Looking…" state at once instead of waiting for the next event loop pass.
    ui.advancedAboutUpdateBox->repaint();

    // Only copies and the controller pointer go into the worker. It touches no member and no
    // widget, and it reaches the controller only through a queued call that runs on the main
    // thread.
    const QUrl address(address_);
    const std::chrono::milliseconds timeout = timeout_;
    BRSPrefsController* controller = &controller_;
    thread_ = QThread::create([address, timeout, controller] {
        const BRSUpdateResult result = brsFetchUpdateResult(address, timeout);
        QMetaObject::invokeMethod(controller, "updateAvailable", Qt::QueuedConnection,
                                  Q_ARG(uchar, result));
    });
    thread_->setObjectName(QStringLiteral("BRSPrefs update check"));
    thread_->start();
}

void BRSUpdateCheck::updateAvailable(uchar result) {
    if (thread_ == nullptr) return;  // no check asked for this result
    const auto& ui = controller_.window().advancedView()->ui();
    // Only an answered check, whether up to date or available, stamps and saves the check date; a
    // failure keeps the last date shown.
    if (result != kBRSUpdateCheckFailed) {
        controller_.setUpdateCheckDate(QDateTime::currentSecsSinceEpoch());
        controller_.showUpdateCheckDate();
        controller_.savePreferences();
    }
    if (result == kBRSUpdateAvailable) {
        // A return of 1 opens the download page at once. Either way the "Get It" button stays for
        // later.
        if (throwUpdateAlert(controller_.infoImage, controller_.mainwin()) == 1) gotoUpdatePage();
        addGetItButton();
        ui.advancedAboutUpdateStatusField->setText(BRSLocalized("Update available."));
    } else if (result == kBRSUpToDate) {
        ui.advancedAboutUpdateStatusField->setText(BRSLocalized("Up to date."));
    } else {
        ui.advancedAboutUpdateStatusField->setText(BRSLocalized("Check failed."));
        throwUpdateFailAlert(controller_.infoImage, controller_.mainwin());
    }
    // The bar is deleted through the guarded pointer, so a bar already gone gives a null and
    // nothing happens.
    delete tempProgressBar_.data();
    ui.advancedAboutUpdateButton->setEnabled(true);
    if (thread_ != nullptr) {
        thread_->wait();  // it has sent its result and is ending
        delete thread_;
        thread_ = nullptr;
    }
}

void BRSUpdateCheck::addGetItButton() {
    const auto& ui = controller_.window().advancedView()->ui();
    // One download button, however many checks found the update.
    if (ui.advancedAboutUpdateBox->findChild<QPushButton*>(QLatin1String(kGetItButtonName))) return;
    auto* button = new QPushButton(BRSLocalized("Get It"), ui.advancedAboutUpdateBox);
    button->setObjectName(QLatin1String(kGetItButtonName));
    QFont font = button->font();
    font.setPointSize(11);
    button->setFont(font);
    connect(button, &QAbstractButton::clicked, this, &BRSUpdateCheck::getUpdate);
    ui.advancedAboutUpdateStatusLayout->addWidget(button);
}

void BRSUpdateCheck::getUpdate() { gotoUpdatePage(); }

void BRSUpdateCheck::gotoUpdatePage() {
    // When the page cannot be opened there is only a beep and a log line, with no alert.
    if (!QDesktopServices::openUrl(QUrl(downloadPage_))) {
        QApplication::beep();
        brs::logMessage("BRSPrefs: could not open %s", qPrintable(downloadPage_));
    }
}

void BRSUpdateCheck::advancedAboutUpdateBoxAction() { controller_.savePreferences(); }

int throwUpdateAlert(const QPixmap& image, QWidget* parent) {
    // An alert with two buttons; its return value goes back to updateAvailable, which compares it
    // with 1.
    return hvRunAlertPanel({BRSLocalized("Update available."),
                            BRSLocalized("There is an update for Brisel X currently available."),
                            BRSLocalized("Goto Download"), BRSLocalized("Later"), image, true},
                           parent);
}

int throwUpdateFailAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Could not check for updates."),
        BRS_LOCALIZABLE("Brisel X 2 could not access the server to check for available updates.  "
                        "Please try again at a later time."));
}
