/*
 * Turns a rule_entry into a table row for HVDataSource, and back. createDictFromRuleData builds
 * the row: the composed action image, the address and port texts, protocol, device, expiry,
 * comment, the encoded record, the action words and the direction. ruleOfRow decodes realData back
 * into a record, so edits start from the stored record rather than the displayed text.
 * BRSRuleImages caches each composed image by its flag combination.
 */
#include "brsrulerows.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <ctime>
#include <span>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "records/codes.h"

using namespace brs;

const QStringList& ruleRowKeys() {
    // createDictFromRuleData lists its values in this same order.
    static const QStringList keys = {
        QStringLiteral("action"),   QStringLiteral("sourceIP"),   QStringLiteral("sourcePort"),
        QStringLiteral("destIP"),   QStringLiteral("destPort"),   QStringLiteral("protocol"),
        QStringLiteral("device"),   QStringLiteral("expires"),    QStringLiteral("comment"),
        QStringLiteral("realData"), QStringLiteral("actionText"), QStringLiteral("direction")};
    return keys;
}

// The ICMP table has four columns: Types takes the source port's place, and there is no
// destination port.
QStringList ruleColumnTitles(bool icmp) {
    if (icmp) {
        return {BRSLocalized("Action"), BRSLocalized("Source"), BRSLocalized("Types"),
                BRSLocalized("Destination")};
    }
    return {BRSLocalized("Action"), BRSLocalized("Source"), BRSLocalized("Source Port"),
            BRSLocalized("Destination"), BRSLocalized("Destination Port")};
}

BRSRuleImages::Sources BRSRuleImages::fromController(const BRSPrefsController& c) {
    return {c.allowImage, c.allowStateImage, c.denyImage, c.askImage,
            c.alertImage, c.logImage,        c.inImage,   c.outImage};
}

QPixmap BRSRuleImages::imageFor(int32_t flags, RuleDirection direction) {
    // Ask wins over everything, then allow with keep-state, then allow; anything else is deny.
    // ALLOW|KEEP_STATE|LOG gives action 1.
    const int action = (flags & RULE_ASK)                                    ? 0
                       : ((flags & RULE_KEEP_STATE) && (flags & RULE_ALLOW)) ? 1
                       : (flags & RULE_ALLOW)                                ? 2
                                                                             : 3;
    // The key packs the action in bits 0 and 1, alert as 4, log as 8 and outgoing as 16.
    // ALLOW|KEEP_STATE|LOG outgoing gives 1|8|16 = 25, so there are at most 32 keys.
    const int key = action | ((flags & RULE_ALERT) ? 4 : 0) | ((flags & RULE_LOG) ? 8 : 0) |
                    (direction == RuleDirection::Out ? 16 : 0);
    auto found = cache_.constFind(key);
    if (found != cache_.constEnd()) return *found;
    // Four 16-pixel slots: action at x 0, alert at 16, log at 32 and direction at 48. Unused slots
    // stay transparent.
    QPixmap image(64, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    auto draw = [&](int x, const QPixmap& part) {
        // A null source pixmap leaves its slot transparent.
        if (!part.isNull()) painter.drawPixmap(QRect(x, 0, 16, 16), part);
    };
    // Indexed by the action number computed above.
    const QPixmap* actions[] = {&sources_.ask, &sources_.allowState, &sources_.allow,
                                &sources_.deny};
    draw(0, *actions[action]);
    if (flags & RULE_ALERT) draw(16, sources_.alert);
    if (flags & RULE_LOG) draw(32, sources_.log);
    draw(48, direction == RuleDirection::Out ? sources_.out : sources_.in);
    painter.end();
    // Nothing here removes entries, so each combination is composed once per object.
    cache_.insert(key, image);
    return image;
}

QString ruleDateText(int64_t seconds, const BRSRuleRowContext& context) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Converts to the local time zone; the strftime formats come from the context.
    localtime_r(&time, &local);
    char timeText[64] = {};
    char dateText[64] = {};
    std::strftime(timeText, sizeof timeText, context.shortTimeFormat.c_str(), &local);
    std::strftime(dateText, sizeof dateText, context.shortDateFormat.c_str(), &local);
    // Time first, then date, separated by one space.
    return QString::fromLocal8Bit(timeText) + u' ' + QString::fromLocal8Bit(dateText);
}

QString ruleExpiryText(uint32_t expires, const BRSRuleRowContext& context) {
    // An expiry of 0 means the rule never expires.
    if (expires == 0) return context.never;
    return ruleDateText(expires, context);
}

QString ruleActionText(int32_t flags, RuleDirection direction) {
    QString text = (flags & RULE_ASK) ? BRSLocalized("Ask")
                   : ((flags & RULE_KEEP_STATE) && (flags & RULE_ALLOW))
                       ? BRSLocalized("Allow with state")
                   : (flags & RULE_ALLOW) ? BRSLocalized("Allow")
                                          : BRSLocalized("Deny");
    if (flags & RULE_ALERT) text += QStringLiteral(", ") + BRSLocalized("alert");
    if (flags & RULE_LOG) text += QStringLiteral(", ") + BRSLocalized("log");
    text += QStringLiteral(", ") +
            (direction == RuleDirection::Out ? BRSLocalized("outgoing") : BRSLocalized("incoming"));
    return text;
}

QString ruleDeviceText(const rule_entry& rule, const BRSRuleRowContext& context) {
    // Rules without RULE_IFACE, or a context without a device list, show the all-devices word.
    if (!(rule.flags & RULE_IFACE) || context.devices == nullptr) return context.words.allDevices;
    const std::string family = rule.interface_name.str();
    return QString::fromStdString(matchDevice(family.c_str(), rule.unit, *context.devices));
}

HVDataSource::Row createDictFromRuleData(const rule_entry& rule, const QByteArray& realData,
                                         RuleDirection direction,
                                         const BRSRuleRowContext& context) {
    // Same precedence as the rule sheet: TCP, then UDP, otherwise ICMP.
    const QString protocol = (rule.flags & RULE_TCP)   ? QStringLiteral("TCP")
                             : (rule.flags & RULE_UDP) ? QStringLiteral("UDP")
                                                       : QStringLiteral("ICMP");
    // Without an image cache the image column holds an empty QVariant.
    return {context.images != nullptr ? QVariant(context.images->imageFor(rule.flags, direction))
                                      : QVariant(),
            createStringFromIPAndMask(rule.src_mask, rule.src_addr, context.words),
            convertPortRangeToString(rule.src_port, context.words),
            createStringFromIPAndMask(rule.dst_mask, rule.dst_addr, context.words),
            convertPortRangeToString(rule.dst_port, context.words),
            protocol,
            ruleDeviceText(rule, context),
            ruleExpiryText(rule.expires, context),
            commentText(rule.comment),
            realData,
            ruleActionText(rule.flags, direction),
            static_cast<int>(direction)};
}

std::optional<rule_entry> ruleOfRow(const HVDataSource& source, int row) {
    const QByteArray data = source.valueFor(QStringLiteral("realData"), row).toByteArray();
    // The row's bytes are passed to decodeRecord as they are, without copying.
    return decodeRecord<rule_entry>(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())));
}
