// The daemon protocol's alert, authorized and status users and the
// per-user alert settings.
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

QList<QStringList> MachMessengerService::getAlertUserList() {
    messenger_.notServed("getAlertUserList");
    return {};
}

uchar MachMessengerService::checkStatusUser(const QString &) {
    messenger_.notServed("checkStatusUser");
    return 0;
}

uchar MachMessengerService::getAlertKeepFrontStatusForUser(const QString &) {
    messenger_.notServed("getAlertKeepFrontStatusForUser");
    return 0;
}

uchar MachMessengerService::isAuthorizedUser(const QString &) {
    messenger_.notServed("isAuthorizedUser");
    return 0;
}

void MachMessengerService::addNewAuthorizedUser_add(const QString &, uchar) {
    messenger_.notServed("addNewAuthorizedUser_add");
}

void MachMessengerService::clearIgnoreListForUser(const QString &) {
    messenger_.notServed("clearIgnoreListForUser");
}

void MachMessengerService::processNewAlertUser_add(const QString &, uchar) {
    messenger_.notServed("processNewAlertUser_add");
}

void MachMessengerService::setAlerterKeepFront_forUser(uchar, const QString &) {
    messenger_.notServed("setAlerterKeepFront_forUser");
}

void MachMessengerService::setStatusMode_forUser(uchar, const QString &) {
    messenger_.notServed("setStatusMode_forUser");
}

}  // namespace brs::daemon
