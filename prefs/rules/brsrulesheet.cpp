/*
 * Window-modal rule sheet for adding a rule, editing one, or adding one prefilled from a record.
 * advancedRuleNewAction, openForEdit and openForPrefill each call resetControls, then fill the
 * controls and call begin. The combo-box actions keep the action list, state box, alert, log and
 * direction controls consistent, and controlTextDidChange enables Add. On Add or Save the values
 * are checked and built into a rule_entry. send_ then receives it as a BRSRuleRequest: an Add, or
 * a Replace of globalEditData_. The sheet also owns the expiry sheet that feeds setExpiry, the
 * host look-up window and the service menus of the port fields.
 */
#include "brsrulesheet.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <algorithm>
#include <ctime>

#include "brslookuphostwindow.h"
#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsrulealerts.h"
#include "brsruleexpiresheet.h"
#include "brsrulerows.h"
#include "devices/interfacename.h"
#include "notation/hvrulefieldformatters.h"
#include "notation/rulenotationfields.h"
#include "platform/userlocale.h"
#include "plistfile.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_brsrulesheet.h"

using namespace brs;

namespace {

// Shows a stored value as it is: the field's formatter filters what the
// user types, never what a rule already holds (an ICMP rule's last type
// above 18 must not become 18 because the rule was opened).
void showStored(QLineEdit* field, const QString& text) {
    const QValidator* formatter = field->validator();
    field->setValidator(nullptr);
    field->setText(text);
    field->setValidator(formatter);
}

}  // namespace

// Reads a plist dictionary that maps service names to dictionaries with protocol, port1 and port2
// strings. A missing or non-string item gives empty text. A top level that is not a dictionary is
// logged and gives an empty database.
BRSServiceDatabase brsReadServiceDatabase(const QString& resourcePath) {
    const std::string file =
        (resourcePath + QLatin1Char('/') + QLatin1String(kBRSServiceDatabaseResource))
            .toStdString();
    BRSServiceDatabase services;
    plistfile::NodePtr root = plistfile::readNode(file);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        logMessage("BRSPrefs: could not read the resource %s", file.c_str());
        return services;
    }
    auto text = [](plist_t dict, const char* key) {
        plist_t node = plist_dict_get_item(dict, key);
        std::optional<std::string> value = node ? plistfile::stringOfNode(node) : std::nullopt;
        return QString::fromStdString(value.value_or(std::string()));
    };
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root.get(), &it);
    // Iteration ends when no key is returned. Each key is a copy the caller frees, including keys
    // of skipped entries.
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), it, &key, &value);
        if (key == nullptr) break;
        // Entries that are not dictionaries are skipped.
        if (plist_get_node_type(value) == PLIST_DICT) {
            services[QString::fromUtf8(key)] = {text(value, "protocol"), text(value, "port1"),
                                                text(value, "port2")};
        }
        free(key);
    }
    free(it);
    return services;
}

