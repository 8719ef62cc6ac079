// The rows of the rule tables: what one rule_entry shows in a table, and
// the keys its row holds. A row keeps the record itself as its 172-byte
// encoding under "realData".
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QPixmap>
#include <optional>
#include <string>

#include "devices/devicelist.h"
#include "hvdatasource.h"
#include "notation/rulenotation.h"
#include "records/records.h"

class BRSPrefsController;

// Every key of a rule row; the first four or five are the table's columns.
const QStringList& ruleRowKeys();
// The column titles of the TCP and UDP tables, and of the ICMP table.
QStringList ruleColumnTitles(bool icmp);

enum class RuleDirection { In = 0, Out = 1 };

// The 64 by 16 action image of a row: the action, alert, log and direction
// images side by side, composed once per combination.
class BRSRuleImages {
public:
    struct Sources {
        QPixmap allow, allowState, deny, ask, alert, log, in, out;
    };
    explicit BRSRuleImages(Sources sources) : sources_(std::move(sources)) {}
    static Sources fromController(const BRSPrefsController& controller);
    QPixmap imageFor(int32_t flags, RuleDirection direction);

private:
    Sources sources_;
    QHash<int, QPixmap> cache_;
};

// What the rows need besides the record.
struct BRSRuleRowContext {
    BRSRuleImages* images = nullptr;
    const brs::DeviceList* devices = nullptr;
    brs::NotationWords words;
    std::string shortTimeFormat;  // strftime
    std::string shortDateFormat;  // strftime
    QString never = QStringLiteral("Never");
};

// "time date" of an expiry in local time; the "Never" word for 0.
QString ruleExpiryText(uint32_t expires, const BRSRuleRowContext& context);
// "time date" of a moment, local time, as the expiry fields show it.
QString ruleDateText(int64_t seconds, const BRSRuleRowContext& context);
// The words the action image stands for ("Allow, alert, log, incoming").
QString ruleActionText(int32_t flags, RuleDirection direction);
// The device a rule is bound to as the user knows it: the description of
// its device, the interface's own name when no device has it, or the
// any-device title.
QString ruleDeviceText(const brs::rule_entry& rule, const BRSRuleRowContext& context);

// The row of one record (createDictFromRuleData).
HVDataSource::Row createDictFromRuleData(const brs::rule_entry& rule, const QByteArray& realData,
                                         RuleDirection direction, const BRSRuleRowContext& context);

// The record a row holds; nullopt for a row without one.
std::optional<brs::rule_entry> ruleOfRow(const HVDataSource& source, int row);
