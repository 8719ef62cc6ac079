/*
 * Implements the service targets the channel tests register. Every slot reports a call by handing
 * one text line to its Recorder, and some also return a fixed, stored or echoed value. CallLog
 * gathers these lines under a mutex, so service threads can record while the test thread polls
 * with waitForLine. StatusTarget sleeps delayMs_ before its two slow calls, and it keeps the
 * policy stored by setFirewallActivePolicyAlerter for getFirewallActivePolicy to read back.
 */
#include "peer_targets.h"

#include <QtCore/QThread>

#include <chrono>
#include <thread>

#include "hvregistry.h"

Recorder CallLog::recorder() {
    // The lambda captures this, so the CallLog must outlive every service still holding the
    // recorder.
    return [this](const QString& line) {
        std::lock_guard lock(mutex_);
        lines_.append(line);
    };
}

QStringList CallLog::lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so callers can iterate without holding the mutex.
    return lines_;
}

// Polls every 10 ms. The final check after the deadline still catches a line recorded during the
// last sleep.
bool CallLog::waitForLine(const QString& line, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (lines().contains(line)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines().contains(line);
}

int StatusTarget::getFirewallActivePolicy() {
    QThread::msleep(delayMs_);
    return policy_;
}

void StatusTarget::updateStatusItemState() {
    QThread::msleep(delayMs_);
    recorder_(QStringLiteral("updateStatusItemState"));
}

uchar StatusTarget::checkStatusUser(const QString& user) {
    recorder_(QStringLiteral("checkStatusUser ") + user);
    // Returns 1 for one particular user name and 0 for any other.
    return user == QStringLiteral("alice") ? 1 : 0;
}

void StatusTarget::setFirewallActivePolicyAlerter(int policy) {
    policy_ = policy;
    recorder_(QStringLiteral("setFirewallActivePolicyAlerter %1").arg(policy));
}

QString NameServerTarget::getNameServer() {
    return ::getNameServer();
}

void AlerterTarget::processPacket_isAsk_isAppAlert(const QByteArray& entry, uchar isAsk,
                                                   uchar isAppAlert) {
    // The entry is written as lowercase hex. A single byte 0x07 becomes "07", as in
    // "processFloodAlert 07".
    recorder_(QStringLiteral("processPacket %1 %2 %3")
                  .arg(QString::fromLatin1(entry.toHex()))
                  .arg(isAsk)
                  .arg(isAppAlert));
}

void AlerterTarget::processFloodAlert(const QByteArray& entry) {
    recorder_(QStringLiteral("processFloodAlert ") + QString::fromLatin1(entry.toHex()));
}

void AlerterTarget::processScanAlert(const QByteArray& entry) {
    recorder_(QStringLiteral("processScanAlert ") + QString::fromLatin1(entry.toHex()));
}

void AlerterTarget::updateUsers() { recorder_(QStringLiteral("updateUsers")); }
void AlerterTarget::updateAutoRespond() { recorder_(QStringLiteral("updateAutoRespond")); }
void AlerterTarget::updateIgnoreList() { recorder_(QStringLiteral("updateIgnoreList")); }
void AlerterTarget::awakeFromNibFromAPI() { recorder_(QStringLiteral("awakeFromNibFromAPI")); }

QString EchoTarget::echoScalars(uchar flag, ushort port, uint status, int policy, double date,
                                const QString& user) {
    // The date is written in fixed notation with three decimals, so 1.5 becomes "1.500".
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(flag)
        .arg(port)
        .arg(status)
        .arg(policy)
        .arg(date, 0, 'f', 3)
        .arg(user);
}
