/*
 * Holds the outline's rows in sourceData_, a vector of applications each owning its rule items,
 * and serves them as a two-level Qt item model. A daemon listing is merged in two passes:
 * checkObsoleteApps removes rule rows whose match key is missing from the listing and empties
 * stale applications, then installChangedApps adds every rule not yet shown, either to its
 * application found by path or as a new one. insertRule and reorderForDefaultChange both keep the
 * rules with the default action first in each application. These mutators do not notify views, so
 * callers enclose them in beginUpdate and endUpdate. An index's internalId encodes its level: 0
 * for an application row, the application's row plus 1 for a rule row.
 */
#include "hvoutlinesource.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <unordered_set>

#include "records/codes.h"

namespace {

// The fields checkRulesMatch compares, as one key.
std::string matchKey(const brs::app_rule_entry& rule) {
    // next and prev are zeroed so that records differing only in those links give the same key
    // bytes.
    brs::app_rule_entry key = rule;
    key.next = 0;
    key.prev = 0;
    const auto bytes = brs::encodeRecord(key);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool isAllow(const brs::app_rule_entry& rule) { return (rule.flags & brs::APP_ALLOW) != 0; }

}  // namespace

HVOutlineSource::HVOutlineSource(HVOutlineServices services, QObject* parent)
    : QAbstractItemModel(parent), services_(std::move(services)) {}

bool HVOutlineSource::checkRulesMatch(const brs::app_rule_entry& a, const brs::app_rule_entry& b) {
    return a.file_id == b.file_id && a.app_path == b.app_path && a.flags == b.flags &&
           a.uid == b.uid && a.mask == b.mask && a.addr == b.addr;
}

bool HVOutlineSource::isDefaultAction(const brs::app_rule_entry& rule) const {
    return isAllow(rule) == defaultAllow_;
}

// Worked case with allow as default: entries [A1, A2, D1] plus A3 give [A1, A2, A3, D1], while
// adding D2 appends it at the end.
void HVOutlineSource::insertRule(HVAppItem& app, HVAppRuleItem rule) const {
    // The default action's rules first, each group in the order the rules
    // came (the daemon's listing order).
    if (isDefaultAction(rule.rule)) {
        auto end = std::find_if(app.entries.begin(), app.entries.end(),
                                [this](const HVAppRuleItem& item) { return !isDefaultAction(item.rule); });
        app.entries.insert(end, std::move(rule));
    } else {
        app.entries.push_back(std::move(rule));
    }
}

// Uses a throwaway source with only nameForPath, so the order comes from the same merge and sort
// as the outline's; a duplicate rule in the listing appears once, because installChangedApps skips
// keys it has already seen.
std::vector<brs::app_rule_entry> HVOutlineSource::orderedRules(
    const std::vector<brs::app_rule_entry>& rules, bool defaultAllows,
    std::function<QString(const std::string&)> nameForPath) {
    HVOutlineServices services;
    services.nameForPath = std::move(nameForPath);
    HVOutlineSource source(std::move(services));
    source.setDefaultIsAllow(defaultAllows);
    source.updateWithAppList(rules);
    source.sortList();
    std::vector<brs::app_rule_entry> ordered;
    ordered.reserve(rules.size());
    for (const HVAppItem& app : source.getDataPtr()) {
        for (const HVAppRuleItem& item : app.entries) ordered.push_back(item.rule);
    }
    return ordered;
}

HVAppRuleItem HVOutlineSource::allocAndInitForData(const brs::app_rule_entry& rule) const {
    // A missing text service leaves that text empty.
    return {rule, services_.userText ? services_.userText(rule) : QString(),
            services_.addressText ? services_.addressText(rule) : QString()};
}

void HVOutlineSource::setItems(HVAppItems items) {
    // Unlike the other mutators, this one resets the model itself.
    beginResetModel();
    sourceData_ = std::move(items);
    endResetModel();
}

void HVOutlineSource::addItem(const brs::app_rule_entry& rule) {
    for (HVAppItem& app : sourceData_) {
        // front() is valid because an application is never kept without rules; the new rule is not
        // sorted in by name, so the caller sorts.
        if (app.entries.front().rule.app_path == rule.app_path) {
            insertRule(app, allocAndInitForData(rule));
            return;
        }
    }
    appendApplication(rule);
}

void HVOutlineSource::appendApplication(const brs::app_rule_entry& rule) {
    const std::string path = rule.app_path.str();
    HVAppItem app;
    // Without nameForPath the path itself is shown; without iconForPath the icon stays null.
    app.appName =
        services_.nameForPath ? services_.nameForPath(path) : QString::fromStdString(path);
    if (services_.iconForPath) app.icon = services_.iconForPath(path);
    app.entries.push_back(allocAndInitForData(rule));
    sourceData_.push_back(std::move(app));
}

void HVOutlineSource::removeItem(const brs::app_rule_entry& rule) {
    for (auto app = sourceData_.begin(); app != sourceData_.end(); ++app) {
        auto found = std::find_if(app->entries.begin(), app->entries.end(),
                                  [&](const HVAppRuleItem& item) { return item.rule == rule; });
        if (found == app->entries.end()) continue;
        app->entries.erase(found);
        // The iterator is invalid after the erase, which is why the function returns at once.
        if (app->entries.empty()) sourceData_.erase(app);
        return;
    }
}

bool HVOutlineSource::updateWithAppList(const std::vector<brs::app_rule_entry>& rules) {
    // The order matters: a stale application is emptied and dropped first, so installChangedApps
    // builds it again as a new item with a fresh icon and isStale false.
    checkObsoleteApps(rules);
    return installChangedApps(rules);
}

void HVOutlineSource::checkObsoleteApps(const std::vector<brs::app_rule_entry>& rules) {
    std::unordered_set<std::string> listed;
    listed.reserve(rules.size());
    for (const auto& rule : rules) listed.insert(matchKey(rule));
    for (HVAppItem& app : sourceData_) {
        // A stale application is built again from the listing.
        if (app.isStale) {
            app.entries.clear();
            continue;
        }
        std::erase_if(app.entries, [&](const HVAppRuleItem& item) {
            return !listed.contains(matchKey(item.rule));
        });
    }
    // Keeps the rule that every application has at least one rule.
    std::erase_if(sourceData_, [](const HVAppItem& app) { return app.entries.empty(); });
}

bool HVOutlineSource::installChangedApps(const std::vector<brs::app_rule_entry>& rules) {
    std::unordered_set<std::string> shown;
    std::unordered_map<std::string, std::size_t> appOfPath;
    for (std::size_t i = 0; i < sourceData_.size(); ++i) {
        // Maps each shown path to its row and collects the keys of every rule shown.
        appOfPath.emplace(sourceData_[i].entries.front().rule.app_path.str(), i);
        for (const auto& item : sourceData_[i].entries) shown.insert(matchKey(item.rule));
    }
    bool added = false;
    for (const auto& rule : rules) {
        // The insert fails both for a rule already shown and for a repeat within this listing.
        if (!shown.insert(matchKey(rule)).second) continue;
        added = true;
        const std::string path = rule.app_path.str();
        auto found = appOfPath.find(path);
        if (found != appOfPath.end()) {
            insertRule(sourceData_[found->second], allocAndInitForData(rule));
            continue;
        }
        // The row is recorded before appending, so later rules of the same new application join
        // it.
        appOfPath.emplace(path, sourceData_.size());
        appendApplication(rule);
    }
    // New applications are at the end, unsorted, until sortList runs.
    return added;
}

void HVOutlineSource::markRootAsStale(HVAppItem& app) const {
    app.isStale = true;
    if (services_.brokenIcon) app.icon = services_.brokenIcon();
}

void HVOutlineSource::updateWithStalePaths(const std::vector<uint32_t>& fileIds) {
    if (fileIds.empty()) return;
    const std::unordered_set<uint32_t> stale(fileIds.begin(), fileIds.end());
    for (HVAppItem& app : sourceData_) {
        // Only the first rule's file id decides whether an application is stale.
        if (stale.contains(app.entries.front().rule.file_id)) markRootAsStale(app);
    }
}

void HVOutlineSource::sortList() {
    // Stable, so applications of equal name keep their order; "alpha" sorts before "Beta".
    std::stable_sort(sourceData_.begin(), sourceData_.end(),
                     [](const HVAppItem& a, const HVAppItem& b) {
                         return a.appName.compare(b.appName, Qt::CaseInsensitive) < 0;
                     });
}

void HVOutlineSource::reorderForDefaultChange(bool allow) {
    defaultAllow_ = allow;
    // The default's rules first, each group in the order it had, so that
    // reordering for the default already shown changes nothing.
    for (HVAppItem& app : sourceData_) {
        // stable_partition keeps the listing order inside each group, so repeating the current
        // default changes nothing.
        std::stable_partition(
            app.entries.begin(), app.entries.end(),
            [this](const HVAppRuleItem& item) { return isDefaultAction(item.rule); });
    }
}

// ---- The model ----

const HVAppItem* HVOutlineSource::applicationAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    // A rule index with row 2 and internalId 4 belongs to the application at row 3.
    const std::size_t row =
        index.internalId() == 0 ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    return row < sourceData_.size() ? &sourceData_[row] : nullptr;
}

