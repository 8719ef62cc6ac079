// The one exception type of the process channels: a D-Bus error reply, a
// time-out, a refused authentication code, a call outside the protocol or a
// dead connection all reach the caller as an HVChannelException, which the
// caller's guard catches and logs (or shows).
#pragma once

#include <QtCore/QString>

#include <functional>
#include <stdexcept>

class HVChannelException : public std::runtime_error {
public:
    HVChannelException(QString name, QString reason);

    // The error's name (a D-Bus error name such as
    // "com.halvorn.Error.Authentication") and its human-readable reason.
    const QString& name() const { return name_; }
    const QString& reason() const { return reason_; }

private:
    QString name_;
    QString reason_;
};

namespace hvchannel {
// Error names the channel layer itself raises.
inline constexpr const char* kAuthenticationError = "com.halvorn.Error.Authentication";
// The caller's account may not make this call.
inline constexpr const char* kAccessDeniedError = "com.halvorn.Error.AccessDenied";
// The bus's own refusal (its policy does not let the caller send there).
inline constexpr const char* kBusAccessDeniedError = "org.freedesktop.DBus.Error.AccessDenied";
inline constexpr const char* kInvalidConnectionError = "com.halvorn.Error.InvalidConnection";
inline constexpr const char* kUnknownMethodError = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr const char* kInvalidArgsError = "org.freedesktop.DBus.Error.InvalidArgs";
}  // namespace hvchannel

// True when the receiver (or the bus) refused the call because of who made
// it: the connection itself is sound, and only this call did nothing.
bool hvIsRefusal(const HVChannelException& exception);

// Runs body inside the exception guard: an HVChannelException is handed to
// onFailure and false is returned; true when body completed. The failed
// operation is abandoned, never retried.
bool hvGuardedCall(const std::function<void()>& body,
                   const std::function<void(const HVChannelException&)>& onFailure);

// The daemon's handler: logs "BRSDaemon: Exception %s occurred: %s\n".
void hvLogDaemonException(const HVChannelException& exception);

// A handler that drops the exception (the daemon's silent calls).
void hvIgnoreException(const HVChannelException& exception);
