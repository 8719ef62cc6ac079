// brsctl's connection to the daemon: the pane's service on the daemon's
// bus, with the same authentication as every user program. Calls that fail
// become BRSCtlError with a plain message; changes are refused before they
// are sent when the daemon would not admit them (one-way members get no
// answer to say so).
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "brsctlerror.h"
#include "hvdaemonclient.h"

class BRSCtlDaemon {
public:
    BRSCtlDaemon();  // connects; BRSCtlError when no daemon serves

    template <typename R, typename... A>
    R call(const char* member, const A&... arguments) {
        auto result = invoke(member, QVariantList{QVariant::fromValue(arguments)...});
        return qvariant_cast<R>(result);
    }
    // A change: refused when this caller may not make it (what names the
    // change: "change rules"); a one-way member is followed by a waiting
    // call, so the change is done when this returns.
    template <typename... A>
    QVariant change(const QString& what, const char* member, const A&... arguments) {
        requireChangeRight(what);
        QVariant result = invoke(member, QVariantList{QVariant::fromValue(arguments)...}, what);
        if (!result.isValid()) invoke("getLogFlushMode", {}, what);
        return result;
    }
    void requireChangeRight(const QString& what);

    // The connection itself, for the shared readers that take one.
    HVDaemonClient& client() { return *client_; }

    // The daemon's status-item service, for status users' settings.
    uchar checkStatusUser(const QString& user);

private:
    QVariant invoke(const char* member, const QVariantList& arguments, const QString& what = {});

    std::unique_ptr<HVDaemonClient> client_;
    std::unique_ptr<HVDaemonClient> status_;
    std::optional<HVChannelException> failure_;
    std::optional<bool> mayChange_;
};

// "brsctl: not authorized to WHAT (run as root or unlock the pane)".
BRSCtlError notAuthorized(const QString& what);
