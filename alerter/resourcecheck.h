// The start-up check that the compiled-in interface resources are the ones
// the program was built with: a SHA-256 over their names and contents,
// compared with the digest made when the program was built.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace brs::alerter {

// Registers the compiled-in resources; once per process.
void loadInterfaceResources();

// The resource paths the digest covers, in order.
QStringList interfaceResourcePaths();
// The digest of the resources as they are now (hex); empty when one is
// missing.
QByteArray interfaceResourceDigest();
bool interfaceResourcesUnmodified();

}  // namespace brs::alerter
