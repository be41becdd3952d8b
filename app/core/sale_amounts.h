#pragma once

#include "core/cents.h"

#include <QList>

// The figures of a sale, all in whole cents, from the amounts of its lines
// (each quantity x unit price rounded once), the discount and the company's
// tax. The cart, checkout, the stored sale, the receipt and the electronic
// document all take them from here, so they agree to the cent, and the sum
// of the lines is an integer sum: the order of the lines changes nothing.
//
// With prices including the tax (rate r): subtotal = round(net / (1 + r)),
// tax = net - subtotal, total = net. Excluding it: tax = round(net x r),
// total = net + tax, subtotal = net. subtotal + tax = total always.
struct SaleAmounts {
    Cents gross;    // the sum of the lines
    Cents discount; // the discount taken: not below 0, not above the gross
    Cents net;      // gross - discount
    Cents subtotal; // "Op. gravada"
    Cents tax;
    Cents total;    // the amount to collect

    static SaleAmounts of(Cents gross, Cents discount, double taxRatePercent, bool pricesIncludeTax);
    static SaleAmounts of(const QList<Cents>& lineAmounts, Cents discount, double taxRatePercent,
                          bool pricesIncludeTax);

    // The change for an amount received: received - total when it is more,
    // otherwise 0.
    Cents changeFor(Cents received) const;
};
