#include "hvprotocolchecker.h"

#include <QtCore/QMetaMethod>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include "hvchannelexception.h"
#include "syslogger.h"

namespace {

QByteArray targetSignature(const HVProtocolMethod& method) {
    QByteArray signature = method.member.toLatin1() + '(';
    for (qsizetype i = 0; i < method.parameterTypes.size(); ++i) {
        if (i > 0) signature += ',';
        signature += method.parameterTypes[i].name();
    }
    return QMetaObject::normalizedSignature(signature + ')');
}

}  // namespace

HVProtocolChecker::HVProtocolChecker(const QMetaObject& protocol, QObject* target,
                                     const HVDaemonAuthorizer& authorizer, QString serviceName,
                                     HVAccessPolicy* access)
    : protocol_(protocol), target_(target), authorizer_(authorizer),
      serviceName_(std::move(serviceName)), access_(access),
      callers_(new HVCallerCache(this)) {}

bool HVProtocolChecker::watchCallers(const QDBusConnection& connection) {
    return access_ == nullptr || callers_->watch(connection);
}

void HVProtocolChecker::unwatchCallers(const QDBusConnection& connection) {
    if (access_ != nullptr) callers_->unwatch(connection);
}

bool HVProtocolChecker::bindTarget(QString* missing) {
    bindings_.clear();
    const QMetaObject* meta = target_->metaObject();
    for (const HVProtocolMethod& method : protocol_.methods()) {
        const QByteArray signature = targetSignature(method);
        const int index = meta->indexOfMethod(signature.constData());
        if (index < 0 || meta->method(index).returnMetaType() != method.resultType) {
            if (missing) *missing = QString::fromLatin1(signature);
            bindings_.clear();
            return false;
        }
        bindings_.push_back({&method, index});
    }
    return true;
}

QString HVProtocolChecker::introspect(const QString&) const {
    return protocol_.introspection();
}

const HVProtocolChecker::Binding* HVProtocolChecker::bindingFor(const QDBusMessage& message) const {
    if (!message.interface().isEmpty() && message.interface() != protocol_.interfaceName()) {
        return nullptr;
    }
    for (const Binding& binding : bindings_) {
        if (binding.method->member == message.member()) return &binding;
    }
    return nullptr;
}

void HVProtocolChecker::refuse(const QDBusMessage& message, const QDBusConnection& connection,
                               const char* error, const QString& reason) const {
    if (message.isReplyRequired()) {
        connection.send(message.createErrorReply(QString::fromLatin1(error), reason));
    }
}

bool HVProtocolChecker::convertArguments(const QDBusMessage& message, const HVProtocolMethod& method,
                                         QVariantList& arguments) const {
    const QVariantList received = message.arguments();
    for (qsizetype i = 0; i < method.parameterTypes.size(); ++i) {
        QVariant value;
        if (!hvConvertToType(received[i], method.parameterTypes[i], value)) return false;
        arguments.append(value);
    }
    return true;
}

bool HVProtocolChecker::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) return false;

    const Binding* binding = bindingFor(message);
    if (binding == nullptr) {
        refuse(message, connection, hvchannel::kUnknownMethodError,
               QStringLiteral("%1 is not part of %2").arg(message.member(), protocol_.interfaceName()));
        return true;
    }
    const HVProtocolMethod& method = *binding->method;
    QVariantList arguments;
    if (message.signature() != method.signature || !convertArguments(message, method, arguments)) {
        refuse(message, connection, hvchannel::kInvalidArgsError,
               QStringLiteral("%1 takes (%2)").arg(method.member, method.signature));
        return true;
    }
    const quint8 received = message.arguments().constLast().value<uchar>();
    if (received != authorizer_.codeForCall(method.member, arguments)) {
        // Visible at the receiver too (a one-way call has no one else to
        // tell), but not once per call: any local user can send wrong codes.
        const std::optional<HVCaller> sender = callers_->caller(connection, message.service());
        const uint32_t uid = sender ? sender->uid : HVRefusalLog::kUnknownSender;
        if (wrongCodes_.shouldLog(uid, method.member.toStdString())) {
            brs::logMessage("%s: refused %s from uid %s, wrong authentication code\n",
                            qPrintable(serviceName_), qPrintable(method.member),
                            sender ? qPrintable(QString::number(uid)) : "unknown");
        }
        refuse(message, connection, hvchannel::kAuthenticationError,
               QStringLiteral("%1 refused: wrong authentication code").arg(method.member));
        return true;
    }
    std::optional<HVCaller> caller;
    if (!admitted(message, method, arguments, connection, caller)) return true;
    std::optional<HVCurrentCallerScope> scope;
    if (caller) scope.emplace(*caller);
    invoke(*binding, message, arguments, connection);
    return true;
}

bool HVProtocolChecker::admitted(const QDBusMessage& message, const HVProtocolMethod& method,
                                 const QVariantList& arguments, const QDBusConnection& connection,
                                 std::optional<HVCaller>& caller) {
    if (access_ == nullptr) return true;
    // For a received call the message's service is the sender's unique name.
    caller = callers_->caller(connection, message.service());
    if (access_->admits({serviceName_, method.member, arguments, caller ? &*caller : nullptr,
                         connection})) {
        return true;
    }
    refuse(message, connection, hvchannel::kAccessDeniedError,
           QStringLiteral("%1 refused: access denied").arg(method.member));
    return false;
}

void HVProtocolChecker::invoke(const Binding& binding, const QDBusMessage& message,
                               QVariantList& arguments, const QDBusConnection& connection) {
    const HVProtocolMethod& method = *binding.method;
    QVariant result = method.returnsValue() ? QVariant(method.resultType) : QVariant();
    std::vector<void*> argv;
    argv.push_back(method.returnsValue() ? result.data() : nullptr);
    for (QVariant& argument : arguments) argv.push_back(argument.data());
    QMetaObject::metacall(target_, QMetaObject::InvokeMetaMethod, binding.targetIndex, argv.data());
    if (!message.isReplyRequired()) return;
    connection.send(method.returnsValue() ? message.createReply(result) : message.createReply());
}
