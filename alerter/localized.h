// The alert application's texts, looked up by their English wording in the
// bundle's "Localizable" table; the English text stands without one.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace brs::alerter {

inline QString localized(const char* english) {
    return QCoreApplication::translate("Localizable", english);
}

}  // namespace brs::alerter
