/*
 * Fills the modal detail windows of the log tables from one decoded event and turns an event into
 * the rule it proposes. The firewall window hands its host line to a HostNameLookup, which shows
 * placeholder text until the names resolve, and writes port descriptions through
 * lookupInfoForPorts, which reads the bundle's port and ICMP dictionaries and the system's
 * services database. The two rule builders copy the event's fields and narrow its addresses to
 * single hosts.
 */
#include "brslogdetails.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>
#include <array>

#include "apps/appicons.h"
#include "apps/apppaths.h"
#include "brsprefsalerts.h"
#include "hvhostlookup.h"
#include "localizablemark.h"
#include "records/codes.h"
#include "ui_brsappdetailwindow.h"
#include "ui_brsfirewalldetailwindow.h"

namespace {

// Ports from here up are the system's ephemeral ports: a rule takes them
// as one range.
constexpr uint16_t kEphemeralPorts = 0xC000;

// Placeholder shown in a field until its look-up answers: the localized word followed by an
// ellipsis character.
QString lookingText() { return BRSLocalized("Looking") + QChar(0x2026); }

// Ports below kEphemeralPorts stay single (second element 0); from it up they widen to the whole
// range, e.g. 80 gives {80, 0} and 50000 gives {49152, 65535}.
brs::port_pair proposedPorts(uint16_t port) {
    return port < kEphemeralPorts ? brs::port_pair{port, 0}
                                  : brs::port_pair{kEphemeralPorts, 0xFFFF};
}

}  // namespace

BRSFirewallDetailWindow::BRSFirewallDetailWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BRSFirewallDetailWindow>()) {
    ui_->setupUi(this);
    // Each button ends the modal session with its own code, which exec() returns to the caller: 1
    // to create a rule, 0 to close.
    connect(ui_->advancedFDetailCreateRuleButton, &QAbstractButton::clicked, this,
            &BRSFirewallDetailWindow::advancedFDetailCreateRuleAction);
    connect(ui_->advancedFDetailOKButton, &QAbstractButton::clicked, this,
            &BRSFirewallDetailWindow::advancedFDetailOKAction);
}

BRSFirewallDetailWindow::~BRSFirewallDetailWindow() = default;

void BRSFirewallDetailWindow::advancedFDetailCreateRuleAction() { done(1); }
void BRSFirewallDetailWindow::advancedFDetailOKAction() { done(0); }

void BRSFirewallDetailWindow::fillFromEvent(const brs::packet_log_record& r, const QString& rowText,
                                        const brs::DeviceList& devices, const QVariantMap& portInfo,
                                        const QVariantMap& icmpTypes, brs::HostNameLookup& lookup) {
    const uint32_t source = r.src_addr, destination = r.dst_addr;
    const QString sourceHeading = BRSLocalized("Source host: \t%1");
    const QString destHeading = BRSLocalized("\nDest. host: \t%1");
    const QString none = BRSLocalized("N/A");
    // The builder copies the addresses and texts ([=]), so it does not depend on this call's
    // locals whenever lookup runs it; an address the resolver cannot name shows as N/A. The
    // destination heading starts with a newline, so the two hosts sit on separate lines.
    lookup.findText(ui_->advancedFDetailHostsField, lookingText(),
                    [=](const brs::HostNameLookup::Resolver& resolve) {
                        auto name = [&](uint32_t address) {
                            auto found = resolve(address);
                            return found ? QString::fromStdString(*found) : none;
                        };
                        return sourceHeading.arg(name(source)) + destHeading.arg(name(destination));
                    });
    ui_->advancedFDetailEventField->setText(rowText);
    const std::string iface = r.interface_name.str();
    // The interface name and unit are matched against the device list to give the device's name.
    ui_->advancedFDetailDeviceField->setText(
        QString::fromStdString(brs::matchDevice(iface.c_str(), static_cast<int>(r.unit), devices)));
    // Cleared first because lookupInfoForPorts appends at the document's end; afterwards the
    // cursor goes back to the start so the top of the text is in view.
    ui_->advancedFDetailPortInfoField->clear();
    lookupInfoForPorts(r, portInfo, icmpTypes, ui_->advancedFDetailPortInfoField);
    ui_->advancedFDetailPortInfoField->moveCursor(QTextCursor::Start);
}

BRSAppDetailWindow::BRSAppDetailWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BRSAppDetailWindow>()) {
    ui_->setupUi(this);
    connect(ui_->advancedADetailCreateRuleButton, &QAbstractButton::clicked, this,
            &BRSAppDetailWindow::advancedADetailCreateRuleAction);
    connect(ui_->advancedADetailOKButton, &QAbstractButton::clicked, this,
            &BRSAppDetailWindow::advancedADetailOKAction);
}

BRSAppDetailWindow::~BRSAppDetailWindow() = default;

void BRSAppDetailWindow::advancedADetailCreateRuleAction() { done(1); }
void BRSAppDetailWindow::advancedADetailOKAction() { done(0); }

