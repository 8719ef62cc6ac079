// The authorization add-on: a Qt plug-in whose one entry makes the lock
// control. The pane loads it from its resources on systems later than 10.2.
#pragma once

#include <QtCore/QObject>

#include "hvauthorizationview.h"

class BRSPantherAdditions : public QObject, public BRSPantherAdditionsInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BRSPantherAdditionsInterface_iid)
    Q_INTERFACES(BRSPantherAdditionsInterface)
public:
    HVAuthorizationView* addAuthViewInView(QWidget* view, HVAuthorizationViewDelegate* controller,
                                           const char* rightString) override;
};
