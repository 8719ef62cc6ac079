// The data source of the application rules outline: one top-level row per
// application (sorted by name, case-insensitively), one child row per rule
// (the rules with the current default action first). It follows the
// daemon's listing: rules gone from it are removed, new ones added, and
// applications whose executable changed are marked stale.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hvappitems.h"

// What the outline needs from outside to make the rows of a new rule.
struct HVOutlineServices {
    // The application's icon at kHVAppRowIconSize, and its shown name.
    std::function<QImage(const std::string& appPath)> iconForPath;
    std::function<QString(const std::string& appPath)> nameForPath;
    // The broken-application image at kHVAppRowIconSize, for stale rows.
    std::function<QImage()> brokenIcon;
    // The "user" and "IP" texts of a rule.
    std::function<QString(const brs::app_rule_entry&)> userText;
    std::function<QString(const brs::app_rule_entry&)> addressText;
};

class HVOutlineSource : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IsRootRole = Qt::UserRole + 1,  // bool: an application row
        IsStaleRole,                    // bool: the application is stale
        FlagsRole,                      // int: a rule row's flags
        FileIdRole,                     // uint: the file id of the (first) rule
    };

    explicit HVOutlineSource(HVOutlineServices services, QObject* parent = nullptr);

    // The default action for applications: rules with it stand first.
    bool defaultIsAllow() const { return defaultAllow_; }
    void setDefaultIsAllow(bool allow) { defaultAllow_ = allow; }

    const HVAppItems& getDataPtr() const { return sourceData_; }
    int getItemsCount() const { return static_cast<int>(sourceData_.size()); }
    // Replaces the items whole (the cache's items).
    void setItems(HVAppItems items);

    // Adds one rule: to its application's rows (after the other rules of
    // the default action when it has that action, else last) or as a new
    // application.
    void addItem(const brs::app_rule_entry& rule);
    // Removes the first rule row equal to rule byte for byte, and its
    // application when that was its last rule.
    void removeItem(const brs::app_rule_entry& rule);
    // Follows a listing: checkObsoleteApps, then installChangedApps. True
    // when something was added.
    bool updateWithAppList(const std::vector<brs::app_rule_entry>& rules);
    void checkObsoleteApps(const std::vector<brs::app_rule_entry>& rules);
    bool installChangedApps(const std::vector<brs::app_rule_entry>& rules);
    // Marks the applications whose first rule has one of the file ids.
    void updateWithStalePaths(const std::vector<uint32_t>& fileIds);
    void sortList();
    // Puts each application's rules with the new default action first.
    void reorderForDefaultChange(bool allow);
    // The calls above change the rows without telling the views: make them
    // between beginUpdate and endUpdate (the views then read the rows anew).
    void beginUpdate() { beginResetModel(); }
    void endUpdate() { endResetModel(); }

    // The item behind an index: an application, or a rule and its application.
    const HVAppItem* applicationAt(const QModelIndex& index) const;
    const HVAppRuleItem* ruleAt(const QModelIndex& index) const;
    QModelIndex indexOfApplication(int row) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The rules in the order the outline shows them for that default action:
    // applications by shown name (nameForPath), case-insensitively, then
    // each application's rules with the default action first, each group in
    // the listing's order. The configuration report lists them so.
    static std::vector<brs::app_rule_entry> orderedRules(
        const std::vector<brs::app_rule_entry>& rules, bool defaultAllows,
        std::function<QString(const std::string&)> nameForPath);

    // True when the two rules are the same rule as the daemon lists it
    // (file id, path, flags, user id, mask and address).
    static bool checkRulesMatch(const brs::app_rule_entry& a, const brs::app_rule_entry& b);

private:
    HVAppRuleItem allocAndInitForData(const brs::app_rule_entry& rule) const;
    void markRootAsStale(HVAppItem& app) const;
    bool isDefaultAction(const brs::app_rule_entry& rule) const;
    void insertRule(HVAppItem& app, HVAppRuleItem rule) const;
    void appendApplication(const brs::app_rule_entry& rule);

    HVOutlineServices services_;
    HVAppItems sourceData_;
    bool defaultAllow_ = true;
};
