// The daemon protocol's flood and port-scan detection settings.
#include "machmessenger.h"
#include "machmessengerservice.h"

namespace brs::daemon {

// The detector's status is cast to uchar, the type this protocol member returns.
uchar MachMessengerService::getFloodStatus() {
    return static_cast<uchar>(messenger_.floodDetector().getFloodStatus());
}

ushort MachMessengerService::getThresholdValue() {
    return messenger_.floodDetector().getThresholdValue();
}

// The uchar is handed on as char rather than reduced to 0 or 1, so the detector sees the client's
// exact byte.
void MachMessengerService::setFloodCheckStatus(uchar on) {
    messenger_.floodDetector().setFloodCheckStatus(static_cast<char>(on));
}

void MachMessengerService::setNewFloodThreshold(ushort threshold) {
    messenger_.floodDetector().setNewFloodThreshold(threshold);
}

}  // namespace brs::daemon