void BRSAppDetailWindow::fillFromEvent(const brs::app_log_record& r, const QString& rowText,
                                   const QString& userName, brs::HostNameLookup& lookup) {
    const bool outgoing = (r.flags & brs::EVT_OUTBOUND) != 0;
    // The label follows the event's direction, and the host field's accessible name copies it so
    // assistive tools read the same label.
    ui_->advancedADetailHostNameField->setText(outgoing ? BRSLocalized("Accessed Host:")
                                                        : BRSLocalized("Accessed By Host:"));
    ui_->advancedADetailHostField->setAccessibleName(ui_->advancedADetailHostNameField->text());
    lookup.findHostname(ui_->advancedADetailHostField, r.remote_addr, lookingText(),
                        BRSLocalized("N/A"));
    ui_->advancedADetailEventField->setText(rowText);
    const std::string path = r.app_path.str();
    std::string bundle;
    // For a program inside a bundle the bundle's icon is used, else the file's own; it is smoothed
    // down to 32 pixels.
    const QImage icon = brs::applicationIconAtPath(
        QString::fromStdString(brs::isBundle(path, &bundle) ? bundle : path));
    ui_->advancedADetailAppIcon->setPixmap(
        QPixmap::fromImage(brs::HVGetMoreSmoothedImageOfSize(icon, 32)));
    ui_->advancedADetailAppPath->setText(QString::fromStdString(path));
    // The user shows as name and numeric uid, e.g. root (0).
    ui_->advancedADetailUserField->setText(
        QStringLiteral("%1 (%2)").arg(userName).arg(static_cast<qint64>(r.uid)));
}

// getservbyport_r takes the port in network byte order, hence htons; the entry's strings live in
// buffer. A failed call, no match or a missing name all give an empty string.
QString serviceNameForPort(uint16_t port, const char* protocol) {
    servent entry{};
    servent* found = nullptr;
    std::array<char, 4096> buffer{};
    if (getservbyport_r(static_cast<int>(htons(port)), protocol, &entry, buffer.data(),
                        buffer.size(), &found) != 0 ||
        found == nullptr || found->s_name == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(found->s_name);
}

void lookupInfoForPorts(const brs::packet_log_record& r, const QVariantMap& portInfo,
                        const QVariantMap& icmpTypes, QTextEdit* view) {
    view->setReadOnly(false);
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat body;
    body.setFontPointSize(12);
    body.setFontWeight(QFont::Normal);
    QTextCharFormat heading = body;
    heading.setFontWeight(QFont::Bold);
    heading.setFontUnderline(true);
    // TCP wins when both flags are set; with neither, the event is treated as ICMP and its type is
    // read from dst_port.
    const bool tcp = (r.flags & brs::EVT_TCP) != 0, udp = (r.flags & brs::EVT_UDP) != 0;
    if (tcp || udp) {
        const char* protocol = tcp ? "tcp" : "udp";
        auto describe = [&](uint16_t port, const char* headingText, const char* namedHeadingText) {
            // The key is port/protocol, e.g. 80/tcp; the dictionary is tried with it first, then
            // with the bare number 80.
            const QString key = QStringLiteral("%1/%2").arg(port).arg(QLatin1String(protocol));
            // A description for the protocol's port, else for the port number.
            QString info = portInfo.value(key).toString();
            if (info.isEmpty()) info = portInfo.value(QString::number(port)).toString();
            const QString name = serviceNameForPort(port, protocol);
            // The heading names the service only when the system knows one; a missing description
            // reads (no info).
            cursor.insertText(name.isEmpty() ? BRSLocalized(headingText).arg(key)
                                             : BRSLocalized(namedHeadingText).arg(key, name),
                              heading);
            cursor.insertText(
                info.isEmpty() ? BRSLocalized(" - (no info)") : QStringLiteral(" - ") + info, body);
        };
        describe(r.src_port, BRS_LOCALIZABLE("Source port: %1"),
                 BRS_LOCALIZABLE("Source port: %1 (%2)"));
        describe(r.dst_port, BRS_LOCALIZABLE("\n\nDest. port: %1"),
                 BRS_LOCALIZABLE("\n\nDest. port: %1 (%2)"));
    } else {
        // ICMP names are looked up by the type's decimal number; a type without one reads
        // (unknown).
        const QString name = icmpTypes.value(QString::number(r.dst_port)).toString();
        cursor.insertText(QStringLiteral("ICMP type %1 - %2")
                              .arg(r.dst_port)
                              .arg(name.isEmpty() ? BRSLocalized("(unknown)") : name),
                          heading);
    }
    view->setReadOnly(true);
}

brs::rule_entry ruleFromFirewallEvent(const brs::packet_log_record& r) {
    brs::rule_entry rule;
    // Same precedence as the port text: TCP, then UDP, else ICMP.
    const int32_t protocol = (r.flags & brs::EVT_TCP)   ? brs::RULE_TCP
                             : (r.flags & brs::EVT_UDP) ? brs::RULE_UDP
                                                        : brs::RULE_ICMP;
    // An outgoing packet's event carries the rule's out bit (0x40); the
    // outbound bit of application events is taken the same way.
    const int32_t direction =
        (r.flags & (brs::RULE_OUT | brs::EVT_OUTBOUND)) != 0 ? brs::RULE_OUT : brs::RULE_IN;
    rule.flags = brs::RULE_ALLOW | protocol | direction | brs::RULE_IFACE;
    rule.src_addr = r.src_addr;
    rule.dst_addr = r.dst_addr;
    // Masks of 32 bits narrow both addresses to the event's single hosts.
    rule.src_mask = 32;
    rule.dst_mask = 32;
    rule.src_port = proposedPorts(r.src_port);
    rule.dst_port = proposedPorts(r.dst_port);
    rule.interface_name = r.interface_name;
    // unit is narrowed to the rule's 16-bit field.
    rule.unit = static_cast<uint16_t>(r.unit);
    return rule;
}

brs::app_rule_entry appRuleFromAppEvent(const brs::app_log_record& r) {
    brs::app_rule_entry rule;
    rule.app_path = r.app_path;
    rule.uid = static_cast<int32_t>(r.uid);
    rule.addr = r.remote_addr;
    rule.mask = 32;
    // The proposed action inverts the event's: an allowed event gives a deny rule, any other event
    // an allow rule.
    rule.flags = (r.flags & brs::EVT_ALLOWED) != 0 ? brs::APP_DENY : brs::APP_ALLOW;
    return rule;
}
