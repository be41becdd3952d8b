#pragma once

#include "core/cents.h"

#include <QString>

class SqlExecutor;

// The checks every repository makes before it writes: a value that no shop
// can have is refused with an ArgumentError whose text names the field, and
// nothing is written. `what` names the field in lower case with its article
// ("el nombre del producto"); the messages are built around it.
namespace WriteChecks {

inline constexpr int nameLength = 200;
inline constexpr int textLength = 1000;

// The text trimmed; refuses it when empty or longer than maxLength.
QString requiredText(const QString& text, const QString& what, int maxLength = nameLength);
// The text trimmed (it may be empty); refuses it when longer than maxLength.
QString optionalText(const QString& text, const QString& what, int maxLength = nameLength);
// A product's scale code: empty, or up to 8 digits, returned trimmed and
// without leading zeros ("00012" is "12").
QString scaleCode(const QString& text, const QString& what);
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
