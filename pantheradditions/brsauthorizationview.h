// The add-on's lock control: a lock button and its line of text, 350 by 33.
#pragma once

#include <QtWidgets/QWidget>

#include "hvauthorizationview.h"

class QLabel;
class QToolButton;

// One object is both the widget placed in the pane and the authorization view the pane talks to;
// widget() returns the object itself.
class BRSAuthorizationView : public QWidget, public HVAuthorizationView {
    Q_OBJECT
public:
    BRSAuthorizationView(const QString& right, HVAuthorizationViewDelegate* delegate,
                         QWidget* parent);

    QWidget* widget() override { return this; }
    QString rightString() const override { return right_; }
    void setDelegate(HVAuthorizationViewDelegate* delegate) override { delegate_ = delegate; }
    int flags() const override { return flags_; }
    void setFlags(int flags) override { flags_ = flags; }
    bool autoupdate() const override { return autoupdate_; }
    // Not part of the interface: the flag is only stored and handed back by autoupdate(), and
    // nothing here acts on it.
    void setAutoupdate(bool on) { autoupdate_ = on; }
    bool isAuthorized() const override { return authorized_; }
    void authorize() override;
    void deauthorize() override;
    void updateStatus() override;

private:
    void lockClicked();
    void answered(bool granted);

    QString right_;
    // May be null, and setDelegate may change it; every use checks for null first.
    HVAuthorizationViewDelegate* delegate_;
    QToolButton* button_;
    QLabel* text_;
    int flags_ = 0;
    bool autoupdate_ = true;
    bool authorized_ = false;
    // True from a request to the delegate until its answer arrives; the button stays disabled
    // during that time.
    bool asking_ = false;
};
