#include "core/money.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Adds one unit in the last place to a plain decimal text ("9.99" -> "10.00").
void incrementLastDigit(std::string& digits)
{
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

std::string fixed(double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// |amount| rounded to two decimals, as plain digits with a ".".
std::string cents(double magnitude)
{
    // A half cent can only be hit exactly when the value has at most three
    // binary fraction digits (.125, .375, .625, .875). Everything else is
    // rounded correctly from the exact value by to_chars, whose only
    // liberty is ties (it rounds them to even).
    const double eighths = magnitude * 8.0;
    const bool tie = magnitude < 4503599627370496.0 // below 2^52 a fraction is possible
        && std::floor(eighths) == eighths && std::fmod(eighths, 2.0) == 1.0;
    if (!tie)
        return fixed(magnitude, 2);
    std::string text = fixed(magnitude, 3); // exact: ends in '5'
    text.pop_back();
    incrementLastDigit(text);
    return text;
}

} // namespace

QString Money::format(double amount, const QString& symbol)
{
    if (!std::isfinite(amount))
        return symbol + QLatin1Char(' ') + QString::number(amount);
    const std::string rounded = cents(std::fabs(amount));
    const auto point = rounded.find('.');
    const std::string whole = rounded.substr(0, point);

    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(whole[i]);
    }
    grouped += rounded.substr(point);

    // An amount that rounds to nothing carries no sign.
    const bool negative = amount < 0 && rounded.find_first_not_of("0.") != std::string::npos;
    return symbol + QLatin1Char(' ') + (negative ? QStringLiteral("-") : QString())
        + QString::fromLatin1(grouped.data(), static_cast<qsizetype>(grouped.size()));
}
