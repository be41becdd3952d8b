/*
 * Splits a typed count off the front of scanned text: "2,5*ABC" gives 2.5 and "ABC", while "0*ABC"
 * comes back whole with quantity 1.
 */
#include "services/checkout/quantity_prefix.h"

#include <QRegularExpression>

std::pair<double, QString> splitQuantityPrefix(const QString& text)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*(\\d{1,5}(?:[.,]\\d{1,3})?)\\s*\\*(.*)$"));
    const QRegularExpressionMatch m = prefix.match(text);
    if (!m.hasMatch())
        return {1.0, text};
    bool ok = false;
    const double quantity = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !(quantity > 0))
        return {1.0, text};
    return {quantity, m.captured(2)};
}
