/*
 * Translates tax types to and from their stored names, codes and labels, and formats rates as
 * text. The three switches leave the Gravado answer after the switch, so a value outside the enum
 * gets it too.
 */
#include "core/tax_type.h"

#include <cmath>

namespace TaxTypes {

TaxType resolve(const QString& stored, double companyRatePercent)
{
    if (stored == QLatin1String("gravado"))
        return TaxType::Gravado;
    if (stored == QLatin1String("exonerado"))
        return TaxType::Exonerado;
    if (stored == QLatin1String("inafecto"))
        return TaxType::Inafecto;
    // The comparisons above are exact, case included, so "Gravado" also lands here; isKnown()
    // tells such a value apart.
    return companyRatePercent > 0 ? TaxType::Gravado : TaxType::Exonerado;
}

QString storedName(TaxType type)
{
    switch (type) {
    case TaxType::Exonerado:
        return QStringLiteral("exonerado");
    case TaxType::Inafecto:
        return QStringLiteral("inafecto");
    case TaxType::Gravado:
        break;
    }
    return QStringLiteral("gravado");
}

bool isKnown(const QString& stored)
{
    return stored.isEmpty() || stored == QLatin1String("gravado") || stored == QLatin1String("exonerado")
        || stored == QLatin1String("inafecto");
}

QString afectacion(TaxType type)
{
    switch (type) {
    case TaxType::Exonerado:
        return QStringLiteral("20");
    case TaxType::Inafecto:
        return QStringLiteral("30");
    case TaxType::Gravado:
        break;
    }
    return QStringLiteral("10");
}

QString baseLabel(TaxType type)
{
    switch (type) {
    case TaxType::Exonerado:
        return QStringLiteral("Op. exonerada");
    case TaxType::Inafecto:
        return QStringLiteral("Op. inafecta");
    case TaxType::Gravado:
        break;
    }
    return QStringLiteral("Op. gravada");
}

QString rateText(double ratePercent)
{
    // NaN and infinity would otherwise be printed as words in front of the percent sign.
    if (!std::isfinite(ratePercent))
        return QStringLiteral("0");
    // Rates are kept to hundredths of a percent at most.
    QString text = QString::number(std::round(ratePercent * 100.0) / 100.0, 'f', 2);
    // Two decimals are always there, so the loop stops at the point and leaves the zeros of the
    // whole part: "10.00" becomes "10." and then "10".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative rate such as -0.001 rounds to negative zero, whose sign must not reach the
    // text.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString rateLabel(const QString& taxName, double ratePercent)
{
    return taxName + QLatin1Char(' ') + rateText(ratePercent) + QLatin1Char('%');
}

} // namespace TaxTypes
