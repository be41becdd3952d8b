#pragma once

#include <QString>

// Text of a quantity: a whole number without decimals ("3"), anything else
// in the shortest plain decimal form that reads back as the same double
// ("2.5", "0.125"). Never grouped, never in exponent form.
namespace Quantities {

QString format(double quantity);

} // namespace Quantities
