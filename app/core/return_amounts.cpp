/*
 * Works out what a partial return pays back, with 128-bit integer products so that proportional
 * shares are exact until they are rounded.
 */
#include "core/return_amounts.h"

#include <algorithm>
#include <cmath>

namespace ReturnAmounts {

Cents refund(Cents linesWorth, Cents gross, Cents total, Cents alreadyRefunded, bool completesSale)
{
    const Cents left = std::max(Cents(), total - alreadyRefunded);
    if (completesSale)
        return left;
    if (gross <= Cents() || linesWorth <= Cents())
        return Cents();
    // linesWorth x total / gross, rounded half away from zero, without
    // overflowing for the largest amounts.
    const __int128 product = static_cast<__int128>(linesWorth.cents()) * total.cents();
    const __int128 g = gross.cents();
    // Doubling both sides adds the half before the truncating division: 333 cents out of 1000
    // gross, with a total of 900, gives 600400 / 2000 = 300.
    const __int128 share = (2 * product + g) / (2 * g);
    return std::min(left, Cents::fromCents(static_cast<qint64>(share)));
}

Cents lineWorth(Cents unitPrice, Cents lineDiscount, qint64 soldThousandths, qint64 returnedThousandths)
{
    if (returnedThousandths <= 0)
        return Cents();
    const Cents worth = unitPrice.times(double(returnedThousandths) / 1000.0);
    if (lineDiscount <= Cents() || soldThousandths <= 0)
        return worth;
    // Capping the returned units at the sold ones keeps the share within the line's discount: 50
    // cents off 3000 sold, with 1000 returned, takes off 103000 / 6000 = 17.
    const __int128 product =
        static_cast<__int128>(lineDiscount.cents()) * std::min(returnedThousandths, soldThousandths);
    const __int128 sold = soldThousandths;
    const Cents share = Cents::fromCents(static_cast<qint64>((2 * product + sold) / (2 * sold)));
    return std::max(Cents(), worth - share);
}

qint64 thousandths(double quantity)
{
    return std::llround(quantity * 1000.0);
}

} // namespace ReturnAmounts
