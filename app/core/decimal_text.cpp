/*
 * Every comma becomes a point before conversion, so "1,234" gives 1.234 and "1,234.5" gives
 * nothing.
 */
#include "core/decimal_text.h"

#include <cmath>

std::optional<double> parseDecimalText(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
