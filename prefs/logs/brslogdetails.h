// The detail windows of the log tables: a double-click on a row opens one,
// modally. Each is laid out in its own .ui file; its buttons end the
// session with 0 (close) or 1 (create a rule from the event).
#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QDialog>
#include <memory>

#include "devices/devicelist.h"
#include "records/records.h"

class QTextEdit;

namespace Ui {
class BRSFirewallDetailWindow;
class BRSAppDetailWindow;
}  // namespace Ui

namespace brs {
class HostNameLookup;
}

class BRSFirewallDetailWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSFirewallDetailWindow(QWidget* parent = nullptr);
    ~BRSFirewallDetailWindow() override;
    const Ui::BRSFirewallDetailWindow& ui() const { return *ui_; }

    // Fills the window from the event; the host names are looked up with
    // lookup (the newest look-up wins).
    void fillFromEvent(const brs::packet_log_record& r, const QString& rowText,
                   const brs::DeviceList& devices, const QVariantMap& portInfo,
                   const QVariantMap& icmpTypes, brs::HostNameLookup& lookup);

public slots:
    void advancedFDetailCreateRuleAction();
    void advancedFDetailOKAction();

private:
    std::unique_ptr<Ui::BRSFirewallDetailWindow> ui_;
};

class BRSAppDetailWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSAppDetailWindow(QWidget* parent = nullptr);
    ~BRSAppDetailWindow() override;
    const Ui::BRSAppDetailWindow& ui() const { return *ui_; }

    void fillFromEvent(const brs::app_log_record& r, const QString& rowText, const QString& userName,
                   brs::HostNameLookup& lookup);

public slots:
    void advancedADetailCreateRuleAction();
    void advancedADetailOKAction();

private:
    std::unique_ptr<Ui::BRSAppDetailWindow> ui_;
};

// The system's service name of a port ("ssh" for 22 over "tcp"), from its
// services database; empty when it names none.
QString serviceNameForPort(uint16_t port, const char* protocol);

// The port and ICMP descriptions of an event, written into view: each port
// with its service name, when the system knows one, and its description.
void lookupInfoForPorts(const brs::packet_log_record& r, const QVariantMap& portInfo,
                        const QVariantMap& icmpTypes, QTextEdit* view);

// The new rule a firewall event proposes: allow, the event's addresses,
// protocol, direction and interface; a port from 49152 up becomes the
// range 49152 to 65535; no alert, no log, no comment, no expiry.
brs::rule_entry ruleFromFirewallEvent(const brs::packet_log_record& r);
// The application rule an application event proposes: its program, user
// and remote address, with the action opposite to the event's.
brs::app_rule_entry appRuleFromAppEvent(const brs::app_log_record& r);
