#include "core/spanish_order.h"

namespace SpanishOrder {

QString key(const QString& name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size() + 2);
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.category() == QChar::Mark_NonSpacing) {
            // The tilde of ñ makes its own letter, right after n; '~' sorts
            // after every letter, as in the database's order.
            if (c.unicode() == 0x0303 && !out.isEmpty() && out.back() == QLatin1Char('n'))
                out += QLatin1Char('~');
            continue;
        }
        out += c.toLower();
    }
    return out;
}

bool less(const QString& a, const QString& b)
{
    const int byKey = key(a).compare(key(b));
    return byKey != 0 ? byKey < 0 : a < b;
}

} // namespace SpanishOrder
