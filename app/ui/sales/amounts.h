#pragma once

#include "core/money.h"

#include <QString>
#include <cmath>

// The amounts these screens show and add up, in whole cents.
namespace Amounts {

inline qint64 toCents(double amount)
{
    return static_cast<qint64>(std::llround(amount * 100.0));
}

inline QString format(qint64 cents, const QString& symbol)
{
    return Money::format(static_cast<double>(cents) / 100.0, symbol);
}

inline QString format(double amount, const QString& symbol)
{
    return format(toCents(amount), symbol);
}

} // namespace Amounts
