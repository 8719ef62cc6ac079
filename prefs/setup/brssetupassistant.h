// The setup assistant: a three-page modal window (an introduction, then two
// pages of questions about the services this computer offers) whose answers
// become a mask. On Done the controller side replaces the whole rule set
// and the default policies with the preset for that mask
// (brssetupconfiguration.h). It opens on the controller's
// setupAssistantRequested (the first-run question, the rules panel's setup
// button).
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <cstdint>
#include <memory>

#include "brssetupconfiguration.h"

class BRSPrefsController;
class QDialog;
class QPixmap;
class QWidget;
namespace Ui {
class BRSSetupAssistantWindow;
}

// What the assistant asks of the controller once the user is done.
class BRSSetupAssistantControllerProtocol {
public:
    virtual ~BRSSetupAssistantControllerProtocol() = default;
    virtual void processSetupWithFlags(uint32_t flags) = 0;
};

class BRSSetupAssistant : public QObject {
    Q_OBJECT
public:
    BRSSetupAssistant(BRSSetupAssistantControllerProtocol& controller, QWidget* parent);
    ~BRSSetupAssistant() override;

    QDialog* mainwin() const { return mainwin_; }
    const Ui::BRSSetupAssistantWindow& ui() const { return *ui_; }
    uint32_t flags() const { return flags_; }

public slots:
    // Runs the window modally; on Done hands the answer mask to the
    // controller.
    void startSetup();
    void continueAction();
    void nextAction();
    void doneAction();
    void cancelAction();
    // The introduction, every question on its first answer.
    void setToDefaults();

private:
    void setButton(const QString& title, void (BRSSetupAssistant::*action)());
    void showPage(QWidget* page, QSize size);
    uint32_t answerMask() const;

    BRSSetupAssistantControllerProtocol& controller_;
    QDialog* mainwin_;
    std::unique_ptr<Ui::BRSSetupAssistantWindow> ui_;
    QPoint centerPointBig;
    uint32_t flags_ = 0;
    bool runFlags_ = false;
};

// The controller's side: applies the preset through the daemon, reloads
// the panels from the daemon, empties the main undo stack and, when the
// firewall pop-up is enabled, asks whether the firewall is to filter now.
class BRSPrefsSetup : public QObject, public BRSSetupAssistantControllerProtocol {
    Q_OBJECT
public:
    explicit BRSPrefsSetup(BRSPrefsController& controller);
    ~BRSPrefsSetup() override;
    BRSSetupAssistant* assistant() const { return assistant_.get(); }

    void processSetupWithFlags(uint32_t flags) override;

public slots:
    void advancedSetupAssistantAction();

private:
    BRSPrefsController& controller_;
    std::unique_ptr<BRSSetupAssistant> assistant_;
};

// "Setup finished.": 1 for "Yes" (filter now), 0 for "No, I'll Do It Later".
int throwSetupDoneAlert(const QPixmap& image, QWidget* parent);
// The setup stopped because the daemon refused a step.
int throwSetupNotFinishedAlert(const QPixmap& image, QWidget* parent, bool restored);
