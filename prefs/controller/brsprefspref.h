// The pane's window: the host and the pane in one. It holds the main view
// and the views the controller switches into it, and adapts the main view
// to small screens.
#pragma once

#include <QtWidgets/QWidget>
#include <memory>

class QScrollArea;
class BRSMainView;
class BRSAuthWarnView;
class BRSAdvancedView;
class BRSLockButtonView;

namespace Ui {
class BRSPrefsPref;
}

class BRSPrefsPref : public QWidget {
    Q_OBJECT
public:
    // Below this screen width the main view scrolls.
    static constexpr int kSmallScreenWidth = 1024;
    static constexpr int kScrollWidth = 595;
    static constexpr int kScrollHeight = 400;

    explicit BRSPrefsPref(QWidget* parent = nullptr);
    ~BRSPrefsPref() override;

    BRSMainView* mainView() const { return mainView_; }
    BRSAuthWarnView* authWarnView() const { return authWarnView_; }
    BRSAdvancedView* advancedView() const { return advancedView_; }
    BRSLockButtonView* lockButtonView() const { return lockButtonView_; }
    // The scroll view holding the main view on a small screen, else null.
    QScrollArea* scrollView() const { return scrollView_; }

    // The main view has loaded: on a screen narrower than 1024 points it
    // becomes the document of a 595 by 400 scroll view with a vertical
    // scroller, shown from its top.
    void mainViewDidLoad(int screenWidth);

private:
    std::unique_ptr<Ui::BRSPrefsPref> ui_;
    BRSMainView* mainView_;
    BRSAuthWarnView* authWarnView_;
    BRSAdvancedView* advancedView_;
    BRSLockButtonView* lockButtonView_;
    QScrollArea* scrollView_ = nullptr;
};
