// The pane's views, each laid out in its own .ui file: the main view (lock,
// firewall pop-up, location, the container of the settings), the notice
// shown while locked, the panels' tab view and the lock button used before
// 10.3. Their widgets are the outlets the controller and the panels find by
// object name.
#pragma once

#include <QtWidgets/QWidget>
#include <memory>

namespace Ui {
class BRSMainView;
class BRSAuthWarnView;
class BRSAdvancedView;
class BRSLockButtonView;
}  // namespace Ui

class BRSMainView : public QWidget {
    Q_OBJECT
public:
    explicit BRSMainView(QWidget* parent = nullptr);
    ~BRSMainView() override;
    const Ui::BRSMainView& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::BRSMainView> ui_;
};

// The content of authWarnWindow: the notice shown while the lock is closed.
class BRSAuthWarnView : public QWidget {
    Q_OBJECT
public:
    explicit BRSAuthWarnView(QWidget* parent = nullptr);
    ~BRSAuthWarnView() override;

private:
    std::unique_ptr<Ui::BRSAuthWarnView> ui_;
};

// The content of advancedViewContentWindow: advancedViewMainTabView, one
// tab per panel.
class BRSAdvancedView : public QWidget {
    Q_OBJECT
public:
    explicit BRSAdvancedView(QWidget* parent = nullptr);
    ~BRSAdvancedView() override;
    const Ui::BRSAdvancedView& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::BRSAdvancedView> ui_;
};

// mainAuthSrcView: the pane's own lock button and its text.
class BRSLockButtonView : public QWidget {
    Q_OBJECT
public:
    explicit BRSLockButtonView(QWidget* parent = nullptr);
    ~BRSLockButtonView() override;
    const Ui::BRSLockButtonView& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::BRSLockButtonView> ui_;
};
