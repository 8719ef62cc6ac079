// The D-Bus types of the system's protocols beyond QtDBus's own: the
// reply of getAppListing and the arrays of "zero or one value" results.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QStringList>
#include <QtDBus/QDBusArgument>

// getAppListing's reply (aayau): every application rule as its record bytes,
// and the file numbers of the applications that need a re-check.
struct BRSAppListing {
    QList<QByteArray> rules;
    QList<uint> staleFileIds;

    friend bool operator==(const BRSAppListing&, const BRSAppListing&) = default;
};
Q_DECLARE_METATYPE(BRSAppListing)

QDBusArgument& operator<<(QDBusArgument& arg, const BRSAppListing& listing);
const QDBusArgument& operator>>(const QDBusArgument& arg, BRSAppListing& listing);

// Registers every type above (and the list types the protocols use) with
// QtDBus. Safe to call any number of times from any thread.
void brsRegisterDBusTypes();
