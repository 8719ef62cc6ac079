/*
 * Drives the uninstaller's window through its views. The uninstall button asks polkit for the
 * administrator action, an authorized result starts a worker on workerThread_, and the worker's
 * single finished signal picks the view and text shown. Only one request or run is active at a
 * time. The thread is stopped and waited for before the worker pointer is dropped, and again on
 * destruction.
 */
#include "brsuicontroller.h"

#include <QApplication>

#include "localizable.h"
#include "platform/loginsession.h"

namespace brs::uninstall {

BRSUIContoller::BRSUIContoller(QObject* parent) : QObject(parent) {
    // The outcome crosses threads by a queued connection, which needs the enum registered as a
    // meta type.
    qRegisterMetaType<UninstallOutcome>();
    connect(&authorization_, &HVAuthorization::finished, this,
            &BRSUIContoller::authorizationFinished);
}

BRSUIContoller::~BRSUIContoller() {
    // Destroying a QThread that still runs aborts the program, so the thread is stopped and joined
    // first.
    workerThread_.quit();
    workerThread_.wait();
}

void BRSUIContoller::awakeFromNib() {
    ui_.setupUi(&newWin_);
    newWin_.setWindowTitle(localizedText("Uninstall Brisel X 2"));
    connect(ui_.uninstallButton, &QPushButton::clicked, this, &BRSUIContoller::doUI);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &BRSUIContoller::cancelUI);
    connect(ui_.restartButton, &QPushButton::clicked, this, &BRSUIContoller::rebootSys);
    connect(ui_.laterButton, &QPushButton::clicked, this, &BRSUIContoller::cancelUI);
    showView(ui_.mainwin);
    newWin_.centerAndMakeKey();
}

void BRSUIContoller::showView(QWidget* view) {
    ui_.views->setCurrentWidget(view);
    if (view == ui_.mainwin) ui_.uninstallButton->setFocus();
    if (view == ui_.finishwin) ui_.restartButton->setFocus();
}

void BRSUIContoller::doUI() {
    // A second click while the prompt is open or the removal runs is ignored.
    if (authorization_.isAsking() || workerThread_.isRunning()) return;
    ui_.statusText->clear();
    ui_.statusText->setAccessibleName(QString());
    ui_.uninstallButton->setEnabled(false);
    authorization_.checkThisProcess(kBriselAdminAction);
}

void BRSUIContoller::authorizationFinished(HVAuthorizationResult result) {
    // The button is re-enabled on every result. During a run, the busy check in doUI, not the
    // button, blocks repeats.
    ui_.uninstallButton->setEnabled(true);
    authorized_ = result == HVAuthorizationResult::Authorized;
    if (authorized_) {
        startWorker();
        return;
    }
    // Refused or cancelled: nothing happens; the person may try again.
    if (result == HVAuthorizationResult::Denied) {
        ui_.statusText->setText(
            localizedText("You are not allowed to remove Brisel X 2 from this computer."));
        ui_.statusText->setAccessibleName(ui_.statusText->text());
    }
}

void BRSUIContoller::startWorker() {
    showView(ui_.progesswin);
    worker_ = new BRSUninstallWorker;
    worker_->moveToThread(&workerThread_);
    connect(&workerThread_, &QThread::started, worker_, &BRSUninstallWorker::uninstall);
    // The worker is deleted on its own thread once the thread's loop ends, so threadDone only
    // forgets the pointer.
    connect(&workerThread_, &QThread::finished, worker_, &QObject::deleteLater);
    // The worker reports once, one way, to the main thread.
    connect(worker_, &BRSUninstallWorker::finished, this, &BRSUIContoller::threadDone,
            Qt::QueuedConnection);
    workerThread_.start();
}

void BRSUIContoller::threadDone(UninstallOutcome outcome, const QString& detail) {
    workerThread_.quit();
    workerThread_.wait();
    worker_ = nullptr;
    switch (outcome) {
        // For these outcomes the worker has already composed the full sentence, so detail is shown
        // as it stands.
        case UninstallOutcome::Refused:
        case UninstallOutcome::NotRun:
            // The removal did not run: the main view says so, and what was
            // done before it.
            ui_.statusText->setText(detail);
            ui_.statusText->setAccessibleName(detail);
            showView(ui_.mainwin);
            return;
        case UninstallOutcome::Untrusted:
            ui_.statusText->setText(
                localizedText("The installed maintenance tool could not be used: %1").arg(detail));
            ui_.statusText->setAccessibleName(ui_.statusText->text());
            showView(ui_.mainwin);
            return;
        case UninstallOutcome::RemovedWithErrors:
            ui_.finishText->setText(localizedText(
                "Some parts could not be removed; the system log names them. Restart the "
                "computer to finish the removal."));
            ui_.finishText->setAccessibleName(ui_.finishText->text());
            break;
        // Removed keeps the finish view's text as the form defines it.
        case UninstallOutcome::Removed:
            break;
    }
    showView(ui_.finishwin);
}

void BRSUIContoller::cancelUI() { QApplication::quit(); }

void BRSUIContoller::rebootSys() {
    // Errors are logged by the logind client; the window stays.
    hvRebootMachine();
}

}  // namespace brs::uninstall
