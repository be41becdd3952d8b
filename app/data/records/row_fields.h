#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Reading one column of a row for a record's fromMap. A value of the wrong
// kind throws ArgumentError; a missing or null column takes the default, or
// throws when the column is required. Callers name the column with
// QStringLiteral, which builds no string per call (every row of a result
// looks up every column).
namespace RowFields {

QString text(const QVariantMap& row, const QString& column, const QString& fallback);
QString requiredText(const QVariantMap& row, const QString& column);
std::optional<QString> optionalText(const QVariantMap& row, const QString& column);
bool flag(const QVariantMap& row, const QString& column, bool fallback);
double real(const QVariantMap& row, const QString& column, double fallback);
qint64 whole(const QVariantMap& row, const QString& column, qint64 fallback);
qint64 wholeRequired(const QVariantMap& row, const QString& column);
QDateTime dateTime(const QVariantMap& row, const QString& column);

// The row a toMap gives. A text field left as a null QString is written as
// "" (Qt binds a null QString as SQL NULL, which the NOT NULL text columns
// refuse); only an absent optional text (nullable()) reaches SQL as NULL.
QVariantMap written(QVariantMap row);

inline QVariant nullable(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace RowFields
