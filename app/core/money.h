#pragma once

#include <QString>

// Text of an amount of money: the currency symbol, a space, and the amount
// with thousands grouping and exactly two decimals ("S/ 1,234.50").
namespace Money {

// Rounds to cents with halves away from zero, judged on the double's exact
// binary value: 0.125 gives 0.13, but 1.005 (stored just below) gives 1.00.
QString format(double amount, const QString& symbol);

} // namespace Money
