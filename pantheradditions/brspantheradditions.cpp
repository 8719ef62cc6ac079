#include "brspantheradditions.h"

#include "brsauthorizationview.h"

HVAuthorizationView* BRSPantherAdditions::addAuthViewInView(QWidget* view,
                                                            HVAuthorizationViewDelegate* controller,
                                                            const char* rightString) {
    auto* authView = new BRSAuthorizationView(QString::fromUtf8(rightString), controller, view);
    authView->setAutoupdate(false);
    authView->updateStatus();
    authView->setGeometry(0, 0, 350, 33);
    authView->move(0, 0);
    authView->show();
    // The container owns the control; the caller only keeps a guarded
    // pointer to it.
    return authView;
}
