// A stand-in preference pane: the root object of its call-back services in
// a test, counting what the daemon sends it by member.
#pragma once

#include <QtCore/QObject>

#include <map>
#include <mutex>
#include <string>

namespace brs::test {

class FakePane : public QObject {
    Q_OBJECT
public:
    int count(const std::string& member) const {
        std::lock_guard lock(mutex_);
        auto found = received_.find(member);
        return found == received_.end() ? 0 : found->second;
    }
    int total() const {
        std::lock_guard lock(mutex_);
        int sum = 0;
        for (const auto& [member, n] : received_) sum += n;
        return sum;
    }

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

private:
    void note(const std::string& member) {
        std::lock_guard lock(mutex_);
        ++received_[member];
    }
    mutable std::mutex mutex_;
    std::map<std::string, int> received_;
};

}  // namespace brs::test
