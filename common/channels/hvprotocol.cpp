#include "hvprotocol.h"

#include <QtCore/QMetaMethod>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMetaType>

#include <cstring>

#include "brsdbustypes.h"
#include "canonical_bytes.h"
#include "syslogger.h"

namespace {

QString classInfo(const QMetaObject& meta, const char* name) {
    int index = meta.indexOfClassInfo(name);
    return index < 0 ? QString() : QString::fromUtf8(meta.classInfo(index).value());
}

QString signatureOf(const QList<QMetaType>& types) {
    QString signature;
    for (QMetaType type : types) signature += QString::fromLatin1(QDBusMetaType::typeToSignature(type));
    return signature + QLatin1Char('y');
}

bool isNumber(QMetaType type) {
    switch (type.id()) {
    case QMetaType::UChar: case QMetaType::Char: case QMetaType::SChar: case QMetaType::Bool:
    case QMetaType::UShort: case QMetaType::Short: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Whether the authentication code can cover arguments of these types (so
// that computing it never fails while a call is on its way).
bool hasCanonicalBytes(const QList<QMetaType>& types) {
    for (QMetaType type : types) {
        try {
            hvCanonicalBytes(QVariant(type));
        } catch (const HVCanonicalTypeError&) {
            return false;
        }
    }
    return true;
}

}  // namespace

HVProtocol::HVProtocol(const QMetaObject& adaptor)
    : interfaceName_(classInfo(adaptor, "D-Bus Interface")),
      introspection_(classInfo(adaptor, "D-Bus Introspection")) {
    brsRegisterDBusTypes();
    for (int i = adaptor.methodOffset(); i < adaptor.methodCount(); ++i) {
        QMetaMethod m = adaptor.method(i);
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Public) continue;
        const int count = m.parameterCount();
        // Every protocol method ends with the one-byte code.
        if (count == 0 || m.parameterMetaType(count - 1).id() != QMetaType::UChar) {
            brs::logMessage("%s: %s lacks the authentication code; not admitted\n",
                            qPrintable(interfaceName_), m.name().constData());
            continue;
        }
        HVProtocolMethod method;
        method.member = QString::fromLatin1(m.name());
        for (int p = 0; p + 1 < count; ++p) method.parameterTypes.append(m.parameterMetaType(p));
        method.resultType = m.returnMetaType();
        method.oneWay = std::strcmp(m.tag(), "Q_NOREPLY") == 0;
        method.signature = signatureOf(method.parameterTypes);
        if (!hasCanonicalBytes(method.parameterTypes)) {
            brs::logMessage("%s: %s has an argument without canonical bytes; not admitted\n",
                            qPrintable(interfaceName_), qPrintable(method.member));
            continue;
        }
        methods_.push_back(std::move(method));
    }
}

const HVProtocolMethod* HVProtocol::method(const QString& member) const {
    for (const auto& m : methods_) {
        if (m.member == member) return &m;
    }
    return nullptr;
}

bool hvConvertToType(const QVariant& value, QMetaType type, QVariant& out) {
    if (value.metaType() == type) {
        out = value;
        return true;
    }
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QString::fromLatin1(QDBusMetaType::typeToSignature(type))) {
            return false;
        }
        out = QVariant(type);
        return QDBusMetaType::demarshall(argument, type, out.data());
    }
    if (isNumber(value.metaType()) && isNumber(type)) {
        // Only a value the type holds exactly: 300 is no byte, 2.5 no
        // integer, -1 no unsigned number.
        out = value;
        if (!out.convert(type)) return false;
        QVariant back = out;
        return back.convert(value.metaType()) && back == value &&
               (value.toDouble() < 0) == (out.toDouble() < 0);
    }
    return false;
}
