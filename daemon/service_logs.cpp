// The daemon protocol's log flush settings.
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

// The member is reported by name through notServed, and the reply is an empty list, the form that
// carries no flush date.
QList<double> MachMessengerService::getLogFlushDate() {
    messenger_.notServed("getLogFlushDate");
    return {};
}

uchar MachMessengerService::getExportOnLogFlush() {
    messenger_.notServed("getExportOnLogFlush");
    return 0;
}

uchar MachMessengerService::getLogFlushMode() {
    messenger_.notServed("getLogFlushMode");
    return 0;
}

// The value is ignored; only the member name reaches notServed.
void MachMessengerService::setExportOnLogFlush(uchar) {
    messenger_.notServed("setExportOnLogFlush");
}

void MachMessengerService::setLogFlushMode(uchar) {
    messenger_.notServed("setLogFlushMode");
}

}  // namespace brs::daemon
