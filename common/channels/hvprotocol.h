// A protocol as the channel layer sees it: the method table of the adaptor
// class generated from the protocol's introspection XML. Both ends check
// calls against it: the receiver admits only its methods (the protocol
// checker), the sender converts arguments to its parameter types.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <vector>

struct HVProtocolMethod {
    QString member;
    QList<QMetaType> parameterTypes;  // without the trailing code
    QMetaType resultType;             // QMetaType::Void when nothing is returned
    bool oneWay = false;
    QString signature;                // D-Bus input signature, code included

    bool returnsValue() const { return resultType.id() != QMetaType::Void; }
};

class HVProtocol {
public:
    // adaptor: the staticMetaObject of a generated adaptor class. A method
    // is admitted when its last parameter is the one-byte code and the
    // code can cover every other parameter; any other is left out, with a
    // log line.
    explicit HVProtocol(const QMetaObject& adaptor);

    const QString& interfaceName() const { return interfaceName_; }
    const QString& introspection() const { return introspection_; }
    const std::vector<HVProtocolMethod>& methods() const { return methods_; }
    // The method with this member name; nullptr when it is not part of the protocol.
    const HVProtocolMethod* method(const QString& member) const;

private:
    QString interfaceName_;
    QString introspection_;
    std::vector<HVProtocolMethod> methods_;
};

// Converts a value to a protocol type: an exact match, a D-Bus argument
// demarshalled into the type, or a number converted to another number
// type that holds it exactly. Anything else fails (false), so a wrong
// argument is never guessed.
bool hvConvertToType(const QVariant& value, QMetaType type, QVariant& out);
