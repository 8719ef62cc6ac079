/*
 * Builds the channel exception, with what() set to "name: reason", along with the guard and the
 * handlers that callers pass to it.
 */
#include "hvchannelexception.h"

#include "syslogger.h"

HVChannelException::HVChannelException(QString name, QString reason)
    : std::runtime_error((name + QStringLiteral(": ") + reason).toStdString()),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

bool hvIsRefusal(const HVChannelException& exception) {
    // Covers both the service's own refusal and the bus policy's refusal; any other error name
    // counts as a failed connection or call.
    return exception.name() == QLatin1String(hvchannel::kAccessDeniedError) ||
           exception.name() == QLatin1String(hvchannel::kBusAccessDeniedError);
}

bool hvGuardedCall(const std::function<void()>& body,
                   const std::function<void(const HVChannelException&)>& onFailure) {
    try {
        body();
        return true;
    } catch (const HVChannelException& exception) {
        if (onFailure) onFailure(exception);
        return false;
    }
}

void hvLogDaemonException(const HVChannelException& exception) {
    brs::logMessage("BRSDaemon: Exception %s occurred: %s\n", qPrintable(exception.name()),
                    qPrintable(exception.reason()));
}

void hvIgnoreException(const HVChannelException&) {}
