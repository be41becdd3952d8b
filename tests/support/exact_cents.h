#pragma once

#include "core/cents.h"

#include <QVariant>
#include <limits>

// The whole cents a stored REAL amount holds, or a value no amount has when
// it holds anything beyond them (7.630000000000003 is not 7.63). Stored
// amounts are compared through this, never with a fuzzy double comparison.
inline qint64 storedCents(const QVariant& v)
{
    const double d = v.toDouble();
    const auto c = Cents::tryFromDouble(d);
    return c && c->toDouble() == d ? c->cents() : std::numeric_limits<qint64>::min();
}

// An expected amount written as a decimal number, in cents.
inline qint64 centsOf(double amount)
{
    return Cents::fromDouble(amount).cents();
}