const HVAppRuleItem* HVOutlineSource::ruleAt(const QModelIndex& index) const {
    // Application rows carry internalId 0, so they never yield a rule.
    if (!index.isValid() || index.internalId() == 0) return nullptr;
    const HVAppItem* app = applicationAt(index);
    if (app == nullptr || static_cast<std::size_t>(index.row()) >= app->entries.size())
        return nullptr;
    return &app->entries[static_cast<std::size_t>(index.row())];
}

QModelIndex HVOutlineSource::indexOfApplication(int row) const { return index(row, 0); }

QModelIndex HVOutlineSource::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    if (!parent.isValid()) {
        return static_cast<std::size_t>(row) < sourceData_.size() ? createIndex(row, 0, quintptr{0})
                                                                  : QModelIndex();
    }
    // Rule rows have no children.
    if (parent.internalId() != 0) return {};
    const auto app = static_cast<std::size_t>(parent.row());
    if (app >= sourceData_.size() ||
        static_cast<std::size_t>(row) >= sourceData_[app].entries.size()) {
        return {};
    }
    // The application row plus 1 is stored, which keeps 0 free to mean a top-level row.
    return createIndex(row, 0, quintptr{app + 1});
}

QModelIndex HVOutlineSource::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    // The parent is rebuilt from internalId alone, with no lookup in the data.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int HVOutlineSource::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return getItemsCount();
    if (parent.internalId() != 0) return 0;
    const HVAppItem* app = applicationAt(parent);
    return app ? static_cast<int>(app->entries.size()) : 0;
}

