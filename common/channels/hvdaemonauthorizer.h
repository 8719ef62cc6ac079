// The one-byte message authentication every cross-process call carries.
// All processes of the machine read the same 32-bit connection key from the
// driver, so they accept each other's calls; a process with another key is
// refused. The authorizer holds no mutable state and is shared by threads.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <array>
#include <cstdint>

class HVDaemonAuthorizer {
public:
    // initWithKey: the key's four bytes, most significant first.
    explicit HVDaemonAuthorizer(quint32 key);

    const std::array<quint8, 4>& authkey() const { return authkey_; }

    // The code over a message's components: one byte, as a data object.
    // Only data components (QByteArray) count; any other component (ports,
    // numbers, ...) is skipped.
    QByteArray authenticationDataForComponents(const QVariantList& components) const;

    // True when the code over the components equals the received data
    // byte for byte (so received data of another length never matches).
    bool authenticateComponents(const QVariantList& components, const QByteArray& data) const;

    // The code of a D-Bus call: one data component made of the member name's
    // UTF-8 bytes and the canonical bytes of the arguments before the code.
    quint8 codeForCall(const QString& member, const QVariantList& arguments) const;

private:
    quint8 codeOfBytes(const QByteArray& bytes, quint8 accumulator) const;

    std::array<quint8, 4> authkey_;
};
