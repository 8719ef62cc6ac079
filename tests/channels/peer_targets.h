// Targets for the services the channel tests register: the daemon's status
// and name-server protocols, the alerter's call-back protocol and an echo
// protocol of every argument type. Each call is reported as one line
// ("member arg...") through the recorder, on the service's thread.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <mutex>

#include "brsdbustypes.h"

using Recorder = std::function<void(const QString& line)>;

// Collects recorded lines for a test; safe from any thread.
class CallLog {
public:
    Recorder recorder();
    QStringList lines() const;
    bool waitForLine(const QString& line, int timeoutMs = 10000) const;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// BRSDaemonStatusProtocol. getFirewallActivePolicy and updateStatusItemState
// take delayMs before they return.
class StatusTarget : public QObject {
    Q_OBJECT
public:
    StatusTarget(Recorder recorder, int delayMs) : recorder_(std::move(recorder)), delayMs_(delayMs) {}

public slots:
    int getFirewallActivePolicy();
    void updateStatusItemState();
    uchar checkStatusUser(const QString& user);
    void setFirewallActivePolicyAlerter(int policy);

private:
    Recorder recorder_;
    int delayMs_;
    std::atomic<int> policy_{0};
};

// BRSDaemonPNSProtocol: hands out the daemon's registry.
class NameServerTarget : public QObject {
    Q_OBJECT
public slots:
    QString getNameServer();
};

// BRSAlerterProtocol.
class AlerterTarget : public QObject {
    Q_OBJECT
public:
    explicit AlerterTarget(Recorder recorder) : recorder_(std::move(recorder)) {}

public slots:
    void processPacket_isAsk_isAppAlert(const QByteArray& entry, uchar isAsk, uchar isAppAlert);
    void processFloodAlert(const QByteArray& entry);
    void processScanAlert(const QByteArray& entry);
    void updateUsers();
    void updateAutoRespond();
    void updateIgnoreList();
    void awakeFromNibFromAPI();

private:
    Recorder recorder_;
};

// BRSPrefsProtocol: every call-back is recorded by its member name.
class PrefsTarget : public QObject {
    Q_OBJECT
public:
    explicit PrefsTarget(Recorder recorder) : recorder_(std::move(recorder)) {}

public slots:
    void refreshTCPList() { recorder_(QStringLiteral("refreshTCPList")); }
    void refreshUDPList() { recorder_(QStringLiteral("refreshUDPList")); }
    void refreshICMPList() { recorder_(QStringLiteral("refreshICMPList")); }
    void refreshTCPListAlerter() { recorder_(QStringLiteral("refreshTCPListAlerter")); }
    void refreshUDPListAlerter() { recorder_(QStringLiteral("refreshUDPListAlerter")); }
    void refreshICMPListAlerter() { recorder_(QStringLiteral("refreshICMPListAlerter")); }
    void refreshAppListAlerter() { recorder_(QStringLiteral("refreshAppListAlerter")); }
    void refreshAppListDaemon() { recorder_(QStringLiteral("refreshAppListDaemon")); }
    void refreshAppListDaemonSecondary() { recorder_(QStringLiteral("refreshAppListDaemonSecondary")); }
    void updateForNewLocation() { recorder_(QStringLiteral("updateForNewLocation")); }
    void flushLogs() { recorder_(QStringLiteral("flushLogs")); }
    void updateStatusItemState() { recorder_(QStringLiteral("updateStatusItemState")); }
    void updateFirewallStatusAlerter() { recorder_(QStringLiteral("updateFirewallStatusAlerter")); }

private:
    Recorder recorder_;
};

// com.halvorn.test.TypesProtocol: returns what it was given.
class EchoTarget : public QObject {
    Q_OBJECT
public slots:
    QByteArray echoData(const QByteArray& value) { return value; }
    QList<QByteArray> echoDataList(const QList<QByteArray>& value) { return value; }
    QStringList echoStrings(const QStringList& value) { return value; }
    QList<int> echoNumbers(const QList<int>& value) { return value; }
    QList<double> echoDates(const QList<double>& value) { return value; }
    QString echoScalars(uchar flag, ushort port, uint status, int policy, double date,
                        const QString& user);
    BRSAppListing listing(const QList<QByteArray>& rules, const QList<uint>& stale) {
        return {rules, stale};
    }
};