int HVOutlineSource::columnCount(const QModelIndex&) const { return 1; }

Qt::ItemFlags HVOutlineSource::flags(const QModelIndex& index) const {
    // Rows are selectable but never editable or draggable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant HVOutlineSource::data(const QModelIndex& index, int role) const {
    const HVAppItem* app = applicationAt(index);
    if (app == nullptr) return {};
    const HVAppRuleItem* rule = ruleAt(index);
    switch (role) {
        case Qt::DisplayRole:
            if (rule == nullptr) return app->appName;
            // Gives the "user to IP address" text, with only the joining words translated.
            return rule->user + QCoreApplication::translate("Localizable", " to IP ") + rule->IP;
        case Qt::DecorationRole:
            return rule == nullptr ? QVariant(app->icon) : QVariant();
        case Qt::ToolTipRole:
            return rule == nullptr
                       ? QString::fromStdString(app->entries.front().rule.app_path.str())
                       : QVariant();
        case IsRootRole:
            return rule == nullptr;
        case IsStaleRole:
            return app->isStale;
        case FlagsRole:
            return rule == nullptr ? QVariant() : QVariant(rule->rule.flags);
        case FileIdRole:
            // An application row reports its first rule's file id, the one getExpandedList and
            // reloadData match on.
            return rule == nullptr ? app->entries.front().rule.file_id : rule->rule.file_id;
        default:
            return {};
    }
}
