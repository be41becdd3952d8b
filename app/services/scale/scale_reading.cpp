/*
 * Turns one raw line from a scale into a kind and a weight in grams. The bytes are first reduced
 * to upper-case printable text, then searched for an overload word, a number with its unit and a
 * motion mark. A line that fails a step stays Unreadable.
 */
#include "services/scale/scale_reading.h"

#include <QRegularExpression>
#include <cmath>

ScaleReading ScaleReading::parse(const QByteArray& raw)
{
    ScaleReading r;
    if (raw.size() > 64)
        return r;
    QString line;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes become spaces instead of vanishing, so the words on either side stay
        // apart.
        if (u >= 0x20 && u < 0x7F)
            line += QLatin1Char(c);
        else
            line += QLatin1Char(' ');
    }
    line = line.simplified().toUpper();
    if (line.isEmpty())
        return r;
    static const QRegularExpression overload(QStringLiteral("\\bOL\\b|OVERLOAD"));
    if (overload.match(line).hasMatch())
        r.kind = Kind::Overload;
    static const QRegularExpression weight(QStringLiteral("([-+])?\\s*(\\d{1,6}(?:[.,]\\d{1,4})?)\\s*(KG|G|LB)?"));
    // The weight is the last number on the line: a status word may come
    // first ("ST,GS,+  1.250kg").
    QRegularExpressionMatch found;
    for (auto it = weight.globalMatch(line); it.hasNext();)
        found = it.next();
    // Overload wins over a number on the same line and needs none.
    if (r.kind == Kind::Overload)
        return r;
    if (!found.hasMatch())
        return r;
    if (found.captured(1) == QLatin1String("-"))
        return r;
    bool ok = false;
    const double number = found.captured(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return r;
    const QString unit = found.captured(3);
    // Without a unit the number is kilograms: 1.250 gives 1250, while 1 LB rounds to 454.
    double grams = number * 1000.0;
    if (unit == QLatin1String("G"))
        grams = number;
    else if (unit == QLatin1String("LB"))
        grams = number * 453.59237;
    r.grams = std::llround(grams);
    // Motion marks may stand on either side of the weight.
    const QString before = line.left(found.capturedStart());
    const QString after = line.mid(found.capturedEnd());
    static const QRegularExpression moving(QStringLiteral("\\bUS\\b|\\bM\\b|\\?|\\bMOTION\\b"));
    r.kind = moving.match(before).hasMatch() || moving.match(after).hasMatch() ? Kind::Moving : Kind::Stable;
    return r;
}
