/*
 * Checks single column values for the record readers. Both kinds of row are first reduced to a
 * RowCell, by cellOf here for a map or by the row's own cell() otherwise. The functions in checked
 * then decide by the cell's kind whether to return the value, take the fallback or throw. written
 * works in the other direction, on the map a toMap has built. Nothing here keeps state between
 * calls.
 */
#include "data/records/row_fields.h"

#include "core/errors.h"

#include <cmath>

namespace RowFields {
namespace {

// Being noreturn lets asWhole end in this call without a return value.
[[noreturn]] void wrongKind(const QString& column)
{
    throw ArgumentError(QStringLiteral("Valor no válido en la columna %1").arg(column));
}

[[noreturn]] void missing(const QString& column)
{
    throw ArgumentError(QStringLiteral("Falta la columna %1").arg(column));
}

bool isNumber(const RowCell& cell)
{
    return cell.kind == RowCell::Kind::Integer || cell.kind == RowCell::Kind::Real;
}

QString asText(const RowCell& cell, const QString& column)
{
    if (cell.kind != RowCell::Kind::Text)
        wrongKind(column);
    return cell.text;
}

// Cuts towards zero: 3.9 gives 3 and -3.9 gives -3.
qint64 asWhole(const RowCell& cell, const QString& column)
{
    if (cell.kind == RowCell::Kind::Integer)
        return cell.integer;
    if (cell.kind == RowCell::Kind::Real)
        return static_cast<qint64>(std::trunc(cell.real));
    wrongKind(column);
}

// Other counts as present, so a blob in an optional column throws instead of being hidden by the
// fallback.
bool present(const RowCell& cell)
{
    return cell.kind != RowCell::Kind::Absent;
}

} // namespace

// Overload resolution picks this over the cellOf template for a QVariantMap, which has no cell()
// member.
RowCell cellOf(const QVariantMap& row, const QString& column)
{
    RowCell cell;
    const auto it = row.constFind(column);
    // No such key, an invalid QVariant and a null one all give the default Absent cell.
    if (it == row.constEnd() || !it->isValid() || it->isNull())
        return cell;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    // A bool becomes 1 or 0, the form flag expects.
    case QMetaType::Bool:
        cell.kind = RowCell::Kind::Integer;
        cell.integer = it->toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        cell.kind = RowCell::Kind::Real;
        cell.real = it->toDouble();
        break;
    case QMetaType::QString:
        cell.kind = RowCell::Kind::Text;
        // The case label has proved the type, so the string is read in place without a conversion.
        cell.text = *static_cast<const QString*>(it->constData());
        break;
    default:
        cell.kind = RowCell::Kind::Other;
        break;
    }
    return cell;
}

namespace checked {

QString text(const RowCell& cell, const QString& column, const QString& fallback)
{
    if (present(cell))
        return asText(cell, column);
    // Never a null QString: it would be bound as SQL NULL when written back.
    return fallback.isNull() ? QStringLiteral("") : fallback;
}

QString requiredText(const RowCell& cell, const QString& column)
{
    if (!present(cell))
        missing(column);
    return asText(cell, column);
}

std::optional<QString> optionalText(const RowCell& cell, const QString& column)
{
    if (!present(cell))
        return std::nullopt;
    return asText(cell, column);
}

bool flag(const RowCell& cell, const QString& column, bool fallback)
{
    if (!present(cell))
        return fallback;
    // Stricter than real and whole: the real 1.0 is refused, and so is the text "1".
    if (cell.kind != RowCell::Kind::Integer)
        wrongKind(column);
    return cell.integer == 1;
}

double real(const RowCell& cell, const QString& column, double fallback)
{
    if (!present(cell))
        return fallback;
    if (cell.kind == RowCell::Kind::Integer)
        return static_cast<double>(cell.integer);
    if (cell.kind != RowCell::Kind::Real)
        wrongKind(column);
    return cell.real;
}

qint64 whole(const RowCell& cell, const QString& column, qint64 fallback)
{
    if (!present(cell))
        return fallback;
    return asWhole(cell, column);
}

qint64 wholeRequired(const RowCell& cell, const QString& column)
{
    if (!present(cell))
        missing(column);
    return asWhole(cell, column);
}

QDateTime dateTime(const RowCell& cell, const QString& column)
{
    if (!present(cell))
        missing(column);
    if (!isNumber(cell))
        wrongKind(column);
    // The cast drops any part of a millisecond.
    const qint64 ms = cell.kind == RowCell::Kind::Integer ? cell.integer : static_cast<qint64>(cell.real);
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace checked

QVariantMap written(QVariantMap row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        // The two null tests differ. QVariant::isNull is true for the typed null from nullable,
        // which must stay NULL. In Qt 6 it is false for a variant holding a null QString, which
        // toString().isNull() then finds.
        if (it->typeId() == QMetaType::QString && !it->isNull() && it->toString().isNull())
            *it = QStringLiteral("");
    }
    return row;
}

} // namespace RowFields
