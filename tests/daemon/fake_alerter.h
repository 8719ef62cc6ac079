// A stand-in alert application: the root object of "BRSAlerterServerForDaemon"
// in a test, keeping every event the daemon sends it.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <mutex>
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
    // The rest of the protocol is not sent by the daemon's event dispatch.
    Q_INVOKABLE void processFloodAlert(const QByteArray&) {}
    Q_INVOKABLE void processScanAlert(const QByteArray&) {}
    Q_INVOKABLE void updateUsers() {}
    Q_INVOKABLE void updateAutoRespond() {}
    Q_INVOKABLE void updateIgnoreList() {}
    Q_INVOKABLE void awakeFromNibFromAPI() {}

private:
    mutable std::mutex mutex_;
    std::vector<ReceivedAlert> alerts_;
};

}  // namespace brs::test
