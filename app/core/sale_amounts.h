#pragma once

#include "core/cents.h"
#include "core/tax_type.h"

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
//
// Lines that are exonerado or inafecto pay no tax and make bases of their
// own; the discount is shared among the bases in proportion to their lines
// (cents left over go to the largest base), and only the gravada base is
// taxed. subtotal is then the sum of the three bases.
struct TaxedLine {
    Cents amount;
    TaxType type{TaxType::Gravado};
};

struct SaleAmounts {
    Cents gross;    // the sum of the lines
    Cents discount; // the discount taken: not below 0, not above the gross
    Cents net;      // gross - discount
    Cents subtotal; // the bases together (without tax)
    Cents tax;
    Cents total;    // the amount to collect
    Cents gravada;  // "Op. gravada"
    Cents exonerada; // "Op. exonerada"
    Cents inafecta;  // "Op. inafecta"

    static SaleAmounts of(Cents gross, Cents discount, double taxRatePercent, bool pricesIncludeTax);
    static SaleAmounts of(const QList<Cents>& lineAmounts, Cents discount, double taxRatePercent,
                          bool pricesIncludeTax);
    static SaleAmounts of(const QList<TaxedLine>& lines, Cents discount, double taxRatePercent,
                          bool pricesIncludeTax);

    // The base of one tax type.
    Cents base(TaxType type) const;

    // The change for an amount received: received - total when it is more,
    // otherwise 0.
    Cents changeFor(Cents received) const;
};
