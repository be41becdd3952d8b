#include "data/records/row_fields.h"

#include "core/errors.h"

#include <cmath>

namespace RowFields {
namespace {

std::optional<QVariant> present(const QVariantMap& row, const char* column)
{
    const auto it = row.constFind(QString::fromLatin1(column));
    if (it == row.constEnd() || !it->isValid() || it->isNull())
        return std::nullopt;
    return *it;
}

[[noreturn]] void wrongKind(const char* column)
{
    throw ArgumentError(QStringLiteral("Valor no valido en la columna %1").arg(QString::fromLatin1(column)));
}

[[noreturn]] void missing(const char* column)
{
    throw ArgumentError(QStringLiteral("Falta la columna %1").arg(QString::fromLatin1(column)));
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

QString asText(const QVariant& v, const char* column)
{
    if (v.typeId() != QMetaType::QString)
        wrongKind(column);
    return v.toString();
}

} // namespace

QString text(const QVariantMap& row, const char* column, const QString& fallback)
{
    const auto v = present(row, column);
    if (v)
        return asText(*v, column);
    // Never a null QString: it would be bound as SQL NULL when written back.
    return fallback.isNull() ? QStringLiteral("") : fallback;
}

QString requiredText(const QVariantMap& row, const char* column)
{
    const auto v = present(row, column);
    if (!v)
        missing(column);
    return asText(*v, column);
}

std::optional<QString> optionalText(const QVariantMap& row, const char* column)
{
    const auto v = present(row, column);
    if (!v)
        return std::nullopt;
    return asText(*v, column);
}

bool flag(const QVariantMap& row, const char* column, bool fallback)
{
    const auto v = present(row, column);
    if (!v)
        return fallback;
    if (!isInteger(*v))
        wrongKind(column);
    return v->toLongLong() == 1;
}

double real(const QVariantMap& row, const char* column, double fallback)
{
    const auto v = present(row, column);
    if (!v)
        return fallback;
    if (!isNumber(*v))
        wrongKind(column);
    return v->toDouble();
}

qint64 whole(const QVariantMap& row, const char* column, qint64 fallback)
{
    const auto v = present(row, column);
    if (!v)
        return fallback;
    if (!isNumber(*v))
        wrongKind(column);
    if (isInteger(*v))
        return v->toLongLong();
    return static_cast<qint64>(std::trunc(v->toDouble()));
}

qint64 wholeRequired(const QVariantMap& row, const char* column)
{
    if (!present(row, column))
        missing(column);
    return whole(row, column, 0);
}

QVariantMap written(QVariantMap row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it->typeId() == QMetaType::QString && !it->isNull() && it->toString().isNull())
            *it = QStringLiteral("");
    }
    return row;
}

QDateTime dateTime(const QVariantMap& row, const char* column)
{
    const auto v = present(row, column);
    if (!v)
        missing(column);
    if (!isNumber(*v))
        wrongKind(column);
    const qint64 ms = isInteger(*v) ? v->toLongLong() : static_cast<qint64>(v->toDouble());
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace RowFields
