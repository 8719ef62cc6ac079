// Where a panel plugs into the pane. A panel is one tab of
// advancedViewMainTabView: a class derived from BRSPrefsPanel with its own
// .ui file. It is made once, right after the controller's shared state,
// with the controller and its tab; it works on the controller's state and
// connects to the controller's signals (refreshTCPTableRequested,
// authorizationChanged, ...). A panel's issue adds one line to the list in
// brsprefspanels.cpp.
#pragma once

#include <QtWidgets/QWidget>
#include <functional>
#include <vector>

class BRSPrefsController;

class BRSPrefsPanel : public QWidget {
    Q_OBJECT
public:
    BRSPrefsPanel(BRSPrefsController& controller, QWidget* tab)
        : QWidget(tab), controller_(controller) {}

protected:
    BRSPrefsController& controller() const { return controller_; }

private:
    BRSPrefsController& controller_;
};

struct BRSPrefsPanelSlot {
    const char* tabName;  // the tab's object name
    std::function<BRSPrefsPanel*(BRSPrefsController&, QWidget* tab)> make;
};

// The pane's panels in tab order.
const std::vector<BRSPrefsPanelSlot>& brsPrefsPanels();
