/*
 * Derives a one-byte code from the four key bytes by folding every byte of the data components
 * into an 8-bit accumulator. codeForCall packs a member name and its arguments into one such
 * component.
 */
#include "hvdaemonauthorizer.h"

#include "canonical_bytes.h"

HVDaemonAuthorizer::HVDaemonAuthorizer(quint32 key)
    : authkey_{quint8(key >> 24), quint8(key >> 16), quint8(key >> 8), quint8(key)} {}

quint8 HVDaemonAuthorizer::codeOfBytes(const QByteArray& bytes, quint8 accumulator) const {
    const auto [k0, k1, k2, k3] = authkey_;
    for (char c : bytes) {
        const quint8 x = quint8(c);
        // Every step is taken modulo 256.
        const quint8 product = quint8(x * k1);
        // Worked example: with key {1, 2, 3, 4} and byte 5, product = 10, 1 ^ 10 = 11, sum = 4 +
        // 11 = 15, and 3 ^ 15 = 12, so an accumulator of 0 becomes 12.
        const quint8 sum = quint8(k3 + quint8(k0 ^ product));
        accumulator ^= quint8(k2 ^ sum);
    }
    return accumulator;
}

QByteArray HVDaemonAuthorizer::authenticationDataForComponents(const QVariantList& components) const {
    quint8 accumulator = 0;
    for (const QVariant& component : components) {
        // Components that are not data are skipped, so an empty list, or one without data, gives
        // the code 0x00.
        if (component.metaType() != QMetaType::fromType<QByteArray>()) continue;
        accumulator = codeOfBytes(component.toByteArray(), accumulator);
    }
    return QByteArray(1, char(accumulator));
}

bool HVDaemonAuthorizer::authenticateComponents(const QVariantList& components,
                                                const QByteArray& data) const {
    return authenticationDataForComponents(components) == data;
}

quint8 HVDaemonAuthorizer::codeForCall(const QString& member, const QVariantList& arguments) const {
    QByteArray component = member.toUtf8();
    // The name and the argument bytes are joined with nothing between them, and the whole is
    // passed as a single data component.
    component += hvCanonicalBytes(arguments);
    return quint8(authenticationDataForComponents({component}).at(0));
}
