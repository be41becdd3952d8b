/*
 * Derives a sale's figures in a fixed order: discount, net, then one rounded tax step. The
 * remaining figure comes from adding or subtracting, so no second rounding can disagree.
 */
#include "core/sale_amounts.h"

#include <algorithm>

SaleAmounts SaleAmounts::of(Cents gross, Cents discount, double taxRatePercent, bool pricesIncludeTax)
{
    SaleAmounts a;
    a.gross = gross;
    // std::clamp needs an upper bound not below the lower one, so a negative gross counts as 0.
    a.discount = std::clamp(discount, Cents(), std::max(gross, Cents()));
    a.net = std::max(gross - a.discount, Cents());
    if (pricesIncludeTax) {
        a.subtotal = a.net.withoutRate(taxRatePercent);
        // 1000 at 18 percent: subtotal 847, tax 153.
        a.tax = a.net - a.subtotal;
        a.total = a.net;
    } else {
        a.subtotal = a.net;
        a.tax = a.net.percent(taxRatePercent);
        a.total = a.net + a.tax;
    }
    return a;
}

SaleAmounts SaleAmounts::of(const QList<Cents>& lineAmounts, Cents discount, double taxRatePercent,
                            bool pricesIncludeTax)
{
    Cents gross;
    for (Cents amount : lineAmounts)
        gross += amount;
    return of(gross, discount, taxRatePercent, pricesIncludeTax);
}

Cents SaleAmounts::changeFor(Cents received) const
{
    return received > total ? received - total : Cents();
}
