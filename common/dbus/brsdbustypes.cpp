/*
 * Marshals BRSAppListing as a D-Bus structure of two arrays and registers it, together with the
 * list types the protocols use, with QtDBus exactly once per process.
 */
#include "brsdbustypes.h"

#include <QtDBus/QDBusMetaType>

#include <mutex>

QDBusArgument& operator<<(QDBusArgument& arg, const BRSAppListing& listing) {
    arg.beginStructure();
    // The field order here and in operator>> must match; it gives the structure's signature,
    // (aayau).
    arg << listing.rules << listing.staleFileIds;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, BRSAppListing& listing) {
    arg.beginStructure();
    arg >> listing.rules >> listing.staleFileIds;
    arg.endStructure();
    return arg;
}

void brsRegisterDBusTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<QList<QByteArray>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        qDBusRegisterMetaType<QList<double>>();
        qDBusRegisterMetaType<QList<int>>();
        qDBusRegisterMetaType<QList<uint>>();
        qDBusRegisterMetaType<BRSAppListing>();
    });
}
