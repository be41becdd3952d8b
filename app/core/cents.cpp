/*
 * Reads amounts, quantities and rates as decimal digits instead of binary fractions, and does the
 * arithmetic on whole numbers 128 bits wide. A double first becomes its shortest text; that text,
 * or the one a person typed, goes through scaledDecimal() and comes out as a count of small units.
 * Products and quotients are rounded once by divideRounded() and pass the range check in clamped()
 * before they are Cents again. Bad input gives none where the result is optional, while
 * fromDouble() and the arithmetic throw ArgumentError.
 */
#include "core/cents.h"

#include "core/errors.h"
#include "core/money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using Wide = __int128;

// numerator / denominator rounded half away from zero (denominator > 0).
Wide divideRounded(Wide numerator, Wide denominator)
{
    const bool negative = numerator < 0;
    const Wide magnitude = negative ? -numerator : numerator;
    Wide quotient = magnitude / denominator;
    // Doubling the remainder avoids a fraction for the half: 7 / 2 leaves 1, and 2 >= 2 takes 3 up
    // to 4.
    if ((magnitude % denominator) * 2 >= denominator)
        ++quotient;
    return negative ? -quotient : quotient;
}

// A decimal number as a whole number of units of 10^-scale, rounded half
// away from zero on its digits. The text is "-"?digits?("."digits?)?.
std::optional<Wide> scaledDecimal(std::string_view text, int scale)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    // The limit counts leading zeros too. It leaves ample room in 128 bits: 18 digits followed by
    // six decimals stay below 10^24.
    if (whole.size() > 18)
        return std::nullopt;
    Wide value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Missing decimals count as 0: "12.5" at scale 2 goes from 12 to 125 to 1250.
    for (int i = 0; i < scale; ++i) {
        const char c = i < static_cast<int>(fraction.size()) ? fraction[static_cast<std::size_t>(i)] : '0';
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    bool roundUp = false;
    // The first digit past the scale decides the rounding; later ones are read just to refuse
    // anything that is not a digit. 2.675 at scale 2 gives 267, and the 5 makes it 268.
    for (std::size_t i = static_cast<std::size_t>(scale); i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        if (i == static_cast<std::size_t>(scale))
            roundUp = c >= '5';
    }
    if (roundUp)
        ++value;
    return negative ? -value : value;
}

// The shortest fixed-notation text that reads back as the same double.
std::string shortestText(double value)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::optional<Wide> decimalOfDouble(double value, int scale)
{
    // 10^17 has 18 digits, the most that scaledDecimal() takes before the point.
    if (!std::isfinite(value) || std::fabs(value) > 1e17)
        return std::nullopt;
    return scaledDecimal(shortestText(value), scale);
}

// Rates and quantities are read to this many decimals.
constexpr int rateScale = 6;
constexpr int quantityScale = 3;

// Refuses an amount out of range instead of limiting it. The test runs on the wide value, before
// the cast to qint64 could cut it.
Cents clamped(Wide cents)
{
    if (cents > Cents::maxCents || cents < -Cents::maxCents)
        throw ArgumentError(QStringLiteral("Monto fuera de rango"));
    return Cents::fromCents(static_cast<qint64>(cents));
}

Wide power10(int n)
{
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

Wide scaledOrThrow(double value, int scale, const char* what)
{
    const auto scaled = decimalOfDouble(value, scale);
    if (!scaled)
        throw ArgumentError(QString::fromUtf8(what));
    return *scaled;
}

} // namespace

std::optional<Cents> Cents::tryFromDouble(double amount)
{
    const auto scaled = decimalOfDouble(amount, 2);
    if (!scaled || *scaled > maxCents || *scaled < -maxCents)
        return std::nullopt;
    return Cents(static_cast<qint64>(*scaled));
}

Cents Cents::fromDouble(double amount)
{
    const auto value = tryFromDouble(amount);
    if (!value)
        throw ArgumentError(QStringLiteral("Monto no válido"));
    return *value;
}

std::optional<Cents> Cents::parse(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 40)
        return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    int marks = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            ++marks;
            ascii.push_back('.');
        } else if (c == QLatin1Char('-') && i == 0) {
            ascii.push_back('-');
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii.push_back(static_cast<char>(c.unicode()));
        } else {
            return std::nullopt;
        }
    }
    // Both kinds of mark became points above, so "1,234.50" counts two and is refused.
    if (marks > 1)
        return std::nullopt;
    const auto scaled = scaledDecimal(ascii, 2);
    if (!scaled || *scaled > maxCents || *scaled < -maxCents)
        return std::nullopt;
    return Cents(static_cast<qint64>(*scaled));
}

QString Cents::format(const QString& symbol) const
{
    return Money::format(toDouble(), symbol);
}

QString Cents::inputText() const
{
    // The sign is written apart because -5 / 100 is 0 and would lose it; this way -5 gives
    // "-0.05".
    const qint64 magnitude = m_cents < 0 ? -m_cents : m_cents;
    return (m_cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100)
        + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

Cents Cents::times(double quantity) const
{
    // 2.5 becomes 2500 thousandths, so 199 cents give 497500 / 1000, rounded to 498.
    const Wide thousandths = scaledOrThrow(quantity, quantityScale, "Cantidad no válida");
    return clamped(divideRounded(Wide(m_cents) * thousandths, power10(quantityScale)));
}

Cents Cents::percent(double ratePercent) const
{
    // 18 percent is read as 18000000. The divisor has a further factor of 100 because the rate is
    // per hundred: 1000 cents give 180.
    const Wide rate = scaledOrThrow(ratePercent, rateScale, "Tasa no válida");
    return clamped(divideRounded(Wide(m_cents) * rate, power10(rateScale) * 100));
}

Cents Cents::withoutRate(double ratePercent) const
{
    const Wide rate = scaledOrThrow(ratePercent, rateScale, "Tasa no válida");
    const Wide hundred = power10(rateScale) * 100;
    // A rate of -100 or lower would make the divisor zero or negative, which divideRounded()
    // cannot take. At 18 percent, 11800 cents give 11800 * 10^8 / (118 * 10^6) = 10000.
    if (hundred + rate <= 0)
        throw ArgumentError(QStringLiteral("Tasa no válida"));
    return clamped(divideRounded(Wide(m_cents) * hundred, hundred + rate));
}
