// The daemon protocol's alert, authorized and status users and the
// per-user alert settings.
#include "alertusers.h"
#include "machmessenger.h"
#include "machmessengerservice.h"

namespace brs::daemon {
namespace {

// Builds a fresh AlertUsers over the messenger's settings file for one call. Its callback turns
// each notice into an alerter preferences member: updateUsers for UpdateUsers, and
// updateIgnoreList for any other notice.
AlertUsers alertUsers(MachMessenger& messenger) {
    // The callback captures the messenger by reference. Each AlertUsers built here is dropped
    // before the calling member returns.
    return AlertUsers(messenger.settingsFile(), [&messenger](AlerterNotice notice) {
        messenger.notifyAlerterPrefs(notice == AlerterNotice::UpdateUsers
                                         ? QStringLiteral("updateUsers")
                                         : QStringLiteral("updateIgnoreList"));
    });
}

}  // namespace

// The result holds at most one list. It is empty when AlertUsers has no user list; otherwise it
// holds the converted names in the order given.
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
    // User names reach AlertUsers as UTF-8 std::string values produced by toStdString.
    return alertUsers(messenger_).checkStatusUser(user.toStdString());
}

uchar MachMessengerService::getAlertKeepFrontStatusForUser(const QString& user) {
    return alertUsers(messenger_).getAlertKeepFrontStatusForUser(user.toStdString());
}

uchar MachMessengerService::isAuthorizedUser(const QString& user) {
    return alertUsers(messenger_).isAuthorizedUser(user.toStdString());
}

void MachMessengerService::addNewAuthorizedUser_add(const QString& user, uchar add) {
    // Any nonzero add becomes true.
    alertUsers(messenger_).addNewAuthorizedUser(user.toStdString(), add != 0);
}

void MachMessengerService::clearIgnoreListForUser(const QString& user) {
    alertUsers(messenger_).clearIgnoreListForUser(user.toStdString());
}

void MachMessengerService::processNewAlertUser_add(const QString& user, uchar add) {
    alertUsers(messenger_).processNewAlertUser(user.toStdString(), add != 0);
}

void MachMessengerService::setAlerterKeepFront_forUser(uchar on, const QString& user) {
    alertUsers(messenger_).setAlerterKeepFront(on != 0, user.toStdString());
}

void MachMessengerService::setStatusMode_forUser(uchar on, const QString& user) {
    alertUsers(messenger_).setStatusMode(on != 0, user.toStdString());
}

}  // namespace brs::daemon
