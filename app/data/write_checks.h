#pragma once

#include "core/cents.h"
#include "core/column_rules.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <string_view>

class SqlExecutor;

// The checks every repository makes before it writes: a value that no shop
// can have is refused with an ArgumentError whose text names the field, and
// nothing is written. `what` names the field in lower case with its article
// ("el nombre del producto"); the messages are built around it.
//
// The limits of a synchronised column are those of its rule in
// core/column_rules.h: what one computer writes, every other one takes.
namespace WriteChecks {

inline constexpr int nameLength = int(ColumnRules::nameChars);
inline constexpr int textLength = int(ColumnRules::longTextChars);

// The text trimmed; refuses it when empty, longer than maxLength or holding a NUL.
QString requiredText(const QString& text, const QString& what, int maxLength = nameLength);
// The text trimmed (it may be empty); refuses it when longer than maxLength or holding a NUL.
QString optionalText(const QString& text, const QString& what, int maxLength = nameLength);
// An identity document's number, trimmed (it may be empty); refuses a DNI
// that is not 8 digits and a RUC whose check digit is wrong.
QString documentNumber(const QString& type, const QString& number, const QString& what);
// A product's scale code: empty, or up to 8 digits, returned trimmed and
// without leading zeros ("00012" is "12").
QString scaleCode(const QString& text, const QString& what);

// The text for a column of a synchronised table, trimmed and checked
// against the column's rule (empty, length, NUL, allowed values).
QString text(std::string_view entity, std::string_view column, const QString& value, const QString& what);
// Refuses a value that the column's rule does not take; the message names `what`.
void value(std::string_view entity, std::string_view column, const QVariant& value, const QString& what);
// Refuses a row (a record's toMap(), a stamped row) when a column is not
// one of the table's or a value breaks its rule. synced is left out.
void row(std::string_view entity, const QVariantMap& row);
// An amount of money: finite, not negative, within Cents' range; returned
// rounded to cents.
Cents amount(double value, const QString& what);
// A count of units that must be finite and greater than zero.
double positiveQuantity(double value, const QString& what);
// A finite number of units not below zero (minimum stock, wholesale minimum).
double nonNegativeQuantity(double value, const QString& what);
// A finite number of units of either sign (a stock, a stock change).
double finiteQuantity(double value, const QString& what);
// A tax rate in percent, from 0 to 100.
double taxRate(double value);
// A percentage from 0 to 100 (a seller's largest discount).
double percent(double value, const QString& what);

// Refuses an id that names no row of the table in the company (deleted rows
// count: they still exist). `table` is one of our own table names.
void existsInCompany(SqlExecutor& ex, const QString& table, const QString& id, const QString& companyId,
                     const QString& what);

// For a row about to be created or replaced: refuses an id that another
// company's row already has, and a record of another company.
void ownedOrNew(SqlExecutor& ex, const QString& table, const QString& id, const QString& recordCompanyId,
                const QString& companyId, const QString& what);

} // namespace WriteChecks
