#include "data/search_fold.h"

#include <QStringList>

namespace {

struct Fold {
    const char16_t* from;
    const char* to;
};

// Accented vowels of both cases to their plain vowel (ñ is given its own
// replacement by each caller).
constexpr Fold vowels[] = {
    {u"á", "a"}, {u"é", "e"}, {u"í", "i"}, {u"ó", "o"}, {u"ú", "u"}, {u"ü", "u"},
    {u"Á", "a"}, {u"É", "e"}, {u"Í", "i"}, {u"Ó", "o"}, {u"Ú", "u"}, {u"Ü", "u"},
    {u"à", "a"}, {u"è", "e"}, {u"ì", "i"}, {u"ò", "o"}, {u"ù", "u"},
    {u"À", "a"}, {u"È", "e"}, {u"Ì", "i"}, {u"Ò", "o"}, {u"Ù", "u"},
};

QString replaced(const QString& column, const QString& enye)
{
    QString sql = column;
    for (const Fold& f : vowels)
        sql = QStringLiteral("replace(%1, '%2', '%3')").arg(sql, QString::fromUtf16(f.from), QLatin1String(f.to));
    sql = QStringLiteral("replace(%1, 'ñ', '%2')").arg(sql, enye);
    sql = QStringLiteral("replace(%1, 'Ñ', '%2')").arg(sql, enye);
    return QStringLiteral("lower(%1)").arg(sql);
}

} // namespace

namespace SearchFold {

QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out += c;
    }
    return out.toLower();
}

QString foldedSql(const QString& column)
{
    return replaced(column, QStringLiteral("n"));
}

QString sortSql(const QString& column)
{
    // '~' sorts after every letter: "n~" comes after every "nz".
    return replaced(column, QStringLiteral("n~"));
}

} // namespace SearchFold
