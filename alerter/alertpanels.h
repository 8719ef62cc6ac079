// The alert application's alert panels.
#pragma once

class QWidget;

namespace brs::alerter {

// "Rule expired": an expiry date that has already passed.
void throwRuleExpiredAlert(QWidget* parent);
// "Cannot add rule.": the program's path was not a full path to a file.
void throwAppPathAlert(QWidget* parent);

}  // namespace brs::alerter
