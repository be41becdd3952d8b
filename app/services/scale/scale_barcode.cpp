/*
 * Decides whether a scanned code is one of the shop's scale labels and splits it into product code
 * and value. The settings hold the prefixes as a bit mask and travel to and from stored text.
 * Parsing tests length, digits and prefix first, so an ordinary code comes back as NotScale, and
 * only then the check digit. The result carries grams or cents, and a price becomes a quantity in
 * a separate step that needs the unit price.
 */
#include "services/scale/scale_barcode.h"

#include <QStringList>
#include <cmath>

bool ScaleLabelSettings::hasPrefix(int prefix) const
{
    // The range test must come first: a prefix below 20 would shift by a negative count, which is
    // undefined.
    return prefix >= 20 && prefix <= 29 && (prefixes & (1u << (prefix - 20))) != 0;
}

void ScaleLabelSettings::setPrefix(int prefix, bool on)
{
    // prefixesFromText relies on this silent return to drop numbers outside 20 to 29.
    if (prefix < 20 || prefix > 29)
        return;
    const auto bit = static_cast<std::uint16_t>(1u << (prefix - 20));
    prefixes = on ? static_cast<std::uint16_t>(prefixes | bit) : static_cast<std::uint16_t>(prefixes & ~bit);
}

QString ScaleLabelSettings::prefixesText() const
{
    QStringList parts;
    for (int p = 20; p <= 29; ++p)
        if (hasPrefix(p))
            parts << QString::number(p);
    return parts.join(QLatin1Char(','));
}

std::uint16_t ScaleLabelSettings::prefixesFromText(const QString& text)
{
    ScaleLabelSettings s;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int p = part.trimmed().toInt(&ok);
        if (ok)
            s.setPrefix(p, true);
    }
    return s.prefixes;
}

QString ScaleLabelSettings::carriesText(Carries carries)
{
    return carries == Carries::Price ? QStringLiteral("precio") : QStringLiteral("peso");
}

ScaleLabelSettings::Carries ScaleLabelSettings::carriesFromText(const QString& text)
{
    return text == QStringLiteral("precio") ? Carries::Price : Carries::Weight;
}

int ScaleLabelSettings::boundedCodeDigits(int digits)
{
    return digits < 1 ? 1 : (digits > 8 ? 8 : digits);
}

int ScaleBarcode::ean13CheckDigit(const QString& twelveDigits)
{
    if (twelveDigits.size() != 12)
        return -1;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const QChar c = twelveDigits.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        const int d = c.unicode() - '0';
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    // For 200001201250 the sum is 10 + 3 * 3 = 19, so the digit is 1. The outer remainder turns 10
    // into 0 when the sum ends in 0.
    return (10 - sum % 10) % 10;
}

QString ScaleBarcode::normalCode(const QString& code)
{
    QString digits;
    for (const QChar c : code)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.isEmpty())
        return {};
    qsizetype first = 0;
    // Stops before the last digit, so "00012" gives "12" and "000" gives "0", not an empty code.
    while (first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

double ScaleBarcode::quantityForPrice(qint64 cents, qint64 unitPriceCents)
{
    if (unitPriceCents <= 0 || cents <= 0)
        return 0.0;
    // Thousandths of the unit, rounded half up, in whole numbers.
    const qint64 thousandths = (cents * 1000 * 2 + unitPriceCents) / (2 * unitPriceCents);
    // 250 cents at 199 a unit give 500199 / 398 = 1256 thousandths, so 1.256.
    return static_cast<double>(thousandths) / 1000.0;
}

ScaleBarcode ScaleBarcode::parse(const QString& code, const ScaleLabelSettings& settings)
{
    ScaleBarcode r;
    const QString text = code.trimmed();
    if (text.size() != 13)
        return r;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return r;
    const int prefix = text.left(2).toInt();
    if (!settings.hasPrefix(prefix))
        return r;
    if (ean13CheckDigit(text.left(12)) != text.at(12).unicode() - '0') {
        r.kind = Kind::BadCheckDigit;
        return r;
    }
    const int digits = ScaleLabelSettings::boundedCodeDigits(settings.codeDigits);
    r.productCode = normalCode(text.mid(2, digits));
    // Stops short of the check digit. With five code digits, 2000012012501 gives code "12" and
    // value 1250.
    const qint64 value = text.mid(2 + digits, 10 - digits).toLongLong();
    if (settings.carries == ScaleLabelSettings::Carries::Price) {
        r.kind = Kind::Price;
        r.cents = value;
    } else {
        r.kind = Kind::Weight;
        r.grams = value;
    }
    return r;
}
