// The rows of the application rules outline: one application item per
// executable path, holding one rule item per application rule. Plain data,
// shared by the outline's data source, its view and the cache file.
#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>
#include <vector>

#include "records/records.h"

// The size the outline draws an application's icon at.
inline constexpr int kHVAppRowIconSize = 16;

struct HVAppRuleItem {
    brs::app_rule_entry rule;  // the record as the daemon listed it
    QString user;              // "All users" or the user's name
    QString IP;                // the address and mask as text
    friend bool operator==(const HVAppRuleItem&, const HVAppRuleItem&) = default;
};

struct HVAppItem {
    QString appName;  // the shown name of the executable
    QImage icon;      // kHVAppRowIconSize square
    bool isStale = false;
    std::vector<HVAppRuleItem> entries;  // never empty
    friend bool operator==(const HVAppItem& a, const HVAppItem& b) {
        return a.appName == b.appName && a.isStale == b.isStale && a.entries == b.entries &&
               a.icon.convertToFormat(QImage::Format_ARGB32) ==
                   b.icon.convertToFormat(QImage::Format_ARGB32);
    }
};

using HVAppItems = std::vector<HVAppItem>;
