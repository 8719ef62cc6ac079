// The lock control of the pane and the add-on that makes it.
//
// The add-on (BRSPantherAdditions, a Qt plug-in in the pane's resources)
// makes the lock control; the pane drives it and is its delegate. The
// add-on links nothing but Qt: the polkit client lives in the pane, which
// the control asks through its delegate, so the process has one copy of
// the shared library's state.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtPlugin>
#include <functional>

class QWidget;
class HVAuthorizationView;

class HVAuthorizationViewDelegate {
public:
    virtual ~HVAuthorizationViewDelegate() = default;
    virtual void authorizationViewDidAuthorize(HVAuthorizationView* view) = 0;
    virtual void authorizationViewDidDeauthorize(HVAuthorizationView* view) = 0;
    // The person clicked the closed lock: ask the authority for the right,
    // allowing interaction, and call answer(true) when it is granted. The
    // answer may come much later (a password prompt); it comes once.
    virtual void authorizationViewRequestsAuthorization(HVAuthorizationView* view,
                                                        const QString& right,
                                                        std::function<void(bool)> answer) = 0;
};

// The lock control. Its state changes only when the pane calls
// authorize(), deauthorize() or updateStatus(), or when the person clicks
// it; each change is reported to the delegate.
class HVAuthorizationView {
public:
    // Authorization flags the pane sets around its own calls.
    static constexpr int kExtendRights = 2;
    static constexpr int kPartialRights = 4;

    virtual ~HVAuthorizationView() = default;
    // The control itself; owned by the widget it was added to.
    virtual QWidget* widget() = 0;
    virtual QString rightString() const = 0;
    // nullptr: the control reports to nobody (its delegate is going away).
    virtual void setDelegate(HVAuthorizationViewDelegate* delegate) = 0;
    virtual int flags() const = 0;
    virtual void setFlags(int flags) = 0;
    virtual bool autoupdate() const = 0;
    virtual bool isAuthorized() const = 0;
    // Opens or closes the lock for the pane (no prompt: the pane has
    // already decided), then tells the delegate.
    virtual void authorize() = 0;
    virtual void deauthorize() = 0;
    // Shows the current state once.
    virtual void updateStatus() = 0;
};

// The add-on's one entry.
class BRSPantherAdditionsInterface {
public:
    virtual ~BRSPantherAdditionsInterface() = default;
    // Makes the lock control for right with controller as its delegate,
    // 350 by 33 at the origin (0, 0) of view, automatic updating off, its
    // status updated once, and adds it to view, which owns it.
    virtual HVAuthorizationView* addAuthViewInView(QWidget* view,
                                                   HVAuthorizationViewDelegate* controller,
                                                   const char* rightString) = 0;
};

#define BRSPantherAdditionsInterface_iid "com.halvorn.BRSPantherAdditionsInterface/1.0"
Q_DECLARE_INTERFACE(BRSPantherAdditionsInterface, BRSPantherAdditionsInterface_iid)

// The plug-in's file in the pane bundle's resource folder.
inline constexpr const char* kBRSPantherAdditionsFile = "BRSPantherAdditions.so";
