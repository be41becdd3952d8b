#pragma once

#include "core/cents.h"

#include <QString>

// The amount of a boleta or factura written out, as its printed form
// carries it: "SON: TRECE CON 00/100 SOLES".
namespace AmountInWords {

// The whole part in Spanish capitals ("VEINTIÚN MIL CUATROCIENTOS OCHENTA"),
// "CON", the cents as "NN/100" and the currency's name. A negative amount is
// written as its size.
QString of(Cents amount, const QString& currencyName);

// "SON: " and the amount in words, in soles, or in US dollars for a currency
// symbol that contains "$".
QString sonText(Cents amount, const QString& currencySymbol);

} // namespace AmountInWords