BRSRuleSheet::BRSRuleSheet(BRSPrefsController& controller, Sender send, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      send_(std::move(send)),
      ui_(std::make_unique<Ui::BRSRuleSheet>()),
      words_(NotationWords::localized()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    // The four port formatters are kept as members so advancedNewRuleProtocolButtonAction can swap
    // the source-port validators between TCP/UDP and ICMP. The destination port fields keep the
    // TCP/UDP formatters.
    portFormatter_ = new HVPortFormatter(this, words_.all);
    portFormatterT_ = new HVPortFormatterT(this);
    portFormatterICMP_ = new HVPortFormatterICMP(this, words_.all);
    portFormatterTICMP_ = new HVPortFormatterTICMP(this);
    ui_->advancedNewRuleSourceIPField->setValidator(new HVIPFormatter(this, words_.any));
    ui_->advancedNewRuleDestIPField->setValidator(new HVIPFormatter(this, words_.any));
    ui_->advancedNewRuleDestPort1Field->setValidator(portFormatter_);
    ui_->advancedNewRuleDestPort2Field->setValidator(portFormatterT_);
    ui_->advancedNewRuleCommentField->setValidator(new HVCommentFormatter(this));

    // Both child windows are created once with this sheet as parent. expiryChosen drives
    // setExpiry, so Set and Never both update the expiry field.
    expireSheet_ = new BRSRuleExpireSheet(this, controller.cautionImage);
    lookupWindow_ = new BRSLookupHostWindow(this);
    connect(expireSheet_, &BRSRuleExpireSheet::expiryChosen, this, &BRSRuleSheet::setExpiry);

    const auto& ui = *ui_;
    connect(ui.advancedNewRuleProtocolButton, &QComboBox::activated, this,
            &BRSRuleSheet::advancedNewRuleProtocolButtonAction);
    connect(ui.advancedNewRuleDirectionButton, &QComboBox::activated, this,
            &BRSRuleSheet::advancedNewRuleDirectionButtonAction);
    connect(ui.advancedNewRuleActionButton, &QComboBox::activated, this,
            &BRSRuleSheet::advancedNewRuleActionButtonAction);
    connect(ui.advancedNewRuleAddButton, &QPushButton::clicked, this,
            &BRSRuleSheet::advancedNewRuleAddAction);
    connect(ui.advancedNewRuleCloseButton, &QPushButton::clicked, this,
            &BRSRuleSheet::advancedNewRuleCloseAction);
    connect(ui.advancedNewRuleChangeExpireButton, &QPushButton::clicked, this,
            &BRSRuleSheet::advancedNewRuleChangeExpireButtonAction);
    // Both look-up buttons share one window; lookupFor decides which field receives the address.
    connect(ui.advancedNewRuleSourceLookupButton, &QPushButton::clicked, this,
            [this] { lookupWindow_->lookupFor(ui_->advancedNewRuleSourceIPField); });
    connect(ui.advancedNewRuleDestLookupButton, &QPushButton::clicked, this,
            [this] { lookupWindow_->lookupFor(ui_->advancedNewRuleDestIPField); });
    // The comment field is not watched, since Add does not depend on it.
    for (QLineEdit* edit : {ui.advancedNewRuleSourceIPField, ui.advancedNewRuleSourcePort1Field,
                            ui.advancedNewRuleSourcePort2Field, ui.advancedNewRuleDestIPField,
                            ui.advancedNewRuleDestPort1Field, ui.advancedNewRuleDestPort2Field}) {
        connect(edit, &QLineEdit::textChanged, this, &BRSRuleSheet::controlTextDidChange);
    }
    // Tab order runs from the second source port to the destination address and then the first
    // destination port.
    setTabOrder(ui.advancedNewRuleSourcePort2Field, ui.advancedNewRuleDestIPField);
    setTabOrder(ui.advancedNewRuleDestIPField, ui.advancedNewRuleDestPort1Field);
}

BRSRuleSheet::~BRSRuleSheet() = default;

// The mode is read from the box title: resetControls sets "New rule" and openForEdit sets "Edit
// rule". openForPrefill keeps "New rule", so it adds.
bool BRSRuleSheet::isAddMode() const {
    return ui_->advancedNewRuleMainBox->title() == BRSLocalized("New rule");
}

void BRSRuleSheet::resetControls() {
    const auto& ui = *ui_;
    globalEditData_.reset();
    // -1 means the device popup holds no "(not present)" item.
    absentDeviceIndex_ = -1;
    populateControlWithValues(ui.advancedNewRuleDeviceButton, controller_.devices());
    ui.advancedNewRuleProtocolButton->setCurrentIndex(kRuleProtocolTCP);
    ui.advancedNewRuleDirectionButton->setCurrentIndex(kRuleDirectionIn);
    ui.advancedNewRuleActionButton->setCurrentIndex(kRuleActionAllow);
    ui.advancedNewRuleDeviceButton->setCurrentIndex(0);
    for (QLineEdit* edit : {ui.advancedNewRuleSourceIPField, ui.advancedNewRuleSourcePort1Field,
                            ui.advancedNewRuleSourcePort2Field, ui.advancedNewRuleDestIPField,
                            ui.advancedNewRuleDestPort1Field, ui.advancedNewRuleDestPort2Field,
                            ui.advancedNewRuleCommentField}) {
        edit->clear();
    }
    ui.advancedNewRuleDirectionButton->setEnabled(true);
    ui.advancedNewRuleAlertBox->setEnabled(true);
    ui.advancedNewRuleAlertBox->setChecked(false);
    ui.advancedNewRuleStateBox->setChecked(false);
    ui.advancedNewRuleLogBox->setChecked(false);
    // Shows the localized Never word and sets expiry_ to 0.
    setExpiry(0);
    // Add starts disabled; the protocol action below runs controlTextDidChange on the now empty
    // fields, which keeps it disabled.
    ui.advancedNewRuleAddButton->setEnabled(false);
    ui.advancedNewRuleMainBox->setTitle(BRSLocalized("New rule"));
    ui.advancedNewRuleAddButton->setText(BRSLocalized("Add"));
    // Applies the TCP layout and validators, rebuilds the action list, and reruns the
    // action-dependent enabling.
    advancedNewRuleProtocolButtonAction();
}

void BRSRuleSheet::begin() {
    ui_->advancedNewRuleSourceIPField->setFocus();
    open();
}

void BRSRuleSheet::advancedRuleNewAction() {
    resetControls();
    begin();
}

void BRSRuleSheet::fillFromRecord(const rule_entry& rule) {
    const auto& ui = *ui_;
    // TCP wins over UDP; a rule with neither is shown as ICMP.
    const int protocol = (rule.flags & RULE_TCP)   ? kRuleProtocolTCP
                         : (rule.flags & RULE_UDP) ? kRuleProtocolUDP
                                                   : kRuleProtocolICMP;
    ui.advancedNewRuleProtocolButton->setCurrentIndex(protocol);
    ui.advancedNewRuleDirectionButton->setCurrentIndex((rule.flags & RULE_IN) ? kRuleDirectionIn
                                                                              : kRuleDirectionOut);
    // The action list depends on the protocol and direction set just above: TCP incoming uses
    // tcpActions, anything else otherActions. The list is rebuilt before the action index is
    // chosen.
    rebuildActions();
    // Ask is checked before deny because createRuleDataForAdvanced stores Ask as ASK|DENY.
    ui.advancedNewRuleActionButton->setCurrentIndex((rule.flags & RULE_ASK)    ? kRuleActionAsk
                                                    : (rule.flags & RULE_DENY) ? kRuleActionDeny
                                                                               : kRuleActionAllow);
    // Installs the protocol's validators and clears ICMP destination ports before any stored value
    // is shown. The rebuild inside keeps the action index set above when it still fits. For an Ask
    // rule this also forces alert on and direction in.
    advancedNewRuleProtocolButtonAction();
    showStored(ui.advancedNewRuleSourceIPField,
               createStringFromIPAndMask(rule.src_mask, rule.src_addr, words_));
    showStored(ui.advancedNewRuleDestIPField,
               createStringFromIPAndMask(rule.dst_mask, rule.dst_addr, words_));
    const PortFieldTexts source = portFieldTextsFromPair(rule.src_port, words_);
    showStored(ui.advancedNewRuleSourcePort1Field, source.first);
    showStored(ui.advancedNewRuleSourcePort2Field, source.second);
    // ICMP rules leave the destination port fields empty.
    if (protocol != kRuleProtocolICMP) {
        const PortFieldTexts dest = portFieldTextsFromPair(rule.dst_port, words_);
        showStored(ui.advancedNewRuleDestPort1Field, dest.first);
        showStored(ui.advancedNewRuleDestPort2Field, dest.second);
    }
    selectDevice(rule);
}

void BRSRuleSheet::selectDevice(const rule_entry& rule) {
    QComboBox* popup = ui_->advancedNewRuleDeviceButton;
    if (!(rule.flags & RULE_IFACE)) {
        // Without the all-devices entry, findText gives -1 and max selects index 0.
        popup->setCurrentIndex(std::max(0, popup->findText(words_.allDevices)));
        return;
    }
    const std::string family = rule.interface_name.str();
    const DeviceList& devices = controller_.devices();
    // The found index is used only if it is in range and its device really has this interface and
    // unit; otherwise the rule falls through to the absent item.
    const int index = findIndexOfDevice(family.c_str(), rule.unit, devices);
    const std::string name = formInterfaceName(family, rule.unit);
    if (index >= 0 && index < static_cast<int>(devices.size()) &&
        interfaceNameMatches(devices[static_cast<std::size_t>(index)].name, family, rule.unit)) {
        popup->setCurrentIndex(index);
        return;
    }
    // The interface is not there now: offer it as it is, so that saving
    // keeps it unless the user picks another device.
    popup->addItem(BRSLocalized("%1 (not present)").arg(QString::fromStdString(name)));
    absentDeviceIndex_ = popup->count() - 1;
    absentInterface_ = rule.interface_name;
    absentUnit_ = rule.unit;
    popup->setCurrentIndex(absentDeviceIndex_);
}

void BRSRuleSheet::openForEdit(const rule_entry& rule) {
    resetControls();
    const auto& ui = *ui_;
    // Set after resetControls, which clears it.
    globalEditData_ = rule;
    ui.advancedNewRuleMainBox->setTitle(BRSLocalized("Edit rule"));
    ui.advancedNewRuleAddButton->setText(BRSLocalized("Save"));
    fillFromRecord(rule);
    // The stored flags are applied after fillFromRecord, whose action handling may have changed
    // these boxes, so the sheet shows what the rule holds.
    ui.advancedNewRuleAlertBox->setChecked(rule.flags & RULE_ALERT);
    ui.advancedNewRuleLogBox->setChecked(rule.flags & RULE_LOG);
    ui.advancedNewRuleStateBox->setChecked(rule.flags & RULE_KEEP_STATE);
    showStored(ui.advancedNewRuleCommentField, commentText(rule.comment));
    setExpiry(rule.expires);
    // Save is enabled at once because a stored rule is complete.
    ui.advancedNewRuleAddButton->setEnabled(true);
    begin();
}

void BRSRuleSheet::openForPrefill(const rule_entry& record) {
    resetControls();
    fillFromRecord(record);
    // A prefilled rule always starts as Allow with alert and log off. Running the action handler
    // re-enables alert, log and direction, and applies the state-box rule for Allow.
    ui_->advancedNewRuleActionButton->setCurrentIndex(kRuleActionAllow);
    advancedNewRuleActionButtonAction();
    ui_->advancedNewRuleAlertBox->setChecked(false);
    ui_->advancedNewRuleLogBox->setChecked(false);
    // Run explicitly so Add reflects the prefilled fields.
    controlTextDidChange();
    begin();
}

void BRSRuleSheet::rebuildActions() {
    const auto& ui = *ui_;
    const int previous = ui.advancedNewRuleActionButton->currentIndex();
    const bool tcpIn = ui.advancedNewRuleProtocolButton->currentIndex() == kRuleProtocolTCP &&
                       ui.advancedNewRuleDirectionButton->currentIndex() == kRuleDirectionIn;
    const QStringList& actions = tcpIn ? controller_.tcpActions() : controller_.otherActions();
    ui.advancedNewRuleActionButton->clear();
    ui.advancedNewRuleActionButton->addItems(actions);
    // The previous index is kept only if it still exists in the new list: with a three-entry list,
    // a previous index of 3 becomes 0.
    const int keep = previous >= 0 && previous < actions.size() ? previous : 0;
    ui.advancedNewRuleActionButton->setCurrentIndex(keep);
}

void BRSRuleSheet::updateStateBox() {
    const auto& ui = *ui_;
    // Keep-state is offered only for Allow incoming; otherwise the box is unchecked and disabled.
    const bool allowIn = ui.advancedNewRuleActionButton->currentIndex() == kRuleActionAllow &&
                         ui.advancedNewRuleDirectionButton->currentIndex() == kRuleDirectionIn;
    if (!allowIn) ui.advancedNewRuleStateBox->setChecked(false);
    ui.advancedNewRuleStateBox->setEnabled(allowIn);
}

void BRSRuleSheet::advancedNewRuleProtocolButtonAction() {
    const auto& ui = *ui_;
    const bool icmp = ui.advancedNewRuleProtocolButton->currentIndex() == kRuleProtocolICMP;
    // ICMP switches the destination to its second view and clears its ports. The source port
    // fields become type fields with the ICMP formatters.
    if (icmp) {
        ui.advancedNewRuleDestMainView->setCurrentWidget(ui.advancedNewRuleDestView2);
        ui.advancedNewRuleDestTextField->hide();
        ui.advancedNewRuleDestPort1Field->clear();
        ui.advancedNewRuleDestPort2Field->clear();
        ui.advancedNewRuleSourceTextField->setText(BRSLocalized("of types"));
        ui.advancedNewRuleSourcePort1Field->setValidator(portFormatterICMP_);
        ui.advancedNewRuleSourcePort2Field->setValidator(portFormatterTICMP_);
    } else {
        ui.advancedNewRuleDestMainView->setCurrentWidget(ui.advancedNewRuleDestView1);
        ui.advancedNewRuleDestTextField->show();
        ui.advancedNewRuleSourceTextField->setText(BRSLocalized("from ports"));
        ui.advancedNewRuleSourcePort1Field->setValidator(portFormatter_);
        ui.advancedNewRuleSourcePort2Field->setValidator(portFormatterT_);
    }
    // The list is rebuilt first, so the action-dependent state and the Add button are computed
    // from the final action.
    rebuildActions();
    advancedNewRuleActionButtonAction();
    controlTextDidChange();
}

void BRSRuleSheet::advancedNewRuleDirectionButtonAction() {
    rebuildActions();
    updateStateBox();
}

void BRSRuleSheet::advancedNewRuleActionButtonAction() {
    const auto& ui = *ui_;
    updateStateBox();
    const bool ask = ui.advancedNewRuleActionButton->currentIndex() == kRuleActionAsk;
    // Ask forces alert on, log off and direction in, and locks all three.
    if (ask) {
        ui.advancedNewRuleAlertBox->setChecked(true);
        ui.advancedNewRuleLogBox->setChecked(false);
        ui.advancedNewRuleDirectionButton->setCurrentIndex(kRuleDirectionIn);
    }
    ui.advancedNewRuleAlertBox->setEnabled(!ask);
    ui.advancedNewRuleLogBox->setEnabled(!ask);
    ui.advancedNewRuleDirectionButton->setEnabled(!ask);
}

void BRSRuleSheet::controlTextDidChange() {
    const auto& ui = *ui_;
    const bool icmp = ui.advancedNewRuleProtocolButton->currentIndex() == kRuleProtocolICMP;
    // Required fields are the source address, the first source port, the destination address and,
    // except for ICMP, the first destination port. The second port fields are optional.
    ui.advancedNewRuleAddButton->setEnabled(
        !ui.advancedNewRuleSourceIPField->text().isEmpty() &&
        !ui.advancedNewRuleSourcePort1Field->text().isEmpty() &&
        !ui.advancedNewRuleDestIPField->text().isEmpty() &&
        (icmp || !ui.advancedNewRuleDestPort1Field->text().isEmpty()));
}

rule_entry BRSRuleSheet::createRuleDataForAdvanced() const {
    const auto& ui = *ui_;
    rule_entry rule;
    createMaskAndIPFromString(rule.src_mask, rule.src_addr, ui.advancedNewRuleSourceIPField->text(),
                              words_);
    createMaskAndIPFromString(rule.dst_mask, rule.dst_addr, ui.advancedNewRuleDestIPField->text(),
                              words_);
    const int action = ui.advancedNewRuleActionButton->currentIndex();
    // Ask is stored as ASK|DENY; any index other than Ask or Deny gives ALLOW.
    rule.flags = action == kRuleActionAsk    ? (RULE_ASK | RULE_DENY)
                 : action == kRuleActionDeny ? RULE_DENY
                                             : RULE_ALLOW;
    const int protocol = ui.advancedNewRuleProtocolButton->currentIndex();
    rule.flags |= protocol == kRuleProtocolTCP   ? RULE_TCP
                  : protocol == kRuleProtocolUDP ? RULE_UDP
                                                 : RULE_ICMP;
    rule.flags |=
        ui.advancedNewRuleDirectionButton->currentIndex() == kRuleDirectionIn ? RULE_IN : RULE_OUT;
    QComboBox* device = ui.advancedNewRuleDeviceButton;
    // Choosing the absent item writes back the stored interface and unit. Any other entry except
    // the all-devices word is parsed from its text against the current devices.
    if (absentDeviceIndex_ >= 0 && device->currentIndex() == absentDeviceIndex_) {
        rule.flags |= RULE_IFACE;
        rule.interface_name = absentInterface_;
        rule.unit = absentUnit_;
    } else if (device->currentText() != words_.allDevices) {
        rule.flags |= RULE_IFACE;
        insertDeviceValuesFromString(rule.interface_name, rule.unit, device->currentText(),
                                     controller_.devices());
    }
    if (ui.advancedNewRuleAlertBox->isChecked()) rule.flags |= RULE_ALERT;
    if (ui.advancedNewRuleLogBox->isChecked()) rule.flags |= RULE_LOG;
    if (ui.advancedNewRuleStateBox->isChecked()) rule.flags |= RULE_KEEP_STATE;
    insertPortValuesFromString(rule.src_port, ui.advancedNewRuleSourcePort1Field->text(),
                               ui.advancedNewRuleSourcePort2Field->text(), words_);
    insertPortValuesFromString(rule.dst_port, ui.advancedNewRuleDestPort1Field->text(),
                               ui.advancedNewRuleDestPort2Field->text(), words_);
    // An expiry of 0 means never.
    rule.expires = expiry_;
    // An empty comment field leaves the rule's comment as constructed.
    if (!ui.advancedNewRuleCommentField->text().isEmpty()) {
        setCommentText(rule.comment, ui.advancedNewRuleCommentField->text());
    }
    return rule;
}

bool BRSRuleSheet::checkAdvancedRuleValues() {
    const auto& ui = *ui_;
    const QPixmap& image = controller_.cautionImage;
    // The source side is checked first; if it fails, the destination is not checked.
    return checkIPField(ui.advancedNewRuleSourceIPField, ui.advancedNewRuleSourcePort1Field,
                        ui.advancedNewRuleSourcePort2Field, image, words_,
                        ui.advancedNewRuleProtocolButton) &&
           checkIPField(ui.advancedNewRuleDestIPField, ui.advancedNewRuleDestPort1Field,
                        ui.advancedNewRuleDestPort2Field, image, words_,
                        ui.advancedNewRuleProtocolButton);
}

void BRSRuleSheet::advancedNewRuleAddAction() {
    if (!checkAdvancedRuleValues()) return;
    // Checked again at save because time may have passed since the expiry was chosen; 0 is exempt.
    if (expiry_ != 0 && expiry_ < static_cast<uint32_t>(std::time(nullptr))) {
        throwExpirePastAlert(controller_.cautionImage, this);
        return;
    }
    const rule_entry rule = createRuleDataForAdvanced();
    BRSRuleRequest request{rule, BRSRuleRequest::Add, {}};
    // Replace carries the old record and the new one, and is used only in edit mode with a stored
    // record.
    if (!isAddMode() && globalEditData_)
        request = {*globalEditData_, BRSRuleRequest::Replace, rule};
    globalEditData_.reset();
    // The sheet closes whatever the daemon answers.
    QDialog::accept();
    send_(request);
}

void BRSRuleSheet::advancedNewRuleCloseAction() {
    globalEditData_.reset();
    QDialog::reject();
}

void BRSRuleSheet::closeAll() {
    // Hides both child windows and, if the sheet is open, closes it as the Close button does,
    // dropping any edit record.
    expireSheet_->hide();
    lookupWindow_->hide();
    if (isVisible()) advancedNewRuleCloseAction();
}

// The result arrives through expiryChosen, which calls setExpiry.
void BRSRuleSheet::advancedNewRuleChangeExpireButtonAction() { expireSheet_->start(); }

void BRSRuleSheet::setExpiry(uint32_t seconds) {
    expiry_ = seconds;
    // A context made only for the expiry text: the time format comes from the controller, the date
    // format from the user's locale, plus the localized Never word.
    BRSRuleRowContext context;
    context.shortTimeFormat = controller_.timeFormats().shortTimeFormat;
    context.shortDateFormat = userLocaleDefaults().shortDateFormat;
    context.never = BRSLocalized("Never");
    ui_->advancedNewRuleExpireField->setText(ruleExpiryText(seconds, context));
}

void BRSRuleSheet::createServiceMenus(const BRSServiceDatabase& services) {
    const auto& ui = *ui_;
    std::vector<QString> names;
    // Names are sorted case-insensitively, so the menu order does not depend on the map's order.
    for (const auto& [name, service] : services) names.push_back(name);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // The old menus are deleted first. The right-click connections made by attach use the menu as
    // context, so they go with it and repeated calls do not stack menus.
    delete sourceMenu_;
    delete destMenu_;
    sourceMenu_ = new QMenu(QStringLiteral("source"), this);
    destMenu_ = new QMenu(QStringLiteral("dest"), this);
    sourceMenu_->setObjectName(QStringLiteral("advancedNewRuleSourceServiceMenu"));
    destMenu_->setObjectName(QStringLiteral("advancedNewRuleDestServiceMenu"));
    for (const QString& name : names) {
        // Each action captures its own copy of the service, so the menus do not depend on the
        // database after this returns.
        const BRSService service = services.at(name);
        sourceMenu_->addAction(
            name, this, [this, service] { serviceMenuAction(QStringLiteral("source"), service); });
        destMenu_->addAction(
            name, this, [this, service] { serviceMenuAction(QStringLiteral("dest"), service); });
    }
    auto attach = [](QLineEdit* edit, QMenu* menu) {
        // A right-click on a port field pops up that side's menu at the click point.
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(edit, &QWidget::customContextMenuRequested, menu,
                         [edit, menu](const QPoint& at) { menu->popup(edit->mapToGlobal(at)); });
    };
    attach(ui.advancedNewRuleSourcePort1Field, sourceMenu_);
    attach(ui.advancedNewRuleSourcePort2Field, sourceMenu_);
    attach(ui.advancedNewRuleDestPort1Field, destMenu_);
    attach(ui.advancedNewRuleDestPort2Field, destMenu_);
}

void BRSRuleSheet::serviceMenuAction(const QString& side, const BRSService& service) {
    const auto& ui = *ui_;
    // The protocol is chosen by matching the service's protocol text against the combo items.
    // Unmatched text keeps the current protocol.
    const int protocol = ui.advancedNewRuleProtocolButton->findText(service.protocol);
    if (protocol >= 0) ui.advancedNewRuleProtocolButton->setCurrentIndex(protocol);
    // Run even when the protocol is unchanged. For ICMP it clears the destination ports, so it
    // must come before the ports are filled in.
    advancedNewRuleProtocolButtonAction();
    const bool source = side == QLatin1String("source");
    (source ? ui.advancedNewRuleSourcePort1Field : ui.advancedNewRuleDestPort1Field)
        ->setText(service.port1);
    (source ? ui.advancedNewRuleSourcePort2Field : ui.advancedNewRuleDestPort2Field)
        ->setText(service.port2);
}
