#include "resourcecheck.h"

#include <QCryptographicHash>
#include <QFile>

#include "alerter_resource_digest.h"

// The compiled-in resources of the brsalerter library, registered by name
// (a static library's resource object is otherwise dropped by the linker).
static void initAlerterResources() {
    Q_INIT_RESOURCE(alerter);
}

namespace brs::alerter {

void loadInterfaceResources() {
    initAlerterResources();
}

QStringList interfaceResourcePaths() {
    QStringList paths;
    for (const char* name : kInterfaceResourceNames) {
        paths << QStringLiteral(":/alerter/images/") + QString::fromLatin1(name);
    }
    return paths;
}

// For each resource "<name>:<sha256 of its bytes>\n", then the SHA-256 of
// that text: the same recipe the build uses.
QByteArray interfaceResourceDigest() {
    QByteArray listing;
    const QStringList paths = interfaceResourcePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly)) return {};
        listing += QByteArray(kInterfaceResourceNames[static_cast<std::size_t>(i)]) + ':' +
                   QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() + '\n';
    }
    return QCryptographicHash::hash(listing, QCryptographicHash::Sha256).toHex();
}

bool interfaceResourcesUnmodified() {
    return interfaceResourceDigest() == QByteArray(kInterfaceResourceDigest);
}

}  // namespace brs::alerter
