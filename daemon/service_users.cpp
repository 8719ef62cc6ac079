// The daemon protocol's alert, authorized and status users and the
// per-user alert settings.
#include "alertusers.h"
#include "hvchannelexception.h"
#include "machmessenger.h"
#include "machmessengerservice.h"

namespace brs::daemon {
namespace {

// Sent on the kept connection to "BRSAlerterServerForDaemonPrefs", opened
// while an alert application has announced itself.
void notifyAlerter(MachMessenger& messenger, AlerterNotice notice) {
    // Picks the member to call on the alerter's connection: UpdateUsers maps to updateUsers, and
    // every other notice maps to updateIgnoreList.
    const QString member = notice == AlerterNotice::UpdateUsers ? QStringLiteral("updateUsers")
                                                                : QStringLiteral("updateIgnoreList");
    // The call is wrapped by hvGuardedCall with hvLogDaemonException as its handler, so what fails
    // during the call is handed to that handler.
    hvGuardedCall(
        [&] {
            // With no connection to the alerter, nothing is sent and no error is raised.
            if (auto alerter = messenger.alerterConnection(messenger.daemonToAlertPrefsConnection())) {
                alerter->call(member);
            }
        },
        hvLogDaemonException);
}

// Builds a fresh AlertUsers for each call over the messenger's settings file; its notices go to
// notifyAlerter with the same messenger.
AlertUsers alertUsers(MachMessenger& messenger) {
    return AlertUsers(messenger.settingsFile(),
                      [&messenger](AlerterNotice notice) { notifyAlerter(messenger, notice); });
}

}  // namespace

// The result holds zero or one inner list: empty when AlertUsers returns no names, otherwise the
// names in the order given.
QList<QStringList> MachMessengerService::getAlertUserList() {
    QList<QStringList> result;
    if (auto names = alertUsers(messenger_).getAlertUserList()) {
        QStringList list;
        for (const std::string& name : *names) list.append(QString::fromStdString(name));
        result.append(list);
    }
    return result;
}

uchar MachMessengerService::checkStatusUser(const QString& user) {
    // Names go to AlertUsers as UTF-8 std::string values from toStdString.
    return alertUsers(messenger_).checkStatusUser(user.toStdString());
}

uchar MachMessengerService::getAlertKeepFrontStatusForUser(const QString& user) {
    return alertUsers(messenger_).getAlertKeepFrontStatusForUser(user.toStdString());
}

uchar MachMessengerService::isAuthorizedUser(const QString& user) {
    return alertUsers(messenger_).isAuthorizedUser(user.toStdString());
}

void MachMessengerService::addNewAuthorizedUser_add(const QString& user, uchar add) {
    // A nonzero add becomes true, and zero becomes false.
    alertUsers(messenger_).addNewAuthorizedUser(user.toStdString(), add != 0);
}

void MachMessengerService::clearIgnoreListForUser(const QString& user) {
    alertUsers(messenger_).clearIgnoreListForUser(user.toStdString());
}

void MachMessengerService::processNewAlertUser_add(const QString& user, uchar add) {
    alertUsers(messenger_).processNewAlertUser(user.toStdString(), add != 0);
}

void MachMessengerService::setAlerterKeepFront_forUser(uchar on, const QString& user) {
    // The uchar flag comes first in the protocol member but is passed as a bool, ahead of the
    // user, to match setAlerterKeepFront's argument order.
    alertUsers(messenger_).setAlerterKeepFront(on != 0, user.toStdString());
}

void MachMessengerService::setStatusMode_forUser(uchar on, const QString& user) {
    alertUsers(messenger_).setStatusMode(on != 0, user.toStdString());
}

}  // namespace brs::daemon
