/*
 * Derives the figures of a sale from its gross, discount and tax rate. The overload that takes a
 * gross does the tax arithmetic; the one for plain amounts adds them up and delegates to it. The
 * one for typed lines splits the gross by tax type, shares out the discount and sends just the
 * taxed base through it.
 */
#include "core/sale_amounts.h"

#include <algorithm>

SaleAmounts SaleAmounts::of(Cents gross, Cents discount, double taxRatePercent, bool pricesIncludeTax)
{
    SaleAmounts a;
    a.gross = gross;
    // std::clamp needs a low bound that does not exceed the high one, so the upper bound is held
    // at 0 for a negative gross.
    a.discount = std::clamp(discount, Cents(), std::max(gross, Cents()));
    a.net = std::max(gross - a.discount, Cents());
    if (pricesIncludeTax) {
        a.subtotal = a.net.withoutRate(taxRatePercent);
        // Taken by subtraction, not rounded on its own: a net of 1000 at 18% gives 847 and 153.
        a.tax = a.net - a.subtotal;
        a.total = a.net;
    } else {
        a.subtotal = a.net;
        a.tax = a.net.percent(taxRatePercent);
        a.total = a.net + a.tax;
    }
    a.gravada = a.subtotal;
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

SaleAmounts SaleAmounts::of(const QList<TaxedLine>& lines, Cents discount, double taxRatePercent,
                            bool pricesIncludeTax)
{
    constexpr int kinds = 3;
    Cents gross[kinds];
    Cents all;
    for (const TaxedLine& line : lines) {
        // The enum value is the array index, so Gravado, Exonerado and Inafecto must keep the
        // values 0, 1 and 2 used below.
        gross[static_cast<int>(line.type)] += line.amount;
        all += line.amount;
    }
    SaleAmounts a = of(gross[0], Cents(), taxRatePercent, pricesIncludeTax); // checks the rate
    a.gross = all;
    a.discount = std::clamp(discount, Cents(), std::max(all, Cents()));
    a.net = std::max(all - a.discount, Cents());

    // The discount in proportion to each base's lines, the cents left over
    // to the largest base.
    Cents share[kinds];
    Cents given;
    int largest = 0;
    for (int k = 0; k < kinds; ++k) {
        if (all > Cents() && gross[k] > Cents()) {
            // Truncates, so the shares never exceed the discount: 100 over three equal bases gives
            // 33 each, and the cent left over goes to the first of them.
            const __int128 part = static_cast<__int128>(a.discount.cents()) * gross[k].cents() / all.cents();
            share[k] = Cents::fromCents(static_cast<qint64>(part));
        }
        given += share[k];
        if (gross[k] > gross[largest])
            largest = k;
    }
    share[largest] += a.discount - given;

    // The discount is already out of this base, so it is passed as zero.
    const SaleAmounts taxed = of(gross[0] - share[0], Cents(), taxRatePercent, pricesIncludeTax);
    a.gravada = taxed.subtotal;
    a.tax = taxed.tax;
    a.exonerada = std::max(gross[1] - share[1], Cents());
    a.inafecta = std::max(gross[2] - share[2], Cents());
    a.subtotal = a.gravada + a.exonerada + a.inafecta;
    a.total = a.subtotal + a.tax;
    return a;
}

Cents SaleAmounts::base(TaxType type) const
{
    switch (type) {
    case TaxType::Exonerado:
        return exonerada;
    case TaxType::Inafecto:
        return inafecta;
    case TaxType::Gravado:
        break;
    }
    return gravada;
}

Cents SaleAmounts::changeFor(Cents received) const
{
    return received > total ? received - total : Cents();
}
