/*
 * Turns call arguments into one byte string. A switch on the QVariant's type id picks the encoding
 * of each scalar, a list of byte arrays is joined directly, and any other sequence is walked with
 * each element encoded recursively. Elements are joined with no length or separator between them,
 * so the list overload gives the same bytes as encoding each argument and concatenating the
 * results.
 */
#include "canonical_bytes.h"

#include <QtCore/QSequentialIterable>
#include <QtCore/QtEndian>

#include <bit>
#include <cstring>

namespace {

template <typename T>
QByteArray bigEndian(T value) {
    char bytes[sizeof(T)];
    // qToBigEndian writes the value's sizeof(T) bytes most significant first, so qint32 258
    // becomes 00 00 01 02 and quint16 258 becomes 01 02.
    qToBigEndian(value, bytes);
    return QByteArray(bytes, sizeof(T));
}

QByteArray ofDouble(double value) {
    // bit_cast keeps the double's exact bit pattern, so 0.0 and -0.0 give different bytes even
    // though they compare equal.
    return bigEndian(std::bit_cast<quint64>(value));
}

}  // namespace

QByteArray hvCanonicalBytes(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: return value.toByteArray();
    case QMetaType::QString: return value.toString().toUtf8();
    case QMetaType::UChar: return QByteArray(1, char(value.value<uchar>()));
    case QMetaType::Bool: return QByteArray(1, char(value.toBool() ? 1 : 0));
    case QMetaType::UShort: return bigEndian(value.value<quint16>());
    case QMetaType::Short: return bigEndian(value.value<qint16>());
    case QMetaType::Int: return bigEndian(value.value<qint32>());
    case QMetaType::UInt: return bigEndian(value.value<quint32>());
    case QMetaType::LongLong: return bigEndian(value.value<qint64>());
    case QMetaType::ULongLong: return bigEndian(value.value<quint64>());
    case QMetaType::Double: return ofDouble(value.toDouble());
    default: break;
    }
    // Lists of records (a whole rule set) are joined directly: the general
    // path below boxes every element in a QVariant of its own.
    if (value.metaType() == QMetaType::fromType<QList<QByteArray>>()) {
        // The metaType check above guarantees that constData holds a QList<QByteArray>. The sizes
        // are summed first so that reserve allocates once.
        const auto& list = *static_cast<const QList<QByteArray>*>(value.constData());
        qsizetype size = 0;
        for (const QByteArray& element : list) size += element.size();
        QByteArray bytes;
        bytes.reserve(size);
        for (const QByteArray& element : list) bytes += element;
        return bytes;
    }
    // Nested sequences recurse element by element, so a list of lists flattens into one run of
    // bytes with no trace of where each inner list ended.
    if (value.canConvert<QVariantList>()) {
        QByteArray bytes;
        for (const QVariant& element : value.value<QSequentialIterable>()) {
            bytes += hvCanonicalBytes(element);
        }
        return bytes;
    }
    // An invalid QVariant has no type name, hence the "(invalid)" fallback in the message.
    throw HVCanonicalTypeError(std::string("no canonical bytes for type ") +
                               (value.metaType().name() ? value.metaType().name() : "(invalid)"));
}

QByteArray hvCanonicalBytes(const QVariantList& values) {
    QByteArray bytes;
    for (const QVariant& value : values) bytes += hvCanonicalBytes(value);
    return bytes;
}
