// The uninstaller's controller: one borderless window showing, in turn, the
// main view (uninstall, cancel), the progress view and the finish view
// (restart). The administrator's authorization comes from polkit; the work
// runs on a worker thread; the restart goes through logind.
#pragma once

#include <QObject>
#include <QThread>

#include "hvborderlesswindow.h"
#include "platform/authorization.h"
#include "ui_brsuninstallviews.h"
#include "uninstallworker.h"

namespace brs::uninstall {

class BRSUIContoller : public QObject {
    Q_OBJECT
public:
    explicit BRSUIContoller(QObject* parent = nullptr);
    ~BRSUIContoller() override;

    // Builds the window and shows the main view, centred, in front.
    void awakeFromNib();

    HVBorderlessWindow& newWin() { return newWin_; }
    const Ui::BRSUninstallViews& views() const { return ui_; }
    bool authorized() const { return authorized_; }

public slots:
    void doUI();       // the uninstall button
    void cancelUI();   // the cancel button: quit
    void rebootSys();  // the restart button
    void threadDone(brs::uninstall::UninstallOutcome outcome, const QString& detail);

private slots:
    void authorizationFinished(HVAuthorizationResult result);

private:
    void showView(QWidget* view);
    void startWorker();

    HVBorderlessWindow newWin_;
    Ui::BRSUninstallViews ui_;
    HVAuthorization authorization_;
    bool authorized_ = false;
    QThread workerThread_;
    BRSUninstallWorker* worker_ = nullptr;
};

}  // namespace brs::uninstall
