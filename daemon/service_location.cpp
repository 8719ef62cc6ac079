// The daemon protocol's network location members.
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

QString MachMessengerService::getCurrentLocation() {
    messenger_.notServed("getCurrentLocation");
    return {};
}

void MachMessengerService::newLocationNotice() {
    messenger_.notServed("newLocationNotice");
}

}  // namespace brs::daemon
