#pragma once

#include "core/cents.h"

#include <QString>

// The amounts these screens show and add up, as whole cents. A stored value
// that is not a usable amount (not finite, beyond Cents::maxCents) counts as
// zero rather than stopping the list that shows it.
namespace Amounts {

inline Cents of(double stored)
{
    return Cents::tryFromDouble(stored).value_or(Cents());
}

inline qint64 toCents(double stored)
{
    return of(stored).cents();
}

inline QString format(qint64 cents, const QString& symbol)
{
    return Cents::fromCents(cents).format(symbol);
}

inline QString format(double stored, const QString& symbol)
{
    return of(stored).format(symbol);
}

} // namespace Amounts
