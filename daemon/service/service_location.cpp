// The daemon protocol's network location members.
#include "location_change.h"
#include "machmessenger.h"
#include "machmessengerservice.h"

namespace brs::daemon {

// The location name is converted from std::string, which QString::fromStdString reads as UTF-8.
QString MachMessengerService::getCurrentLocation() {
    return QString::fromStdString(messenger_.locationChange().getCurrentLocation());
}

void MachMessengerService::newLocationNotice() {
    messenger_.locationChange().newLocationNotice();
}

QList<int> MachMessengerService::applyRuleSet_appRules_policies(const QList<QByteArray> &rules,
                                                               const QList<QByteArray> &appRules,
                                                               const QList<int> &policies) {
    // Copies each QByteArray into a plain byte vector, keeping order, so replaceSet receives no Qt
    // types.
    auto records = [](const QList<QByteArray> &list) {
        std::vector<std::vector<uint8_t>> out;
        out.reserve(static_cast<std::size_t>(list.size()));
        for (const QByteArray &data : list) out.emplace_back(data.begin(), data.end());
        return out;
    };
    std::vector<std::pair<int, int32_t>> pairs;
    // An odd count leaves its last selector without a value: refused whole.
    if (policies.size() % 2 != 0) return {int(SetRefusal::Policy), int(policies.size() / 2)};
    // Pairs consecutive elements: policies [3, 1, 7, 0] gives (3, 1) and (7, 0). With five
    // elements, the check above has already returned kind Policy and index 2, the slot of the
    // unpaired selector.
    for (qsizetype i = 0; i + 1 < policies.size(); i += 2) pairs.emplace_back(policies[i], policies[i + 1]);
    std::optional<SetRefusal> refusal =
        messenger_.locationChange().replaceSet(records(rules), records(appRules), pairs);
    // No refusal means the whole set was accepted, which the caller sees as an empty list.
    // Otherwise the list holds the refusal's kind followed by its index.
    if (!refusal) return {};
    return {int(refusal->kind), int(refusal->index)};
}

}  // namespace brs::daemon
