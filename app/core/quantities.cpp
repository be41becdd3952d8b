/*
 * Writes a quantity with std::to_chars, without decimals when it equals its own rounding and
 * otherwise in the shortest fixed form.
 */
#include "core/quantities.h"

#include <charconv>
#include <cmath>

QString Quantities::format(double quantity)
{
    if (!std::isfinite(quantity))
        return QString::number(quantity);
    // The largest double takes 309 digits in fixed form.
    char buffer[400];
    std::to_chars_result result;
    if (quantity == std::round(quantity)) {
        // + 0.0 turns -0 into 0.
        result = std::to_chars(buffer, buffer + sizeof buffer, quantity + 0.0, std::chars_format::fixed, 0);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, quantity, std::chars_format::fixed);
    }
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}
