// The root object of the alert application's three call-back services
// ("BRSAlerterFloodServer", "BRSAlerterServerForDaemonPrefs",
// "BRSAlerterServerForDaemon"). Its methods run on the services' threads:
// events only go into the queues, settings notices are applied on the
// main thread, so the daemon never waits for the alert application.
#pragma once

#include <QByteArray>
#include <QObject>

namespace brs::alerter {

class Controller;

class BRSAlerterService : public QObject {
    Q_OBJECT
public:
    explicit BRSAlerterService(Controller& controller) : controller_(controller) {}

    Q_INVOKABLE void processPacket_isAsk_isAppAlert(const QByteArray& entry, uchar isAsk,
                                                    uchar isAppAlert);
    Q_INVOKABLE void processFloodAlert(const QByteArray& entry);
    Q_INVOKABLE void processScanAlert(const QByteArray& entry);
    Q_INVOKABLE void updateUsers();
    Q_INVOKABLE void updateAutoRespond();
    Q_INVOKABLE void updateIgnoreList();
    // The start signal comes from the program's own window; a second one
    // from outside changes nothing.
    Q_INVOKABLE void awakeFromNibFromAPI() {}

private:
    Controller& controller_;
};

}  // namespace brs::alerter
