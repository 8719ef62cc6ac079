/*
 * Implements brsctl's daemon connection. The constructor opens the pane's service, and invoke
 * sends each member and turns a missing answer into a BRSCtlError, telling an access-denied
 * failure apart from any other. requireChangeRight works out once whether this caller may make
 * changes, and checkStatusUser opens the status-item service the first time it is used. Both
 * clients report failures into the same failure_ slot, and invoke clears that slot before each
 * call it makes.
 */
#include "brsctldaemon.h"

#include <unistd.h>

#include "brsdaemonprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "users/accounts.h"

namespace {

std::unique_ptr<HVDaemonClient> connectTo(const char* service, const QMetaObject& protocol,
                                          std::optional<HVChannelException>& failure) {
    auto client = std::make_unique<HVDaemonClient>(QString::fromLatin1(service), protocol,
                                                   hvAuthorizerFromDriver());
    // The handler captures failure by reference, so the optional must outlive the client; here it
    // is the member failure_, which invoke reads after a call returns nothing.
    client->setFailureHandler([&failure](const HVChannelException& e) { failure = e; });
    if (!client->connect())
        throw BRSCtlError{QStringLiteral("brsctl: the firewall daemon is not running")};
    return client;
}

}  // namespace

BRSCtlError notAuthorized(const QString& what) {
    return {QStringLiteral("brsctl: not authorized to %1 (run as root or unlock the pane)").arg(what)};
}

BRSCtlDaemon::BRSCtlDaemon() {
    client_ = connectTo("BRSDaemonServerForPrefs", BRSDaemonProtocolAdaptor::staticMetaObject, failure_);
}

QVariant BRSCtlDaemon::invoke(const char* member, const QVariantList& arguments, const QString& what) {
    failure_.reset();
    // A connection that has dropped since the last call is opened again here, so a daemon
    // restarted between two calls is still reached.
    if (!client_->isConnected() && !client_->connect())
        throw BRSCtlError{QStringLiteral("brsctl: the firewall daemon is not running")};
    std::optional<QVariant> result = client_->invoke(QString::fromLatin1(member), arguments);
    if (result) return *result;
    // Only an access-denied failure becomes the not-authorized message; when what is empty the
    // message names the member instead, as "not authorized to call <member>".
    if (failure_ && failure_->name() == QLatin1String(hvchannel::kAccessDeniedError))
        throw notAuthorized(what.isEmpty() ? QStringLiteral("call %1").arg(QLatin1String(member)) : what);
    throw BRSCtlError{QStringLiteral("brsctl: the daemon did not answer %1: %2")
                          .arg(QLatin1String(member), failure_ ? failure_->reason() : QString())};
}

void BRSCtlDaemon::requireChangeRight(const QString& what) {
    // mayChange_ caches the answer, so the getuid check and the isAuthorizedUser call happen at
    // most once per BRSCtlDaemon and every later change reuses the verdict.
    if (!mayChange_) {
        // The daemon's own rule: root, or an account in its authorized list.
        bool allowed = getuid() == 0;
        if (!allowed) {
            std::optional<brs::users::Account> self = brs::users::currentAccount();
            // A caller with no account entry is refused; isAuthorizedUser goes through call, so if
            // that call fails it throws before mayChange_ is ever set.
            allowed = self && call<uchar>("isAuthorizedUser", QString::fromStdString(self->name)) != 0;
        }
        mayChange_ = allowed;
    }
    if (!*mayChange_) throw notAuthorized(what);
}

uchar BRSCtlDaemon::checkStatusUser(const QString& user) {
    if (!status_)
        status_ = connectTo("BRSDaemonServerForStatusItem",
                            BRSDaemonStatusProtocolAdaptor::staticMetaObject, failure_);
    // The status client is called directly rather than through invoke, so there is no reconnect
    // and no access-denied message; any missing answer gives the same generic error.
    std::optional<QVariant> result = status_->invoke(QStringLiteral("checkStatusUser"), {user});
    if (!result)
        throw BRSCtlError{QStringLiteral("brsctl: the daemon did not answer checkStatusUser")};
    return qvariant_cast<uchar>(*result);
}
