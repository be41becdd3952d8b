#pragma once

#include "core/cents.h"

#include <QtGlobal>

// The money of a return of part of a sale, in whole cents.
namespace ReturnAmounts {

// What a return refunds: the returned lines' share of the sale's total
// (linesWorth, their quantity x unit price, out of the lines' gross worth),
// so that the sale's discount and tax count as they did in the sale. The
// return that brings back the last units refunds whatever is left of the
// total, so that all returns of a sale add up to its total to the cent. Never
// more than what is left, never below zero.
Cents refund(Cents linesWorth, Cents gross, Cents total, Cents alreadyRefunded, bool completesSale);

// What some units of a sold line were worth in the sale: their quantity x
// the unit price, less their share of the line's own discount (the
// discount x returned / sold, rounded half away from zero). Quantities in
// thousandths.
Cents lineWorth(Cents unitPrice, Cents lineDiscount, qint64 soldThousandths, qint64 returnedThousandths);

// A quantity as whole thousandths (the precision quantities are kept in).
qint64 thousandths(double quantity);

} // namespace ReturnAmounts
