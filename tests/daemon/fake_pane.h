// A stand-in preference pane: the root object of its call-back services in
// a test, counting what the daemon sends it by member.
#pragma once

#include "call_counter.h"

namespace brs::test {

class FakePane : public CallCounter {
    Q_OBJECT
public:
    Q_INVOKABLE void refreshTCPList() { note("refreshTCPList"); }
    Q_INVOKABLE void refreshUDPList() { note("refreshUDPList"); }
    Q_INVOKABLE void refreshICMPList() { note("refreshICMPList"); }
    Q_INVOKABLE void refreshTCPListAlerter() { note("refreshTCPListAlerter"); }
    Q_INVOKABLE void refreshUDPListAlerter() { note("refreshUDPListAlerter"); }
    Q_INVOKABLE void refreshICMPListAlerter() { note("refreshICMPListAlerter"); }
    Q_INVOKABLE void refreshAppListAlerter() { note("refreshAppListAlerter"); }
    Q_INVOKABLE void refreshAppListDaemon() { note("refreshAppListDaemon"); }
    Q_INVOKABLE void refreshAppListDaemonSecondary() { note("refreshAppListDaemonSecondary"); }
    Q_INVOKABLE void updateForNewLocation() { note("updateForNewLocation"); }
    Q_INVOKABLE void flushLogs() { note("flushLogs"); }
    Q_INVOKABLE void updateStatusItemState() { note("updateStatusItemState"); }
    Q_INVOKABLE void updateFirewallStatusAlerter() { note("updateFirewallStatusAlerter"); }
};

}  // namespace brs::test
