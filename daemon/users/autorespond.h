// The auto-respond settings the alert application applies to every alert
// window: whether it answers by itself, after how many seconds and with
// which answer (0 allow, 1 deny, any other value ignore). They live only in
// the settings file, so every read goes to the file.
#pragma once

#include <QtCore/QList>

#include <cstdint>

namespace brs::daemon {

class MachMessenger;

// Saves the three values in one change of the settings file (the time
// bounded to 0 to 2147483 seconds), then tells a running alert application
// to read them again.
void setAutoRespondStatus(MachMessenger& messenger, bool on, int32_t seconds, int32_t action);

// The stored "autoRespondStatus", "autoRespondTime" and "autoRespondAction"
// in this order, each only when present; empty when none was ever saved or
// the file cannot be read.
QList<int> returnReponseStatus(MachMessenger& messenger);

}  // namespace brs::daemon
