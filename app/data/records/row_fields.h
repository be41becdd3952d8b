#pragma once

#include "data/records/row_cell.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Reading one column of a row for a record. A value of the wrong kind throws
// ArgumentError; a missing or null column takes the default, or throws when
// the column is required. Callers name the column with QStringLiteral, which
// builds no string per call (every row of a result looks up every column).
//
// A row is either a QVariantMap (a record's fromMap) or anything with a
// cell(column) member giving a RowCell, such as the current row of a running
// statement (ColumnRow, a record's fromRow). The checks are the same for both.
namespace RowFields {

RowCell cellOf(const QVariantMap& row, const QString& column);

template <typename Row>
RowCell cellOf(const Row& row, const QString& column)
{
    return row.cell(column);
}

namespace checked {
QString text(const RowCell& cell, const QString& column, const QString& fallback);
QString requiredText(const RowCell& cell, const QString& column);
std::optional<QString> optionalText(const RowCell& cell, const QString& column);
bool flag(const RowCell& cell, const QString& column, bool fallback);
double real(const RowCell& cell, const QString& column, double fallback);
qint64 whole(const RowCell& cell, const QString& column, qint64 fallback);
qint64 wholeRequired(const RowCell& cell, const QString& column);
QDateTime dateTime(const RowCell& cell, const QString& column);
} // namespace checked

template <typename Row>
QString text(const Row& row, const QString& column, const QString& fallback)
{
    return checked::text(cellOf(row, column), column, fallback);
}
template <typename Row>
QString requiredText(const Row& row, const QString& column)
{
    return checked::requiredText(cellOf(row, column), column);
}
template <typename Row>
std::optional<QString> optionalText(const Row& row, const QString& column)
{
    return checked::optionalText(cellOf(row, column), column);
}
template <typename Row>
bool flag(const Row& row, const QString& column, bool fallback)
{
    return checked::flag(cellOf(row, column), column, fallback);
}
template <typename Row>
double real(const Row& row, const QString& column, double fallback)
{
    return checked::real(cellOf(row, column), column, fallback);
}
template <typename Row>
qint64 whole(const Row& row, const QString& column, qint64 fallback)
{
    return checked::whole(cellOf(row, column), column, fallback);
}
template <typename Row>
qint64 wholeRequired(const Row& row, const QString& column)
{
    return checked::wholeRequired(cellOf(row, column), column);
}
template <typename Row>
QDateTime dateTime(const Row& row, const QString& column)
{
    return checked::dateTime(cellOf(row, column), column);
}

// The row a toMap gives. A text field left as a null QString is written as
// "" (Qt binds a null QString as SQL NULL, which the NOT NULL text columns
// refuse); only an absent optional text (nullable()) reaches SQL as NULL.
QVariantMap written(QVariantMap row);

inline QVariant nullable(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace RowFields
