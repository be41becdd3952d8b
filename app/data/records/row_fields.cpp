#include "data/records/row_fields.h"

#include "core/errors.h"

#include <cmath>

namespace RowFields {
namespace {

// The column's value, or nullptr when it is missing or null. It points into
// row and lives as long as row does.
const QVariant* present(const QVariantMap& row, const QString& column)
{
    const auto it = row.constFind(column);
    if (it == row.constEnd() || !it->isValid() || it->isNull())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongKind(const QString& column)
{
    throw ArgumentError(QStringLiteral("Valor no valido en la columna %1").arg(column));
}

[[noreturn]] void missing(const QString& column)
{
    throw ArgumentError(QStringLiteral("Falta la columna %1").arg(column));
}

bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

QString asText(const QVariant& v, const QString& column)
{
    if (v.typeId() != QMetaType::QString)
        wrongKind(column);
    return *static_cast<const QString*>(v.constData());
}

qint64 asWhole(const QVariant& v, const QString& column)
{
    if (!isNumber(v))
        wrongKind(column);
    if (isInteger(v))
        return v.toLongLong();
    return static_cast<qint64>(std::trunc(v.toDouble()));
}

} // namespace

QString text(const QVariantMap& row, const QString& column, const QString& fallback)
{
    const QVariant* v = present(row, column);
    if (v)
        return asText(*v, column);
    // Never a null QString: it would be bound as SQL NULL when written back.
    return fallback.isNull() ? QStringLiteral("") : fallback;
}

QString requiredText(const QVariantMap& row, const QString& column)
{
    const QVariant* v = present(row, column);
    if (!v)
        missing(column);
    return asText(*v, column);
}

std::optional<QString> optionalText(const QVariantMap& row, const QString& column)
{
    const QVariant* v = present(row, column);
    if (!v)
        return std::nullopt;
    return asText(*v, column);
}

bool flag(const QVariantMap& row, const QString& column, bool fallback)
{
    const QVariant* v = present(row, column);
    if (!v)
        return fallback;
    if (!isInteger(*v))
        wrongKind(column);
    return v->toLongLong() == 1;
}

double real(const QVariantMap& row, const QString& column, double fallback)
{
    const QVariant* v = present(row, column);
    if (!v)
        return fallback;
    if (!isNumber(*v))
        wrongKind(column);
    return v->toDouble();
}

qint64 whole(const QVariantMap& row, const QString& column, qint64 fallback)
{
    const QVariant* v = present(row, column);
    if (!v)
        return fallback;
    return asWhole(*v, column);
}

qint64 wholeRequired(const QVariantMap& row, const QString& column)
{
    const QVariant* v = present(row, column);
    if (!v)
        missing(column);
    return asWhole(*v, column);
}

QVariantMap written(QVariantMap row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it->typeId() == QMetaType::QString && !it->isNull() && it->toString().isNull())
            *it = QStringLiteral("");
    }
    return row;
}

QDateTime dateTime(const QVariantMap& row, const QString& column)
{
    const QVariant* v = present(row, column);
    if (!v)
        missing(column);
    if (!isNumber(*v))
        wrongKind(column);
    const qint64 ms = isInteger(*v) ? v->toLongLong() : static_cast<qint64>(v->toDouble());
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace RowFields
