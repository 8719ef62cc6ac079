// The alert application's texts, looked up by their English wording in the
// bundle's "Localizable" table; the English text stands without one.
#pragma once

#include <QString>

#include "localizable.h"

namespace brs::alerter {

inline QString localized(const char* english) { return brs::localizedText(english); }

}  // namespace brs::alerter
