// The canonical bytes of call arguments, over which the authentication code
// of a D-Bus call is computed: data as its bytes, strings as UTF-8, integers
// big-endian at their width, doubles as IEEE-754 big-endian, arrays as their
// elements in order. Both sides compute them from the same native values
// (the protocol's parameter types), so marshalling details never matter.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariantList>

#include <stdexcept>

// Thrown for a value whose type has no canonical form (a protocol never
// carries one; seeing it means a programming fault, not bad input).
class HVCanonicalTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray hvCanonicalBytes(const QVariant& value);
QByteArray hvCanonicalBytes(const QVariantList& values);
