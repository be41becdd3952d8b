/*
 * Spells an amount in Spanish by cutting it into ever smaller groups: whole() takes off the
 * millions, belowMillion() the thousands, belowThousand() the hundreds and belowHundred() what is
 * left. A group that is zero is skipped by its caller, so the word for zero comes from whole()
 * alone. The apocope flag travels down the same chain, so that a final one is shortened before MIL
 * or MILLONES but not at the end of the amount.
 */
#include "services/receipt/amount_in_words.h"

#include <QStringList>

namespace {

const char* const units[] = {"CERO",      "UNO",        "DOS",       "TRES",       "CUATRO",
                             "CINCO",     "SEIS",       "SIETE",     "OCHO",       "NUEVE",
                             "DIEZ",      "ONCE",       "DOCE",      "TRECE",      "CATORCE",
                             "QUINCE",    "DIECISÉIS",  "DIECISIETE", "DIECIOCHO", "DIECINUEVE",
                             "VEINTE",    "VEINTIUNO",  "VEINTIDÓS", "VEINTITRÉS", "VEINTICUATRO",
                             "VEINTICINCO", "VEINTISÉIS", "VEINTISIETE", "VEINTIOCHO", "VEINTINUEVE"};
// Indexed by the tens digit. The first three entries are never read, because numbers below 30 come
// from units.
const char* const tens[] = {"", "", "", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA",
                            "NOVENTA"};
const char* const hundreds[] = {"",          "CIENTO",     "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS",
                                "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// 0..99; apocopated ("UN", "VEINTIÚN") before "MIL" and "MILLONES".
QString belowHundred(int n, bool apocope)
{
    if (n < 30) {
        if (apocope && n == 1)
            return QStringLiteral("UN");
        if (apocope && n == 21)
            return QStringLiteral("VEINTIÚN");
        // The words in units carry accents, so they need UTF-8; the tens and hundreds are plain
        // ASCII and pass through Latin-1.
        return QString::fromUtf8(units[n]);
    }
    QString text = QString::fromLatin1(tens[n / 10]);
    if (n % 10 != 0)
        text += QStringLiteral(" Y ") + belowHundred(n % 10, apocope);
    return text;
}

// 1..999.
QString belowThousand(int n, bool apocope)
{
    // Exactly 100 has a word of its own, while 101 goes on to give "CIENTO UNO".
    if (n == 100)
        return QStringLiteral("CIEN");
    QStringList parts;
    if (n >= 100)
        parts << QString::fromLatin1(hundreds[n / 100]);
    if (n % 100 != 0)
        parts << belowHundred(n % 100, apocope);
    return parts.join(QLatin1Char(' '));
}

// 1..999,999; apocope applies to the last group.
QString belowMillion(qint64 n, bool apocope)
{
    const int thousands = int(n / 1000);
    const int rest = int(n % 1000);
    QStringList parts;
    // One thousand is "MIL" without a count. 21480 splits into 21 and 480 and gives "VEINTIÚN MIL"
    // and "CUATROCIENTOS OCHENTA".
    if (thousands == 1)
        parts << QStringLiteral("MIL");
    else if (thousands > 1)
        parts << belowThousand(thousands, true) + QStringLiteral(" MIL");
    if (rest != 0)
        parts << belowThousand(rest, apocope);
    return parts.join(QLatin1Char(' '));
}

QString whole(qint64 n)
{
    if (n == 0)
        return QStringLiteral("CERO");
    QStringList parts;
    const qint64 millions = n / 1000000;
    const qint64 rest = n % 1000000;
    if (millions == 1)
        parts << QStringLiteral("UN MILLÓN");
    else if (millions > 1)
        parts << (millions >= 1000000 ? whole(millions) : belowMillion(millions, true)) + QStringLiteral(" MILLONES");
    if (rest != 0)
        parts << belowMillion(rest, false);
    return parts.join(QLatin1Char(' '));
}

} // namespace

namespace AmountInWords {

QString of(Cents amount, const QString& currencyName)
{
    qint64 cents = amount.cents();
    if (cents < 0)
        cents = -cents;
    // The cents are padded to two digits: 1305 cents give "TRECE CON 05/100 " and then the
    // currency name.
    return whole(cents / 100) + QStringLiteral(" CON ") + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0')) +
           QStringLiteral("/100 ") + currencyName;
}

QString sonText(Cents amount, const QString& currencySymbol)
{
    const QString name = currencySymbol.contains(QLatin1Char('$')) ? QStringLiteral("DÓLARES AMERICANOS")
                                                                   : QStringLiteral("SOLES");
    return QStringLiteral("SON: ") + of(amount, name);
}

} // namespace AmountInWords
