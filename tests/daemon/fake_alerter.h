// A stand-in alert application: the root object of "BRSAlerterServerForDaemon"
// or "BRSAlerterServerForDaemonPrefs" in a test, keeping every event and
// settings notice the daemon sends it.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <mutex>
#include <string>
#include <vector>

namespace brs::test {

struct ReceivedAlert {
    QByteArray entry;
    uchar isAsk = 0;
    uchar isAppAlert = 0;
};

class FakeAlerter : public QObject {
    Q_OBJECT
public:
    std::vector<ReceivedAlert> alerts() const {
        std::lock_guard lock(mutex_);
        return alerts_;
    }

    Q_INVOKABLE void processPacket_isAsk_isAppAlert(const QByteArray& entry, uchar isAsk,
                                                    uchar isAppAlert) {
        std::lock_guard lock(mutex_);
        alerts_.push_back({entry, isAsk, isAppAlert});
    }
    // Flood alerts go to the flood service.
    Q_INVOKABLE void processFloodAlert(const QByteArray&) {}
    Q_INVOKABLE void processScanAlert(const QByteArray&) {}
    // The settings notices, in the order they arrived.
    std::vector<std::string> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    Q_INVOKABLE void updateUsers() { notice("updateUsers"); }
    Q_INVOKABLE void updateAutoRespond() { notice("updateAutoRespond"); }
    Q_INVOKABLE void updateIgnoreList() { notice("updateIgnoreList"); }
    Q_INVOKABLE void awakeFromNibFromAPI() {}

private:
    void notice(const char* member) {
        std::lock_guard lock(mutex_);
        notices_.emplace_back(member);
    }

    mutable std::mutex mutex_;
    std::vector<ReceivedAlert> alerts_;
    std::vector<std::string> notices_;
};

}  // namespace brs::test
