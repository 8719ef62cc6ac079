// The daemon protocol's flood and port-scan detection settings.
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

// Each flood member hands its own name to notServed. The getters then reply with 0, which the
// client cannot tell apart from a real zero.
uchar MachMessengerService::getFloodStatus() {
    messenger_.notServed("getFloodStatus");
    return 0;
}

ushort MachMessengerService::getThresholdValue() {
    messenger_.notServed("getThresholdValue");
    return 0;
}

// The argument is unnamed because it is ignored.
void MachMessengerService::setFloodCheckStatus(uchar) {
    messenger_.notServed("setFloodCheckStatus");
}

void MachMessengerService::setNewFloodThreshold(ushort) {
    messenger_.notServed("setNewFloodThreshold");
}

}  // namespace brs::daemon
