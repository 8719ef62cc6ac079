// The daemon protocol's network location members.
#include "location_change.h"
#include "machmessenger.h"
#include "machmessengerservice.h"

namespace brs::daemon {

QString MachMessengerService::getCurrentLocation() {
    return QString::fromStdString(messenger_.locationChange().getCurrentLocation());
}

void MachMessengerService::newLocationNotice() {
    messenger_.locationChange().newLocationNotice();
}

}  // namespace brs::daemon
